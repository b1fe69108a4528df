#!/usr/bin/env bash
# dcdcompile turns the sample text DCD into the binary DCD file, bootsmith
# writes it into a fresh nb0 image, bootinspect decodes and verifies the
# header; then one broken copy shows a problem report.
set -euo pipefail
dcdcompile="$DEMO_BIN/bootheader/dcdcompile"
bootinspect="$DEMO_BIN/bootheader/bootinspect"
bootsmith="$DEMO_BIN/bootheader/bootsmith"
cd "$DEMO_WORK"

echo "== bootinspect: text DCD -> binary DCD -> patched image -> inspection =="
cp "$DEMO_SAMPLES/sample-dcd.txt" board-dcd.txt
echo "\$ dcdcompile board-dcd.txt board.dcd"
"$dcdcompile" board-dcd.txt board.dcd
yes 'WinCE-nb0-image:' | tr -d '\n' | head -c 65536 >board.nb0 || true
echo "\$ bootsmith board.nb0 board.dcd   (creates the header)"
"$bootsmith" board.nb0 board.dcd >/dev/null
echo "\$ bootinspect board.nb0   (IVT, boot data and the first pairs shown)"
status=0
"$bootinspect" board.nb0 >inspect.out || status=$?
sed -n '/^IVT at/,/0x020E0798/p' inspect.out | sed 's/^/  /; s/^ *$//'
echo "  ..."
tail -n 1 inspect.out | sed 's/^/  /'
echo "  exit status: $status"
echo

echo "-- a copy whose boot data length is one byte short, and whose DCD version is 0x39 --"
cp board.nb0 broken.nb0
printf '\xff\xff\x00\x00' | dd of=broken.nb0 bs=1 seek=$((0x424)) conv=notrunc status=none
printf '\x39' | dd of=broken.nb0 bs=1 seek=$((0x433)) conv=notrunc status=none
status=0
"$bootinspect" broken.nb0 >inspect.out || status=$?
grep -E '^(problem|note):|found$' inspect.out | sed 's/^/  /'
echo "  exit status: $status"
echo
