#!/usr/bin/env bash
# Measures what decoding a board's DCD costs ddrsummary next to clocksummary
# on the same file: the whole process, start-up included, A/B paired by
# farm-bench (median of the pair ratios). The DCD is the largest board DCD in
# samples/ (samples/ddr-board-dcd.txt, its MMDC and pad setup), as text and
# compiled to the binary DCD file. The goal: at most 2x clocksummary.
# A measurement, not a test: scripts/measure/measurements.sh puts its figures
# into docs/measurements.md, with the date and the machine.
#
#   scripts/measure/ddrsummary.sh [build-dir] [dcd-text]
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/../.."

build=${1:-build}
dcd_text=${2:-samples/ddr-board-dcd.txt}
ddr="$build/ddr/ddrsummary"
clocks="$build/clocksummary/clocksummary"
compile="$build/bootheader/dcdcompile"
if [[ ! -x "$ddr" || ! -x "$clocks" || ! -x "$compile" ]]; then
  cmake -S . -B "$build" >/dev/null
  cmake --build "$build" --target ddrsummary clocksummary dcdcompile -j2 >/dev/null
fi
command -v farm-bench >/dev/null || { echo "ddrsummary.sh: farm-bench is needed" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$compile" "$dcd_text" "$work/board.dcd" >/dev/null

echo "file: $dcd_text ($(grep -c '^DATA' "$dcd_text") writes); A = ddrsummary, B = clocksummary on the same file;"
echo "the pair ratio's median (A/B cpu) is the figure. Goal: at most 2x."
for form in text binary; do
  file=$dcd_text
  [[ $form == binary ]] && file=$work/board.dcd
  echo "== $form DCD =="
  farm-bench -n 20 --warmup 2 --vs "$clocks $file" -- "$ddr" "$file" 2>&1
done
