# clocksummary --live against the Linux kernel's own clock tree, on the
# emulated i.MX 6Quad board (busybox sh and awk). Source it from the board
# test after /lib/check.sh.
#
#   kernel_clock_summary FILE   mounts debugfs and copies the kernel's clk_summary
#                               to FILE; fails when the kernel has none
#   compare_sources TSV KERNEL  checks the twelve PLL and PFD rates of
#                               clocksummary --format=tsv against the kernel's
#   compare_clocks TSV KERNEL WHAT
#                               holds every clock with a kernel counterpart
#                               against it, rate and parent (kernel-clock-map.txt)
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
  # busybox has no mountpoint: mount debugfs once, when its clock files are not there yet.
  [ -r /sys/kernel/debug/clk/clk_summary ] || mount -t debugfs debugfs /sys/kernel/debug 2>/dev/null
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

# The model's clocks (by ClockId) and the kernel clocks that stand for them:
# kernel-clock-map.txt beside this file, "id name" per line, # comments.
CLOCK_MAP=${CLOCK_MAP:-/lib/kernel-clock-map.txt}

# Holds every model clock that has a kernel counterpart against it: its rate,
# and its parent as the nearest clock above it that has a counterpart on
# both sides (clocks the kernel splits or merges otherwise are walked over).
# A clock is
#   equal      same rate and parent;
#   gated off  same parent, rate 0 here while the kernel shows a rate: a gate
#              on its path is off, or its PLL's ENABLE bit is clear (the
#              kernel's clk_summary prints the rate a gated clock would have);
#   other      anything else, one "kernel: other:" line each.
# Prints "WHAT: N clocks compared, N equal, G gated off, O other" and sets
# COMPARED_OTHER to O.
compare_clocks() { # TSV KERNEL WHAT
  kernel_clocks "$2" >/tmp/kernel-clocks
  grep -v '^ *#' "$CLOCK_MAP" | awk 'NF >= 2 { print $1, $2 }' >/tmp/clock-names
  awk -F '\t' -v what="$3" '
    FILENAME == ARGV[1] { split($0, f, " "); kname[f[1]] = f[2]; kid[f[2]] = f[1]; next }
    FILENAME == ARGV[2] { split($0, f, " "); kparent[f[1]] = f[2]; krate[f[1]] = f[3]; known[f[1]] = 1; next }
    FNR > 1 { label[$1] = $2; rate[$1] = $4; parent[$1] = $5; gate[$1] = $6 }
    # The clock on id'"'"'s path that stops its rate: a gate that is off, or a
    # source at rate 0 (a PLL whose ENABLE bit is clear; in the chip'"'"'s
    # wiring a bypassed PLL (0, 1, 5, 10, 11) has its bypass selector above it
    # and still stops there).
    function stopped(id) {
      for (; id != "-"; id = parent[id]) {
        if (gate[id] == "0") return 1
        if (parent[id] == "-" || id == 0 || id == 1 || id == 5 || id == 10 || id == 11) return rate[id] == 0
      }
      return 0
    }
    END {
      for (id = 0; id in label; id++) {
        if (!(id in kname) || !(kname[id] in known)) continue
        compared++
        p = parent[id]
        while (p != "-" && !(p in kname)) p = parent[p]
        q = kparent[kname[id]]
        while (q != "-" && !(q in kid)) q = kparent[q]
        ours = (p == "-") ? "-" : kname[p]
        theirs = krate[kname[id]]
        if (ours == q && rate[id] == theirs) { equal++; continue }
        if (ours == q && rate[id] == 0 && theirs != 0 && stopped(id)) { gated++; continue }
        other++
        printf "kernel: other: %s (%d, kernel %s): %s Hz from %s; kernel %s Hz from %s\n", label[id], id, kname[id],
               rate[id], (ours == "-" ? "nothing" : ours), theirs, (q == "-" ? "nothing" : q)
      }
      printf "%s: %d clocks compared, %d equal, %d gated off, %d other\n", what, compared, equal, gated, other
    }' /tmp/clock-names /tmp/kernel-clocks "$1" | tee /tmp/compare-clocks
  COMPARED_OTHER=$(sed -n 's/.* gated off, \([0-9]*\) other$/\1/p' /tmp/compare-clocks)
}

# The registers of clocksummary's register table, by name and physical
# address, read with busybox devmem (not through clocksummary).
REGISTER_TABLE="
CACRR 0x020C4010  CBCDR 0x020C4014  CBCMR 0x020C4018  CSCMR1 0x020C401C  CSCMR2 0x020C4020
CSCDR1 0x020C4024  CS1CDR 0x020C4028  CS2CDR 0x020C402C  CDCDR 0x020C4030  CHSCCDR 0x020C4034
CSCDR2 0x020C4038  CSCDR3 0x020C403C  CCSR 0x020C400C  CCOSR 0x020C4060  CCGR0 0x020C4068  CCGR1 0x020C406C  CCGR2 0x020C4070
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
