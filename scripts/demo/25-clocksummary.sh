#!/usr/bin/env bash
# clocksummary on a copy of the sample CCM register image: the running clocks
# as a tree, then the clocks that a run of gatewarden-sim changes in it, and
# what the sample audio DCD leaves in the clock tree.
set -euo pipefail
summary="$DEMO_BIN/gatetool/clocksummary"
image="$DEMO_WORK/ccm-summary.bin"
cp "$DEMO_SAMPLES/ccm-sample.bin" "$image"
cp "$image" "$DEMO_WORK/ccm-before.bin"

echo "== clocksummary: the clock tree of samples/ccm-sample.bin =="
echo "\$ clocksummary --enabled-only ccm.bin"
"$summary" --enabled-only "$image"
echo

echo "\$ BOARDIO_SIM_FILE=ccm.bin gatewarden-sim"
status=0
BOARDIO_SIM_FILE="$image" "$DEMO_BIN/gatetool/gatewarden-sim" || status=$?
echo "exit code: $status"
echo "\$ clocksummary --diff ccm-before.bin ccm.bin   # the clocks that changed"
status=0
"$summary" --diff "$DEMO_WORK/ccm-before.bin" "$image" || status=$?
echo "exit code: $status (1: something differs)"
echo

echo "== clocksummary: what samples/audio-dcd.txt leaves in the SSI clocks =="
echo "\$ clocksummary --clock 'SSI*_CLK' audio-dcd.txt"
"$summary" --clock 'SSI*_CLK' "$DEMO_SAMPLES/audio-dcd.txt" 2>&1
echo
