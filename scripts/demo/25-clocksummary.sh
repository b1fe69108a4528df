#!/usr/bin/env bash
# clocksummary on a copy of the sample CCM register image: the running clocks
# as a tree, then the clocks that a run of gatewarden-sim changes.
set -euo pipefail
summary="$DEMO_BIN/gatetool/clocksummary"
image="$DEMO_WORK/ccm-summary.bin"
cp "$DEMO_SAMPLES/ccm-sample.bin" "$image"

echo "== clocksummary: the clock tree of samples/ccm-sample.bin =="
echo "\$ clocksummary --enabled-only ccm.bin"
"$summary" --enabled-only "$image"
echo

"$summary" --format=tsv "$image" >"$DEMO_WORK/before.tsv"
echo "\$ BOARDIO_SIM_FILE=ccm.bin gatewarden-sim"
status=0
BOARDIO_SIM_FILE="$image" "$DEMO_BIN/gatetool/gatewarden-sim" || status=$?
echo "exit code: $status"
"$summary" --format=tsv "$image" >"$DEMO_WORK/after.tsv"

echo "clocks that changed (from clocksummary --format=tsv, before and after):"
printf '  %-4s %-18s %12s %5s    %12s %5s\n' id label "rate before" gate "rate after" gate
# The rows of both tables side by side, where any column differs.
paste "$DEMO_WORK/before.tsv" "$DEMO_WORK/after.tsv" |
  awk -F'\t' 'NR > 1 && ($4 != $10 || $6 != $12) {
    printf "  %-4s %-18s %12s %5s -> %12s %5s\n", $1, $2, $4, $6, $10, $12
  }'
echo
