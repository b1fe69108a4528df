#!/usr/bin/env bash
# Counts the heap allocations of gatewarden-sim under valgrind, split into
# those of the C++ runtime's start-up (before main) and those made from main
# on, for a completed run on a copy of the sample image, a dry run, --help
# and a failed mapping. gatewarden itself must make none, printing included
# (its standard output is unbuffered: a buffered one would take its buffer
# from the heap on the first write).
#   scripts/measure/gatewarden-heap.sh [build-dir]   (default build)
set -euo pipefail
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
need_packages valgrind

build="${1:-build}"
program="$build/gatetool/gatewarden-sim"
[[ -x "$program" ]] || { echo "no $program: build gatewarden-sim first" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp samples/ccm-sample.bin "$work/ccm.bin"

# Allocation count (totBk, the fourth number) on the report line whose
# last field matches the pattern; 0 when there is none. Percentages in
# parentheses follow non-zero numbers and are skipped.
allocations_of() {
  awk -v line="$2" '$0 ~ line {
      k = 0
      for (i = 1; i <= NF; ++i) if ($i !~ /^\(/ && $i !~ /%\)$/) { gsub(",", "", $i); v[++k] = $i }
      n = v[4]
    }
    END { print n + 0 }' "$1"
}

# measure LABEL [ENV-ARGUMENTS...] [-- PROGRAM-ARGUMENTS...]
measure() {
  local label="$1" status=0 settings=()
  shift
  while (($# > 0)) && [[ $1 != -- ]]; do
    settings+=("$1")
    shift
  done
  (($# > 0)) && shift
  env "${settings[@]}" valgrind -q --xtree-memory=full --xtree-memory-file="$work/xtree.kcg" \
    "$program" "$@" >"$work/stdout" 2>"$work/stderr" || status=$?
  callgrind_annotate --inclusive=yes "$work/xtree.kcg" >"$work/report"
  local total inside
  total=$(allocations_of "$work/report" 'PROGRAM TOTALS$')
  inside=$(allocations_of "$work/report" '[(]below main[)]$')
  printf '%-28s exit %d  allocations: %d in all, %d from main on\n' "$label" "$status" "$total" "$inside"
  [[ "$inside" -eq 0 ]]
}

measure "completed run (sample image)" BOARDIO_SIM_FILE="$work/ccm.bin"
measure "dry run (sample image)" BOARDIO_SIM_FILE="$work/ccm.bin" -- --dry-run
measure "--help" -u BOARDIO_SIM_FILE -- --help
measure "failed mapping (no image)" -u BOARDIO_SIM_FILE
