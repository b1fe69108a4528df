# What a gatewarden run does to the CCM registers, for checks on a register
# image (host) and on the emulated board (busybox sh): POSIX sh only.
#
#   gate_register_after OFFSET OLD   prints the word that the register at CCM
#                                    byte OFFSET holds after a run, given the
#                                    word OLD it held before (decimal or 0x..)
#   GATE_LIST                        the gate list, in the order of the run: one
#                                    "ClockId state register-offset shift label"
#                                    line per gate (a 2-bit field at shift)
#
# Thirteen 2-bit gate fields change, in three registers; every other bit of
# the block keeps its value.
#   CCGR1 0x6C: GPU2D, GPU3D off                      bits 24-27 cleared
#   CCGR3 0x74: IPU1 and its DI0 on, LDB_DI0 on,      bits 0-15 and 30-31 cleared,
#               the other IPU, LDB and OpenVG off      then bits 0-3 and 12-13 set
#   CCGR6 0x80: VDOAXI, VPU off                       bits 12-15 cleared
gate_register_after() {
  _offset=$(($1))
  _old=$(($2 & 0xFFFFFFFF))
  if [ "$_offset" -eq $((0x6C)) ]; then
    echo $((_old & 0xF0FFFFFF))
  elif [ "$_offset" -eq $((0x74)) ]; then
    echo $(((_old & 0x3FFF0000) | 0x0000300F))
  elif [ "$_offset" -eq $((0x80)) ]; then
    echo $((_old & 0xFFFF0FFF))
  else
    echo "$_old"
  fi
}

GATE_LIST="
135 0 0x6C 24 GPU2D_CLK
136 0 0x6C 26 GPU3D_CLK
150 3 0x74  0 IPU1_IPU_CLK
151 3 0x74  2 IPU1_IPU_DI0_CLK
152 0 0x74  4 IPU1_IPU_DI1_CLK
153 0 0x74  6 IPU2_IPU_CLK
154 0 0x74  8 IPU2_IPU_DI0_CLK
155 0 0x74 10 IPU2_IPU_DI1_CLK
156 3 0x74 12 LDB_DI0_CLK
157 0 0x74 14 LDB_DI1_CLK
165 0 0x74 30 OPENVG_CLK
194 0 0x80 12 VDOAXI_CLK
195 0 0x80 14 VPU_CLK
"
