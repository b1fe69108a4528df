#!/usr/bin/env bash
# clocksummary on a copy of the sample CCM register image: the running clocks
# as a tree, then the clocks that a run of gatewarden-sim changes in it, and
# what the sample audio DCD leaves in the clock tree.
set -euo pipefail
. scripts/lib/demo.sh
summary="$DEMO_BIN/clocksummary/clocksummary"
image="$DEMO_WORK/ccm-summary.bin"

echo "== clocksummary: the clock tree of samples/ccm-sample.bin =="
demo_run cp "$DEMO_SAMPLES/ccm-sample.bin" "$image"
demo_run cp "$image" "$DEMO_WORK/ccm-before.bin"
demo_run "$summary" --enabled-only "$image"
echo

status=0
demo_run env "BOARDIO_SIM_FILE=$image" "$DEMO_BIN/gatetool/gatewarden-sim" || status=$?
echo "exit code: $status"
echo "# the clocks that changed:"
status=0
demo_run "$summary" --diff "$DEMO_WORK/ccm-before.bin" "$image" || status=$?
echo "exit code: $status (1: something differs)"
echo

echo "== clocksummary: what samples/audio-dcd.txt leaves in the SSI clocks =="
demo_run "$summary" --clock 'SSI*_CLK' "$DEMO_SAMPLES/audio-dcd.txt" 2>&1
echo
