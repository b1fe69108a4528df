#!/usr/bin/env bash
# Measures what bootsmith reads and writes, and how long it takes, when it
# creates and then patches a header in a 1 MiB image and in a sparse 3 GiB
# image. Both should stay in the kilobytes and flat in time, whatever the
# image size: bootsmith touches the boot area only. A measurement, not a test.
#
#   scripts/measure/bench-bootsmith.sh [path/to/bootsmith]
#
# Default program: build/bootheader/bootsmith (built when missing). The
# images live in a scratch folder under BENCH_DIR (default: build/, on the
# repository's disk; a tmpfs would make the sync cost nothing).
#
# Bytes come from /proc/<pid>/io: a shell runs bootsmith, reaps it (which adds
# the child's counters to the shell's), then execs cat on /proc/self/io.
#   rchar wchar syscr syscw   bytes and calls through read/write, less those
#                             of the same shell running /bin/true: what
#                             bootsmith adds, its own shared libraries included
#   read_bytes write_bytes    bytes the run sent to or fetched from the
#                             storage layer, counted as they are (a warm-up run
#                             puts the programs in the page cache first)
# Times are the fastest of BENCH_RUNS runs. "dry run" is the same step with
# --dry-run, which reads and decides the same but writes and syncs nothing:
# the difference is the cost of the write and of the sync that puts the image
# on the storage before bootsmith reports success. With strace at hand, the
# last line times the fsync call alone. BENCH_RUNS sets the runs (9).
set -euo pipefail
export LC_ALL=C  # a "." in $EPOCHREALTIME
cd "$(dirname "$0")/../.."

bootsmith=${1:-build/bootheader/bootsmith}
if [[ ! -x "$bootsmith" ]]; then
  cmake -S . -B build >/dev/null
  cmake --build build --target bootsmith >/dev/null
fi
bootsmith=$(realpath "$bootsmith")
runs=${BENCH_RUNS:-9}

bench_dir=${BENCH_DIR:-build}
mkdir -p "$bench_dir"
work=$(mktemp -d -p "$(realpath "$bench_dir")" bench-bootsmith.XXXXXX)
trap 'rm -rf "$work"' EXIT
dcd="$work/bench.dcd"
cp samples/sample.dcd "$dcd"

io_counters() {
  sh -c '"$@" >/dev/null 2>&1; exec cat /proc/self/io' sh "$@" |
    awk '/^(rchar|wchar|syscr|syscw|read_bytes|write_bytes):/ {printf "%s ", $2}'
}

# Fresh image without IVT: `size` bytes, zero-filled, sparse or written out.
make_image() {
  local path=$1 size=$2 kind=$3
  rm -f "$path"
  if [[ $kind == sparse ]]; then
    truncate -s "$size" "$path"
  else
    head -c "$size" /dev/zero >"$path"
  fi
  # Clean pages: a page still dirty from making the image would not count
  # again in the run's write_bytes, and its sync would be the run's cost.
  sync "$path"
}

# Warm-up: the shell, cat, /bin/true and bootsmith with its libraries in the
# page cache, so that read_bytes counts the run's own file only.
make_image "$work/warm.nb0" 8192 written
io_counters /bin/true >/dev/null
io_counters "$bootsmith" "$work/warm.nb0" "$dcd" >/dev/null
read -r -a baseline <<<"$(io_counters /bin/true "$work/x" "$dcd")"

elapsed_us() {
  local start=$EPOCHREALTIME
  "$bootsmith" "$@" >/dev/null || true
  local end=$EPOCHREALTIME
  echo $((${end/./} - ${start/./}))
}

milliseconds() { printf '%d.%02d' $(($1 / 1000)) $((($1 % 1000) / 10)); }

# The fastest of $runs runs of one step; a create starts from a fresh image
# each time, a patch from the image as the create left it.
fastest_us() {
  local step=$1 image=$2 size=$3 kind=$4
  shift 4
  local i times=()
  for ((i = 0; i < runs; i++)); do
    [[ $step == create ]] && make_image "$image" "$size" "$kind"
    times+=("$(elapsed_us "$@")")
  done
  printf '%s\n' "${times[@]}" | sort -n | head -1
}

total_sync_us=0
rows=0

# One row: counters of a single run, then the real and the dry-run time.
report() {
  local label=$1 step=$2 image=$3 size=$4 kind=$5
  [[ $step == create ]] && make_image "$image" "$size" "$kind"
  local counters
  read -r -a counters <<<"$(io_counters "$bootsmith" "$image" "$dcd")"
  local real dry
  dry=$(fastest_us "$step" "$image" "$size" "$kind" --dry-run "$image" "$dcd")
  real=$(fastest_us "$step" "$image" "$size" "$kind" "$image" "$dcd")
  total_sync_us=$((total_sync_us + real - dry))
  rows=$((rows + 1))
  printf '%-15s %-6s %6d %6d %5d %5d %10d %11d %9s %9s\n' "$label" "$step" \
    $((counters[0] - baseline[0])) $((counters[1] - baseline[1])) \
    $((counters[2] - baseline[2])) $((counters[3] - baseline[3])) \
    "${counters[4]}" "${counters[5]}" "$(milliseconds "$real")" "$(milliseconds "$dry")"
}

echo "bootsmith: $bootsmith"
echo "DCD: samples/sample.dcd ($(wc -c <"$dcd") bytes); images in $work ($(df -T "$work" | awk 'NR == 2 {print $2}'))"
printf '%-15s %-6s %6s %6s %5s %5s %10s %11s %9s %9s\n' image step rchar wchar syscr syscw \
  read_bytes write_bytes "time ms" "dry ms"
for image_kind in "1 MiB:1048576:written" "3 GiB (sparse):3221225472:sparse"; do
  IFS=: read -r label size kind <<<"$image_kind"
  image="$work/bench.nb0"
  report "$label" create "$image" "$size" "$kind"
  report "$label" patch "$image" "$size" "$kind"
  rm -f "$image"
done
# Timing noise can make a fast sync (a tmpfs) come out below zero: that is 0.
mean_sync_us=$((total_sync_us > 0 ? total_sync_us / rows : 0))
echo "write and sync of the boot area, per run (time - dry run, mean of $rows steps): $(milliseconds "$mean_sync_us") ms"

# The sync call itself, where strace is at hand: its time in each of $runs
# creates in a fresh 1 MiB image, the median.
if command -v strace >/dev/null; then
  image="$work/bench.nb0"
  sync_times=()
  for ((i = 0; i < runs; i++)); do
    make_image "$image" 1048576 written
    sync_times+=("$(strace -T -e trace=fsync "$bootsmith" "$image" "$dcd" 2>&1 >/dev/null |
      awk -F'[<>]' '/^fsync/ {printf "%d", $2 * 1000000}')")
  done
  median=$(printf '%s\n' "${sync_times[@]}" | sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
  echo "fsync of the image alone (strace, median of $runs creates): $(milliseconds "$median") ms"
fi
