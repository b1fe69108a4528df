#!/usr/bin/env bash
# Runs every tool on the shipped samples and writes what each printed, its
# exit status and the files it wrote into OUT, one file per run. Two builds
# of the same behaviour give byte-identical folders:
#   scripts/ci/sample-outputs.sh BUILD_DIR OUT
#   diff -r OUT_BEFORE OUT_AFTER
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
samples=$PWD/samples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The program of that name wherever the build put it.
program() {
  local found
  found=$(find "$build" -type f -name "$1" -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1)
  [[ -n $found ]] || { echo "sample-outputs: no $1 in $build" >&2; exit 1; }
  echo "$found"
}
bootsmith=$(program bootsmith)
bootinspect=$(program bootinspect)
dcdcompile=$(program dcdcompile)
clocksummary=$(program clocksummary)
gatewarden_sim=$(program gatewarden-sim)

# run NAME COMMAND...: stdout, stderr and exit status of one run, from $work.
run() {
  local name=$1 status=0
  shift
  (cd "$work" && "$@") >"$out/$name.stdout" 2>"$out/$name.stderr" || status=$?
  echo "$status" >"$out/$name.status"
}

yes 'WinCE-nb0-image:' | tr -d '\n' | head -c 65536 >"$work/image.nb0" || true
cp "$samples/sample.dcd" "$samples/sample-dcd.txt" "$samples/ccm-sample.bin" "$work/"
[[ -f $samples/audio-dcd.txt ]] && cp "$samples/audio-dcd.txt" "$work/"
head -c 32 "$samples/sample.dcd" >"$work/short.dcd"
head -c 3009 /dev/zero >"$work/big.dcd"
head -c 100 /dev/zero >"$work/small.nb0"

run bootsmith-usage "$bootsmith" image.nb0
run bootsmith-missing "$bootsmith" image.nb0 missing.dcd
run bootsmith-small "$bootsmith" small.nb0 sample.dcd
run bootsmith-create "$bootsmith" image.nb0 sample.dcd
cp "$work/image.nb0" "$out/created.nb0"
cp "$work/image.nb0" "$work/created.nb0"
run inspect-created "$bootinspect" image.nb0
run inspect-created-json "$bootinspect" --json image.nb0
run bootsmith-patch "$bootsmith" image.nb0 short.dcd
run bootsmith-too-big "$bootsmith" image.nb0 big.dcd
cp "$work/image.nb0" "$out/patched.nb0"
run inspect-patched "$bootinspect" image.nb0
run inspect-no-ivt "$bootinspect" small.nb0
run inspect-no-ivt-json "$bootinspect" --json small.nb0

run dcdcompile-sample "$dcdcompile" sample-dcd.txt compiled.dcd
cp "$work/compiled.dcd" "$out/compiled.dcd"
run dcdcompile-decompile "$dcdcompile" --decompile sample.dcd
printf 'DATA 4 0x020C4068 0xZZ\nbogus\n' >"$work/bad-dcd.txt"
run dcdcompile-errors "$dcdcompile" bad-dcd.txt bad.dcd

printf 'CBCDR 0x00018D00\nccgr1=0xFFFFFFFF\n' >"$work/what-if.txt"
printf 'CBCMR 0x300000000\n' >"$work/over.txt"
for format in tree tsv json dot; do
  run "summary-sample-$format" "$clocksummary" --format=$format ccm-sample.bin
  run "summary-settings-$format" "$clocksummary" --format=$format what-if.txt
done
run summary-enabled-tree "$clocksummary" --enabled-only ccm-sample.bin
run summary-enabled-dot "$clocksummary" --enabled-only --format=dot ccm-sample.bin
run summary-over "$clocksummary" over.txt
run summary-missing "$clocksummary" missing.bin
run summary-bad-format "$clocksummary" --format=xml ccm-sample.bin

cp "$samples/ccm-sample.bin" "$work/ccm.bin"
run gatewarden-sim env BOARDIO_SIM_FILE=ccm.bin "$gatewarden_sim"
cp "$work/ccm.bin" "$out/ccm-after-gatewarden.bin"
run gatewarden-sim-missing env BOARDIO_SIM_FILE=missing.bin "$gatewarden_sim"
run summary-after-gatewarden "$clocksummary" --format=tsv ccm.bin
# Sources and options of later releases, where the build has them.
if [[ -f $work/audio-dcd.txt ]]; then
  run summary-dcd-text "$clocksummary" audio-dcd.txt
  run summary-image "$clocksummary" --format=tsv created.nb0
  run summary-binary-dcd "$clocksummary" --clock='GPU*' --clock='MMDC*' sample.dcd
  run summary-diff "$clocksummary" --diff ccm-sample.bin ccm.bin
  run summary-diff-dcd "$clocksummary" --diff --format=dcd ccm-sample.bin ccm.bin
fi
