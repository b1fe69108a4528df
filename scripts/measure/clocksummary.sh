#!/usr/bin/env bash
# Measures a full clocksummary of the sample CCM register image: the register
# reads it makes in each format (counted by the recording register seam) and
# the process time (user + system CPU) of one whole run of the program, per
# format, averaged over many runs, next to /bin/true for the cost of merely
# starting a process. A measurement, not a test.
#
#   scripts/measure/clocksummary.sh [build-dir] [register-file]
#
# Defaults: build/ (the two programs are built when missing) and
# samples/ccm-sample.bin.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/../.."

build=${1:-build}
registers=${2:-samples/ccm-sample.bin}
summary="$build/clocksummary/clocksummary"
readcount="$build/clocksummary/tests/clocksummary-readcount"
if [[ ! -x "$summary" || ! -x "$readcount" ]]; then
  cmake -S . -B "$build" >/dev/null
  cmake --build "$build" --target clocksummary clocksummary-readcount >/dev/null
fi
runs=500

echo "== register reads of one full summary of $registers =="
"$readcount" "$registers"
echo

# Average user + system CPU time of one run, in ms, over $runs runs.
cpu_ms_per_run() {
  local TIMEFORMAT='%3U %3S' timing
  timing=$( { time (for ((i = 0; i < runs; i++)); do "$@" >/dev/null; done) ; } 2>&1 )
  awk -v t="$timing" -v n="$runs" 'BEGIN { split(t, a, " "); printf "%.3f", (a[1] + a[2]) * 1000 / n }'
}

echo "== process time of one run (user + system CPU, mean of $runs runs) =="
printf '  %-34s %s ms\n' "/bin/true (process start only)" "$(cpu_ms_per_run /bin/true)"
for format in tree tsv json dot; do
  printf '  %-34s %s ms\n' "clocksummary --format=$format" "$(cpu_ms_per_run "$summary" --format=$format "$registers")"
done
