#!/usr/bin/env bash
# Runs the README's worked example, the sh block between the lines
# <!-- worked-example --> and <!-- /worked-example -->, as a reader pastes it
# at the repository root, and compares what it prints with the output the
# README shows (the block between <!-- worked-example-output --> and
# <!-- /worked-example-output -->).
#
#   scripts/ci/readme-example.sh [--block NAME] [PROGRAM_FOLDER...]
#
# --block NAME runs the example marked NAME instead (and compares with
# NAME-output): clocksummary-example is the clocksummary section's.
#
# Each PROGRAM_FOLDER (a build's bootheader/ folder) goes on the PATH ahead
# of the rest; with none, the programs on the PATH run (an installed
# package). The block runs under "sh -e" in a scratch copy of the root that
# holds samples/ only, so the example's own PATH line finds no build there
# and the programs given here are the ones that run.
set -euo pipefail
cd "$(dirname "$0")/../.."
block=worked-example
if [[ ${1:-} == --block ]]; then
  block=${2:?"usage: scripts/ci/readme-example.sh [--block NAME] [PROGRAM_FOLDER...]"}
  shift 2
fi

# The lines of the marked block, without its ``` fences.
marked_block() {
  awk -v start="<!-- $1 -->" -v end="<!-- /$1 -->" '
    $0 == start { inside = 1; next }
    $0 == end   { inside = 0 }
    inside && !/^```/' README.md
}

title="README worked example"
[[ $block == worked-example ]] || title="README example $block"
example=$(marked_block "$block")
expected=$(marked_block "$block-output")
if [[ -z $example || -z $expected ]]; then
  echo "readme-example: README.md has no marked example $block and its output" >&2
  exit 1
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/root" "$scratch/tmp"
ln -s "$PWD/samples" "$scratch/root/samples"
for folder in "$@"; do PATH="$(realpath "$folder"):$PATH"; done

status=0
actual=$(cd "$scratch/root" && TMPDIR=$scratch/tmp sh -e -c "$example" 2>&1) || status=$?
if ((status != 0)) || [[ $actual != "$expected" ]]; then
  echo "$title: exit status $status; output against the README's (- README, + actual):"
  diff <(printf '%s\n' "$expected") <(printf '%s\n' "$actual") || true
  exit 1
fi
echo "$title: runs and prints what the README shows"
