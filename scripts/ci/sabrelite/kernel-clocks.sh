# clocksummary --live against the Linux kernel's own clock tree, on the
# emulated i.MX 6Quad board (busybox sh and awk). Source it from the board
# test after /lib/check.sh.
#
#   kernel_clock_summary FILE   mounts debugfs and copies the kernel's clk_summary
#                               to FILE; fails when the kernel has none
#   compare_sources TSV KERNEL  checks the twelve PLL and PFD rates of
#                               clocksummary --format=tsv against the kernel's
#   list_wiring TSV KERNEL      prints each clock whose nearest source differs
#                               between the model and the kernel (for README)
#   registers_as_settings       prints the CCM and analog registers that
#                               clocksummary reads, read with devmem, as
#                               settings text
#
# The kernel's clk_summary is a tree: one clock per line, three spaces of
# indentation per level under its parent, then enable, prepare and protect
# counts, the rate, accuracy, phase, duty cycle and, on newer kernels, the
# hardware enable state (Y or N) and its consumers (on lines of their own).

ANALOG=$((0x020C8000))

kernel_clock_summary() { # FILE
  mountpoint -q /sys/kernel/debug || mount -t debugfs debugfs /sys/kernel/debug 2>/dev/null
  [ -r /sys/kernel/debug/clk/clk_summary ] || return 1
  cat /sys/kernel/debug/clk/clk_summary >"$1"
}

# "name parent rate enable_count hardware_enable" per kernel clock; parent "-"
# for a root, hardware_enable "-" on kernels that do not show it.
kernel_clocks() { # KERNEL
  awk '
    /^---/ { body = 1; next }
    !body || NF < 8 || $2 !~ /^[0-9]+$/ || $5 !~ /^[0-9]+$/ { next }
    {
      match($0, /[^ ]/)
      level = int((RSTART - 2) / 3)
      at[level] = $1
      hw = ($9 == "Y" || $9 == "N") ? $9 : "-"
      print $1, (level > 0 ? at[level - 1] : "-"), $5, $2, hw
    }' "$1"
}

# The model's sources and the kernel clocks they are compared with: the
# clock whose rate is compared, the gate whose state says whether the
# kernel runs it (- for the PFDs, which have no ENABLE bit of their own),
# and the PLL's control register in the analog block.
SOURCES="
0  pll1_sys        pll1_sys      0x000
1  pll2_bus        pll2_bus      0x030
2  pll2_pfd0_352m  -             -
3  pll2_pfd1_594m  -             -
4  pll2_pfd2_396m  -             -
5  pll3_usb_otg    pll3_usb_otg  0x010
6  pll3_pfd0_720m  -             -
7  pll3_pfd1_540m  -             -
8  pll3_pfd2_508m  -             -
9  pll3_pfd3_454m  -             -
10 pll4_audio_div  pll4_audio    0x070
11 pll5_video_div  pll5_video    0x0A0
"

# A PLL the kernel shows enabled, and every PFD, must agree to the hertz,
# within 1 Hz: the kernel's dividers (clk_divider, for the post dividers of
# PLL4 and PLL5) round their result up, the model's integer division drops the
# remainder. A PLL whose ENABLE bit (13) is clear, which the kernel shows
# disabled, must read 0 here.
compare_sources() { # TSV KERNEL
  kernel_clocks "$2" >/tmp/kernel-clocks
  # Read from a file, not a pipe: a loop at the end of a pipe runs in a
  # subshell, and check's counts would be lost with it.
  echo "$SOURCES" >/tmp/sources
  while read -r id name gate register; do
    [ -n "$id" ] || continue
    ours=$(awk -F '\t' -v id="$id" 'NR > 1 && $1 == id { print $4 }' "$1")
    label=$(awk -F '\t' -v id="$id" 'NR > 1 && $1 == id { print $2 }' "$1")
    theirs=$(awk -v n="$name" '$1 == n { print $3 }' /tmp/kernel-clocks)
    if [ -z "$theirs" ]; then
      check "kernel: $label: the kernel has no clock $name" false
      continue
    fi
    compare=yes
    if [ "$gate" = - ]; then
      # A PFD: its rate counts whether or not CLKGATE stops its output.
      hw=$(awk -v n="$name" '$1 == n { print $5 }' /tmp/kernel-clocks)
      state="a PFD (kernel hardware enable: $hw)"
    else
      hw=$(awk -v n="$gate" '$1 == n { print ($5 == "-" ? ($4 > 0 ? "Y" : "N") : $5) }' /tmp/kernel-clocks)
      enable=$((($(devmem $((ANALOG + register)) 32) >> 13) & 1))
      state=enabled
      [ "$hw" = Y ] || { state="disabled (ENABLE $enable)"; compare=no; }
    fi
    echo "kernel: $label: clocksummary $ours Hz, kernel $name $theirs Hz, $state"
    if [ "$compare" = yes ]; then
      check "kernel: $label agrees with $name within 1 Hz" \
        test $((ours - theirs)) -ge -1 -a $((ours - theirs)) -le 1
    else
      check "kernel: $label, disabled, reads 0" test "$ours" -eq 0 -a "$enable" -eq 0
    fi
  done </tmp/sources
}

# The model's clocks (by ClockId) and the kernel clocks that stand for them,
# where the kernel has one: the same register field, or the same fixed
# division. Clocks the kernel splits or merges differently (the model's
# AXI_ALT_SEL is part of the kernel's axi_sel) have no row.
CLOCK_NAMES="
0 pll1_sys  1 pll2_bus  2 pll2_pfd0_352m  3 pll2_pfd1_594m  4 pll2_pfd2_396m  5 pll3_usb_otg
6 pll3_pfd0_720m  7 pll3_pfd1_540m  8 pll3_pfd2_508m  9 pll3_pfd3_454m  10 pll4_audio_div
11 pll5_video_div  12 pll3_120m  14 video_27m  20 arm  21 periph2_clk2  22 mmdc_ch1_axi_podf
23 axi_sel  25 ipg  26 ahb  27 axi  28 mmdc_ch0_axi_podf  29 periph  30 periph2  31 periph_clk2
32 gpu2d_axi  33 gpu3d_axi  34 gpu3d_core_sel  35 gpu3d_shader_sel  36 pcie_axi_sel  37 vdo_axi_sel
38 periph_clk2_sel  39 vpu_axi_sel  40 gpu2d_core_sel  41 periph_pre  42 periph2_clk2_sel
43 periph2_pre  44 gpu2d_core_podf  45 gpu3d_core_podf  46 gpu3d_shader  47 pll2_198m  48 ipg_per
49 ssi1_sel  50 ssi2_sel  51 ssi3_sel  52 usdhc1_sel  53 usdhc2_sel  54 usdhc3_sel  55 usdhc4_sel
56 eim_podf  57 eim_slow_podf  58 eim_sel  59 eim_slow_sel  60 pll3_60m  61 can_root
62 ldb_di0_podf  63 ldb_di1_podf  64 esai_sel  65 uart_serial_podf  66 usdhc1_podf  67 usdhc2_podf
68 usdhc3_podf  69 usdhc4_podf  70 vpu_axi_podf  71 ssi1_podf  72 ssi1_pred  73 esai_pred
74 ssi3_podf  75 ssi3_pred  76 esai_podf  77 ssi2_podf  78 ssi2_pred  79 ldb_di0_sel  80 ldb_di1_sel
81 enfc_sel  82 enfc_pred  83 enfc_podf  84 asrc_sel  85 asrc_podf  86 asrc_pred  87 spdif_sel
88 spdif_podf  89 spdif_pred  90 hsi_tx_sel  91 hsi_tx_podf  92 ipu1_di0_sel  93 ipu1_di0_pre
94 ipu1_di0_pre_sel  95 ipu1_di1_sel  96 ipu1_di1_pre  97 ipu1_di1_pre_sel  98 ipu2_di0_sel
99 ipu2_di0_pre  100 ipu2_di0_pre_sel  101 ipu2_di1_sel  102 ipu2_di1_pre  103 ipu2_di1_pre_sel
104 ecspi_root  105 ipu1_sel  106 ipu1_podf  107 ipu2_sel  108 ipu2_podf
109 aips_tz1  110 aips_tz2  111 apbh_dma  112 asrc  113 caam_mem  114 caam_aclk  115 caam_ipg
116 can1_ipg  117 can1_serial  118 can2_ipg  119 can2_serial  121 dcic1  122 dcic2
124 ecspi1  125 ecspi2  126 ecspi3  127 ecspi4  128 ecspi5  129 enet  130 epit1  131 epit2
132 esai_extal  133 gpt_ipg  134 gpt_ipg_per  135 gpu2d_core  136 gpu3d_core  137 hdmi_iahb
138 hdmi_isfr  139 i2c1  140 i2c2  141 i2c3  142 iim  150 ipu1  151 ipu1_di0  152 ipu1_di1
153 ipu2  154 ipu2_di0  155 ipu2_di1  156 ldb_di0  157 ldb_di1  158 hsi_tx  159 mlb
160 mmdc_ch0_axi  161 mmdc_ch1_axi  162 mmdc_p0_ipg  163 mmdc_p1_ipg  164 ocram  165 openvg_axi
166 pcie_axi  168 per1_bch  170 pwm1  171 pwm2  172 pwm3  173 pwm4  174 gpmi_bch_apb  175 gpmi_bch
176 gpmi_io  177 gpmi_apb  178 rom  179 sata  180 sdma  181 spba  182 spdif  183 ssi1  184 ssi2
185 ssi3  186 uart_ipg  187 uart_serial  188 usboh3  189 usdhc1  190 usdhc2  191 usdhc3
192 usdhc4  193 eim_slow  194 vdo_axi  195 vpu_axi
"

# For each model clock with a kernel name that the kernel has: the nearest
# clock above it that has a counterpart on the other side, once in the
# model's tree (clocksummary's parents) and once in the kernel's. Where the
# two differ, the model is wired otherwise. Prints one "wiring:" line each,
# then the model clocks whose kernel name the kernel does not have.
list_wiring() { # TSV KERNEL
  kernel_clocks "$2" >/tmp/kernel-clocks
  echo "$CLOCK_NAMES" | tr -s ' \n' '  ' | awk '{ for (i = 1; i < NF; i += 2) print $i, $(i + 1) }' >/tmp/clock-names
  awk -F '\t' '
    FILENAME == ARGV[1] { split($0, f, " "); kname[f[1]] = f[2]; kid[f[2]] = f[1]; next }
    FILENAME == ARGV[2] { split($0, f, " "); kparent[f[1]] = f[2]; known[f[1]] = 1; next }
    FNR > 1 { label[$1] = $2; parent[$1] = $5 }
    END {
      for (id = 0; id < 196; id++) {
        if (!(id in kname)) continue
        if (!(kname[id] in known)) { missing = missing " " label[id] "=" kname[id]; continue }
        p = parent[id]
        while (p != "-" && !(p in kname)) p = parent[p]
        q = kparent[kname[id]]
        while (q != "-" && !(q in kid)) q = kparent[q]
        ours = (p == "-") ? "-" : kname[p]
        if (ours == q) continue
        printf "wiring: %s (%d, kernel %s): model from %s, kernel from %s\n", label[id], id, kname[id],
               (p == "-" ? "nothing (a root)" : label[p] " (" kname[p] ")"),
               (q == "-" ? "nothing (a root)" : q " (" label[kid[q]] ")")
        differ++
      }
      printf "wiring: %d clocks wired otherwise; not in the kernel'"'"'s tree:%s\n", differ, missing
    }' /tmp/clock-names /tmp/kernel-clocks "$1"
}

# The registers of clocksummary's register table, by name and physical
# address, read with busybox devmem (not through clocksummary).
REGISTER_TABLE="
CACRR 0x020C4010  CBCDR 0x020C4014  CBCMR 0x020C4018  CSCMR1 0x020C401C  CSCMR2 0x020C4020
CSCDR1 0x020C4024  CS1CDR 0x020C4028  CS2CDR 0x020C402C  CDCDR 0x020C4030  CHSCCDR 0x020C4034
CSCDR2 0x020C4038  CSCDR3 0x020C403C  CCGR0 0x020C4068  CCGR1 0x020C406C  CCGR2 0x020C4070
CCGR3 0x020C4074  CCGR4 0x020C4078  CCGR5 0x020C407C  CCGR6 0x020C4080
PLL_ARM 0x020C8000  PLL_USB1 0x020C8010  PLL_SYS 0x020C8030  PLL_AUDIO 0x020C8070
PLL_AUDIO_NUM 0x020C8080  PLL_AUDIO_DENOM 0x020C8090  PLL_VIDEO 0x020C80A0
PLL_VIDEO_NUM 0x020C80B0  PLL_VIDEO_DENOM 0x020C80C0  PFD_480 0x020C80F0  PFD_528 0x020C8100
MISC2 0x020C8170
"

registers_as_settings() {
  echo "$REGISTER_TABLE" | tr -s ' \n' '  ' | awk '{ for (i = 1; i < NF; i += 2) print $i, $(i + 1) }' |
    while read -r name address; do echo "$name $(devmem "$address" 32)"; done
}
