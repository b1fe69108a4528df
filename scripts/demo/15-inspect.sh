#!/usr/bin/env bash
# dcdcompile turns the sample text DCD into the binary DCD file, bootsmith
# writes it into a fresh nb0 image, bootinspect decodes and verifies the
# header; then one broken copy shows a problem report.
set -euo pipefail
. scripts/lib/demo.sh
dcdcompile="$DEMO_BIN/bootheader/dcdcompile"
bootinspect="$DEMO_BIN/bootheader/bootinspect"
bootsmith="$DEMO_BIN/bootheader/bootsmith"
work=$DEMO_WORK

echo "== bootinspect: text DCD -> binary DCD -> patched image -> inspection =="
demo_run "$dcdcompile" "$DEMO_SAMPLES/sample-dcd.txt" "$work/board.dcd"
demo_sh "yes WinCE-nb0-image: | tr -d '\\n' | head -c 65536 >$work/board.nb0"
echo "# creates the header:"
demo_show "$bootsmith" "$work/board.nb0" "$work/board.dcd"
"$bootsmith" "$work/board.nb0" "$work/board.dcd" >/dev/null
echo "# IVT, boot data and the first pairs shown:"
demo_show "$bootinspect" "$work/board.nb0"
status=0
"$bootinspect" "$work/board.nb0" >"$work/inspect.out" || status=$?
sed -n '/^IVT at/,/0x020E0798/p' "$work/inspect.out" | sed 's/^/  /; s/^ *$//'
echo "  ..."
tail -n 1 "$work/inspect.out" | sed 's/^/  /'
echo "  exit status: $status"
echo

echo "-- a copy whose boot data length is one byte short, and whose DCD version is 0x39 --"
demo_run cp "$work/board.nb0" "$work/broken.nb0"
demo_sh "printf '\\xff\\xff\\x00\\x00' | dd of=$work/broken.nb0 bs=1 seek=\$((0x424)) conv=notrunc status=none"
demo_sh "printf '\\x39' | dd of=$work/broken.nb0 bs=1 seek=\$((0x433)) conv=notrunc status=none"
demo_show "$bootinspect" "$work/broken.nb0"
status=0
"$bootinspect" "$work/broken.nb0" >"$work/inspect.out" || status=$?
grep -E '^(problem|note):|found$' "$work/inspect.out" | sed 's/^/  /'
echo "  exit status: $status"
echo
