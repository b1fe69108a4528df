# What a gatewarden run does to the CCM registers, for checks on a register
# image (host) and on the emulated board (busybox sh): POSIX sh only.
#
#   gate_register_after OFFSET OLD   prints the word that the register at CCM
#                                    byte OFFSET holds after a run, given the
#                                    word OLD it held before (decimal or 0x..)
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
