#!/usr/bin/env bash
# Measures what bootsmith reads and writes, and how long it takes, when it
# creates and then patches a header in a 1 MiB image and in a sparse 3 GiB
# image. Both should stay in the kilobytes and flat in time, whatever the
# image size: bootsmith touches the boot area only. A measurement, not a test.
#
#   scripts/measure/bench-bootsmith.sh [path/to/bootsmith]
#
# Default program: build/bootheader/bootsmith (built when missing).
# Bytes come from /proc/<pid>/io: a shell runs bootsmith, reaps it (which adds
# the child's counters to the shell's), then execs cat on /proc/self/io. The
# same run with /bin/true instead of bootsmith is subtracted. rchar/wchar
# count bytes through read/write calls (including the program's own shared
# libraries); read_bytes/write_bytes are what reached the storage layer.
set -euo pipefail
export LC_ALL=C  # a "." in $EPOCHREALTIME
cd "$(dirname "$0")/../.."

bootsmith=${1:-build/bootheader/bootsmith}
if [[ ! -x "$bootsmith" ]]; then
  cmake -S . -B build >/dev/null
  cmake --build build --target bootsmith >/dev/null
fi
bootsmith=$(realpath "$bootsmith")
runs=5

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dcd="$work/bench.dcd"
cp samples/sample.dcd "$dcd"

io_counters() {
  sh -c '"$@" >/dev/null 2>&1; exec cat /proc/self/io' sh "$@" |
    awk '/^(rchar|wchar|syscr|syscw|read_bytes|write_bytes):/ {printf "%s ", $2}'
}

read -r -a baseline <<<"$(io_counters /bin/true "$work/x" "$dcd")"

# Fresh image without IVT: `size` bytes, zero-filled, sparse or written out.
make_image() {
  local path=$1 size=$2 kind=$3
  rm -f "$path"
  if [[ $kind == sparse ]]; then
    truncate -s "$size" "$path"
  else
    head -c "$size" /dev/zero >"$path"
  fi
}

elapsed_ms() {
  local start=$EPOCHREALTIME
  "$bootsmith" "$@" >/dev/null || true
  local end=$EPOCHREALTIME
  echo $(( (${end/./} - ${start/./}) / 1000 )).$(( ((${end/./} - ${start/./}) % 1000) / 100 ))
}

# One row: counters of a single run, then the fastest of $runs timed runs.
report() {
  local label=$1 step=$2 image=$3 size=$4 kind=$5
  [[ $step == create ]] && make_image "$image" "$size" "$kind"
  local counters
  read -r -a counters <<<"$(io_counters "$bootsmith" "$image" "$dcd")"
  local i times=()
  for ((i = 0; i < runs; i++)); do
    [[ $step == create ]] && make_image "$image" "$size" "$kind"
    times+=("$(elapsed_ms "$image" "$dcd")")
  done
  local best
  best=$(printf '%s\n' "${times[@]}" | sort -n | head -1)
  printf '%-18s %-7s %8d %8d %6d %6d %11d %12d %10s\n' "$label" "$step" \
    $((counters[0] - baseline[0])) $((counters[1] - baseline[1])) \
    $((counters[2] - baseline[2])) $((counters[3] - baseline[3])) \
    $((counters[4] - baseline[4])) $((counters[5] - baseline[5])) "$best"
}

echo "bootsmith: $bootsmith"
echo "DCD: samples/sample.dcd ($(wc -c <"$dcd") bytes); counters are over a /bin/true baseline; time = fastest of $runs runs"
printf '%-18s %-7s %8s %8s %6s %6s %11s %12s %10s\n' image step rchar wchar syscr syscw read_bytes write_bytes "time (ms)"
for image_kind in "1 MiB:1048576:written" "3 GiB (sparse):3221225472:sparse"; do
  IFS=: read -r label size kind <<<"$image_kind"
  image="$work/bench.nb0"
  report "$label" create "$image" "$size" "$kind"
  report "$label" patch "$image" "$size" "$kind"
  sync "$image"
done
