#!/usr/bin/env bash
# Writes samples/ccm-sample.bin: a 4096-byte image of the i.MX 6Quad CCM
# register block (physical 0x020C4000) as a booted board might read it.
# Each register is a little-endian 32-bit word at its CCM offset; offsets
# not listed are 0. The divider and selector registers hold their reset
# values; the clock gates (CCGR0-CCGR6) hold a typical mix, with the GPU,
# IPU, LDB, OpenVG, VDOA and VPU gates on.
#   samples/make-ccm-sample.sh [output]     (default samples/ccm-sample.bin)
set -euo pipefail
cd "$(dirname "$0")/.."
output="${1:-samples/ccm-sample.bin}"

registers=(
  # name     offset  value
  "CCR       0x00    0x040116FF"
  "CCDR      0x04    0x00000000"
  "CSR       0x08    0x00000010"
  "CCSR      0x0C    0x00000100"
  "CACRR     0x10    0x00000000"
  "CBCDR     0x14    0x00018D00"
  "CBCMR     0x18    0x00022324"
  "CSCMR1    0x1C    0x00F00000"
  "CSCMR2    0x20    0x02B92F06"
  "CSCDR1    0x24    0x00490B00"
  "CS1CDR    0x28    0x0EC102C1"
  "CS2CDR    0x2C    0x000736C1"
  "CDCDR     0x30    0x33F71F92"
  "CHSCCDR   0x34    0x0002A150"
  "CSCDR2    0x38    0x0029B48F"
  "CSCDR3    0x3C    0x00014841"
  "CDHIPR    0x48    0x00000000"
  "CLPCR     0x54    0x00000079"
  "CISR      0x58    0x00000000"
  "CIMR      0x5C    0xFFFFFFFF"
  "CCOSR     0x60    0x000A0001"
  "CGPR      0x64    0x0000FE62"
  "CCGR0     0x68    0x00C03F3F"
  "CCGR1     0x6C    0x0F30FC03"
  "CCGR2     0x70    0x0FFFC000"
  "CCGR3     0x74    0xC3F0FFFF"
  "CCGR4     0x78    0x00FFF300"
  "CCGR5     0x7C    0x0F0000C3"
  "CCGR6     0x80    0x0000F3FF"
  "CMEOR     0x88    0xFFFFFFFF"
)

# The four bytes of a 32-bit value, least significant first, as printf escapes.
little_endian_bytes() {
  local value=$(($1))
  printf '\\x%02x\\x%02x\\x%02x\\x%02x' \
    $((value & 0xFF)) $(((value >> 8) & 0xFF)) $(((value >> 16) & 0xFF)) $(((value >> 24) & 0xFF))
}

image="$(mktemp)"
trap 'rm -f "$image"' EXIT
head -c 4096 /dev/zero >"$image"
for row in "${registers[@]}"; do
  read -r _name offset value <<<"$row"
  # shellcheck disable=SC2059  # the format is the escaped bytes
  printf "$(little_endian_bytes "$value")" |
    dd of="$image" bs=1 seek=$((offset)) conv=notrunc status=none
done
mkdir -p "$(dirname "$output")"
cat "$image" >"$output"
