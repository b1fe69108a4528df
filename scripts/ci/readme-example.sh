#!/usr/bin/env bash
# Runs a manual's worked example, the sh block between the lines
# <!-- NAME --> and <!-- /NAME --> in README.md or one of docs/*.md, as a
# reader pastes it at the repository root, and compares what it prints with
# the output the manual shows (the block between <!-- NAME-output --> and
# <!-- /NAME-output -->).
#
#   scripts/ci/readme-example.sh [--rewrite] [--block NAME | --all] [PROGRAM_FOLDER...]
#
# With --rewrite, an example whose output differs has the output shown in its
# manual replaced by what it printed (read the diff before committing it).
#
# Without --block it runs worked-example (bootinspect's manual); --block NAME
# runs the example marked NAME; --all runs every marked example of every
# manual, one after the other.
#
# Each PROGRAM_FOLDER (a build's bootheader/ folder) goes on the PATH ahead
# of the rest; with none, the programs on the PATH run (an installed
# package). The block runs under "sh -e" in a scratch copy of the root that
# holds samples/ only, so the example's own PATH line finds no build there
# and the programs given here are the ones that run.
set -euo pipefail
cd "$(dirname "$0")/../.."
manuals=(README.md docs/*.md)
usage="usage: scripts/ci/readme-example.sh [--rewrite] [--block NAME | --all] [PROGRAM_FOLDER...]"
rewrite=0
if [[ ${1:-} == --rewrite ]]; then
  rewrite=1
  shift
fi
blocks=(worked-example)
if [[ ${1:-} == --block ]]; then
  blocks=("${2:?$usage}")
  shift 2
elif [[ ${1:-} == --all ]]; then
  # Every example that has its output marked beside it.
  mapfile -t blocks < <(sed -n 's/^<!-- \([a-z0-9-]*\)-output -->$/\1/p' "${manuals[@]}")
  shift
fi

# The lines of the marked block, without its ``` fences, from the manual
# that holds it.
marked_block() {
  awk -v start="<!-- $1 -->" -v end="<!-- /$1 -->" '
    $0 == start { inside = 1; next }
    $0 == end   { inside = 0 }
    inside && !/^```/' "${manuals[@]}"
}

# The manual that holds the marked block.
manual_of() {
  grep -lxF -- "<!-- $1 -->" "${manuals[@]}" | head -n 1
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/root" "$scratch/tmp"
ln -s "$PWD/samples" "$scratch/root/samples"
for folder in "$@"; do PATH="$(realpath "$folder"):$PATH"; done

# Runs one marked example and compares its output; 1 when it differs.
run_example() {
  local block=$1 manual example expected actual status=0
  manual=$(manual_of "$block")
  example=$(marked_block "$block")
  expected=$(marked_block "$block-output")
  if [[ -z $manual || -z $example || -z $expected ]]; then
    echo "readme-example: no manual has a marked example $block and its output" >&2
    return 1
  fi
  actual=$(cd "$scratch/root" && TMPDIR=$scratch/tmp sh -e -c "$example" 2>&1) || status=$?
  if ((status != 0)) || [[ $actual != "$expected" ]]; then
    echo "$manual example $block: exit status $status; output against the manual's (- manual, + actual):"
    diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") || true
    ((rewrite && status == 0)) && rewrite_output "$manual" "$block" "$actual"
    return 1
  fi
  echo "$manual example $block: runs and prints what the manual shows"
}

# Replaces the lines inside the ``` fences of the manual's NAME-output block.
rewrite_output() {
  python3 - "$1" "<!-- $2-output -->" "<!-- /$2-output -->" "$3" <<'PY'
import sys
path, start, end, text = sys.argv[1:]
lines = open(path, encoding="utf-8").read().split("\n")
a = lines.index(start)
b = lines.index(end, a)
fence = lines.index("```", a + 1)
lines[fence + 1:b - 1] = text.split("\n")
open(path, "w", encoding="utf-8").write("\n".join(lines))
PY
  echo "$1: the output of $2 rewritten"
}

failed=0
for block in "${blocks[@]}"; do run_example "$block" || failed=1; done
exit "$failed"
