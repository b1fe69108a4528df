#!/usr/bin/env bash
# Feeds every file reader of the host tools an endless device (/dev/zero), a
# 64 MiB file, a FIFO without a writer and a folder, and prints for each run
# the exit status, the peak memory (maximum resident set size, from GNU
# time) and the first line the tool printed. A measurement, not a test: the
# tests check the refusals themselves.
#
#   scripts/measure/hostile-inputs.sh [build-dir]
#
# Default build/ (the programs are built when missing).
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/../.."
. scripts/lib/deps.sh
need_packages time

build=$(realpath "${1:-build}")
bootinspect=$build/bootheader/bootinspect
dcdcompile=$build/bootheader/dcdcompile
bootsmith=$build/bootheader/bootsmith
clocksummary=$build/clocksummary/clocksummary
if [[ ! -x $bootinspect || ! -x $dcdcompile || ! -x $bootsmith || ! -x $clocksummary ]]; then
  cmake -S . -B "$build" >/dev/null
  cmake --build "$build" -j2 --target bootinspect dcdcompile bootsmith clocksummary >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
truncate -s 64M "$work/huge"
mkfifo "$work/fifo"
mkdir "$work/folder"
head -c 65536 /dev/zero >"$work/image.nb0"
printf 'DATA 4 0x020C4068 1\n' >"$work/one.txt"
"$dcdcompile" "$work/one.txt" "$work/one.dcd" >/dev/null

# One run: tool and arguments; prints status, peak memory and first line.
measure() {
  local label=$1 status rss first
  shift
  set +e
  /usr/bin/time -f '%x %M' -o "$work/time" timeout 10 "$@" >"$work/out" 2>"$work/err"
  set -e
  # The last line; GNU time puts "Command exited with non-zero status N" before it.
  read -r status rss < <(tail -1 "$work/time")
  first=$(cat "$work/err" "$work/out" | head -1 | cut -c1-110)
  printf '%-34s exit %-3s %6s KiB  %s\n' "$label" "$status" "$rss" "$first"
}

samples=$PWD/samples
cd "$work"
echo "== readers on hostile inputs: exit status, peak memory (max RSS), first line =="
for input in /dev/zero huge fifo folder; do
  measure "bootinspect $input" "$bootinspect" "$input"
  measure "dcdcompile $input out.dcd" "$dcdcompile" "$input" out.dcd
  measure "dcdcompile --decompile $input" "$dcdcompile" --decompile "$input"
  measure "clocksummary $input" "$clocksummary" "$input"
  cp image.nb0 img.nb0
  measure "bootsmith img.nb0 $input" "$bootsmith" img.nb0 "$input"
  measure "bootsmith $input one.dcd" "$bootsmith" "$input" one.dcd
done
echo
echo "== for comparison: the same tools on small valid inputs =="
measure "bootinspect image.nb0 (64 KiB)" "$bootinspect" image.nb0
measure "dcdcompile one.txt out.dcd" "$dcdcompile" one.txt out.dcd
measure "clocksummary ccm-sample.bin" "$clocksummary" "$samples/ccm-sample.bin"
cp image.nb0 img.nb0
measure "bootsmith img.nb0 one.dcd" "$bootsmith" img.nb0 one.dcd
