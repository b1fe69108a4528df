#!/usr/bin/env bash
# Counts the heap allocations of gatewarden-sim under valgrind, split into
# those of the C++ runtime's start-up (before main) and those made from main
# on, for a completed run on a copy of the sample image and for a failed
# mapping. gatewarden itself must make none.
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

measure() {
  local label="$1" status=0
  shift
  env "$@" valgrind -q --xtree-memory=full --xtree-memory-file="$work/xtree.kcg" \
    "$program" 2>"$work/stderr" || status=$?
  callgrind_annotate --inclusive=yes "$work/xtree.kcg" >"$work/report"
  local total inside
  total=$(allocations_of "$work/report" 'PROGRAM TOTALS$')
  inside=$(allocations_of "$work/report" '[(]below main[)]$')
  printf '%-28s exit %d  allocations: %d in all, %d from main on\n' "$label" "$status" "$total" "$inside"
  [[ "$inside" -eq 0 ]]
}

measure "completed run (sample image)" BOARDIO_SIM_FILE="$work/ccm.bin"
measure "failed mapping (no image)" -u BOARDIO_SIM_FILE
