#!/usr/bin/env bash
# Measures what decoding a board's DCD costs ddrsummary next to clocksummary
# on the same file: the whole process, start-up included, A/B paired by
# farm-bench (median of the pair ratios). The DCD is the largest board DCD in
# samples/ (samples/ddr-board-dcd.txt, its MMDC and pad setup), as text and
# compiled to the binary DCD file. The goal: at most 2x clocksummary.
# A measurement, not a test; the figures go into docs/measurements.md (its
# "ddrsummary" section is replaced), with the date and the machine.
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

report=$work/report.md
{
  echo "<!-- ddrsummary: written by scripts/measure/ddrsummary.sh -->"
  echo "## ddrsummary: decoding a board DCD against clocksummary"
  echo
  echo "$(date -u +%Y-%m-%d), $(nproc) cores, $(uname -m); file: $dcd_text ($(grep -c '^DATA' "$dcd_text") writes)."
  echo "farm-bench, A = ddrsummary, B = clocksummary on the same file, the pair ratio's median. Goal: at most 2x."
  echo
  echo '```'
  for form in text binary; do
    file=$dcd_text
    [[ $form == binary ]] && file=$work/board.dcd
    echo "== $form DCD =="
    farm-bench -n 20 --warmup 2 --vs "$clocks $file" -- "$ddr" "$file" 2>&1
  done
  echo '```'
  echo "<!-- /ddrsummary -->"
} >"$report"
cat "$report"

doc=docs/measurements.md
[[ -f $doc ]] || printf '# Measurements\n\nEach section is written by the script it names.\n\n' >"$doc"
python3 - "$doc" "$report" <<'PY'
import re, sys
doc, report = sys.argv[1], open(sys.argv[2]).read()
text = open(doc).read()
pattern = re.compile(r"<!-- ddrsummary: .*?<!-- /ddrsummary -->\n", re.S)
text = pattern.sub(lambda m: report, text) if pattern.search(text) else text.rstrip("\n") + "\n\n" + report
open(doc, "w").write(text)
PY
