#!/usr/bin/env bash
# Times clocksummary in the chip's wiring against the clock model's, on the
# same register file, run in turn (silicon, model, silicon, model ...) so the
# machine's drift falls on both alike: the mean process time (user + system
# CPU) of one run each and their ratio. A measurement, not a test.
#
#   scripts/measure/wiring.sh [build-dir] [register-file] [runs]
#
# Defaults: build/ (clocksummary is built when missing),
# samples/ccm-sample.bin, 400 runs of each.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/../.."

build=${1:-build}
registers=${2:-samples/ccm-sample.bin}
runs=${3:-400}
summary="$build/clocksummary/clocksummary"
if [[ ! -x "$summary" ]]; then
  cmake -S . -B "$build" >/dev/null
  cmake --build "$build" --target clocksummary >/dev/null
fi

# User + system CPU of one batch of 20 runs, in s.
batch() {
  local TIMEFORMAT='%3U %3S' timing
  timing=$( { time (for ((i = 0; i < 20; i++)); do "$summary" --wiring="$1" --format=tsv "$registers" >/dev/null; done) ; } 2>&1 )
  awk -v t="$timing" 'BEGIN { split(t, a, " "); printf "%.3f", a[1] + a[2] }'
}

silicon=0
model=0
for ((round = 0; round < runs / 20; ++round)); do
  silicon=$(awk -v a="$silicon" -v b="$(batch silicon)" 'BEGIN { print a + b }')
  model=$(awk -v a="$model" -v b="$(batch model)" 'BEGIN { print a + b }')
done
echo "== clocksummary --format=tsv $registers, $runs runs of each wiring, in turn =="
awk -v si="$silicon" -v sp="$model" -v n="$runs" 'BEGIN {
  printf "  --wiring=silicon  %.3f ms a run\n  --wiring=model     %.3f ms a run\n  ratio silicon/model %.3f\n",
         si * 1000 / n, sp * 1000 / n, (sp > 0 ? si / sp : 0) }'
