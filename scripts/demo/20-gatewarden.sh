#!/usr/bin/env bash
# gatewarden on the sample CCM register image: the three clock-gate
# registers it rewrites, before and after a run of gatewarden-sim.
set -euo pipefail
. scripts/lib/demo.sh
image="$DEMO_WORK/ccm.bin"

# The little-endian 32-bit word at a byte offset of the image, in hex.
register_word() {
  local b
  read -r -a b < <(od -An -v -tx1 -j "$(($1))" -N4 "$image")
  printf '0x%s%s%s%s' "${b[3]^^}" "${b[2]^^}" "${b[1]^^}" "${b[0]^^}"
}

show_gate_registers() {
  local name offset
  for name_offset in CCGR1:0x6C CCGR3:0x74 CCGR6:0x80; do
    name=${name_offset%%:*}
    offset=${name_offset##*:}
    printf '  %-6s (offset %s)  %s\n' "$name" "$offset" "$(register_word "$offset")"
  done
}

echo "== gatewarden: thirteen clock gates, simulated on a copy of samples/ccm-sample.bin =="
demo_run cp "$DEMO_SAMPLES/ccm-sample.bin" "$image"
echo "before:"
show_gate_registers
status=0
demo_run env "BOARDIO_SIM_FILE=$image" "$DEMO_BIN/gatetool/gatewarden-sim" || status=$?
echo "exit code: $status"
echo "after:"
show_gate_registers
echo
