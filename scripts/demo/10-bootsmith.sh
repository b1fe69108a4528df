#!/usr/bin/env bash
# bootsmith on a freshly made 64 KiB nb0 image: create a boot header from
# samples/sample.dcd, then patch its DCD block with a shorter DCD.
set -euo pipefail
. scripts/lib/demo.sh
bootsmith="$DEMO_BIN/bootheader/bootsmith"
image="$DEMO_WORK/demo.nb0"
sample_dcd="$DEMO_SAMPLES/sample.dcd"
short_dcd="$DEMO_WORK/short.dcd"

# Runs bootsmith once; shows its output with \r and \n spelled out, and its
# exit status.
run_bootsmith() {
  local dcd=$1 output status=0
  demo_show "$bootsmith" "$image" "$dcd"
  "$bootsmith" "$image" "$dcd" >"$DEMO_WORK/bootsmith.out" || status=$?
  output=$(cat "$DEMO_WORK/bootsmith.out"; echo .)
  output=${output%.}
  output=${output//$'\r'/\\r}
  output=${output//$'\n'/\\n}
  echo "  output: \"$output\"   exit status: $status"
  echo
}

echo "== bootsmith: boot header of a fresh 64 KiB nb0 image =="
echo "# 64 KiB of recognisable image code, with no IVT tag (0xD1) anywhere:"
demo_sh "yes WinCE-nb0-image: | tr -d '\\n' | head -c 65536 >$image"
echo "# the first four register writes of the sample DCD:"
demo_sh "head -c 32 $sample_dcd >$short_dcd"
echo "sample DCD: $(wc -c <"$sample_dcd") bytes, $(($(wc -c <"$sample_dcd") / 8)) register writes (samples/sample-dcd.txt)"
echo "image start before:"
demo_run xxd -l 0x20 "$image" | sed 's/^\([^$]\)/  \1/'
echo

run_bootsmith "$sample_dcd"
echo "partition entry at 0x1BE, boot signature 55 AA at 0x1FE; zero lines shown as *:"
demo_run xxd -a -s 0x1b0 -l 0x50 "$image" | sed 's/^\([^$]\)/  \1/'
echo "IVT at 0x400, boot data at 0x420 (length 0x00010000), DCD block at 0x430, payload from 0x438:"
demo_run xxd -s 0x400 -l $((0x38 + $(wc -c <"$sample_dcd"))) "$image" | sed 's/^\([^$]\)/  \1/'
echo "the image's own bytes go on right behind the payload, up to and past 0x1000:"
demo_run xxd -s $((0x438 + $(wc -c <"$sample_dcd"))) -l 0x10 "$image" | sed 's/^\([^$]\)/  \1/'
demo_run xxd -s 0xff0 -l 0x20 "$image" | sed 's/^\([^$]\)/  \1/'
echo

echo "-- patch: the header is there now, so a second run replaces its DCD block --"
run_bootsmith "$short_dcd"
echo "DCD block with 32 payload bytes, the rest of the room cleared up to 0xFF7, 0xFF8-0xFFF untouched:"
demo_run xxd -a -s 0x400 -l 0xc10 "$image" | sed 's/^\([^$]\)/  \1/'
echo
echo "-- refusal: a DCD of 3009 bytes does not fit the room of 3008; the image stays as it is --"
big_dcd="$DEMO_WORK/big.dcd"
demo_sh "head -c 3009 /dev/zero >$big_dcd"
before=$(sha256sum <"$image")
run_bootsmith "$big_dcd"
[[ $(sha256sum <"$image") == "$before" ]] && echo "  image unchanged" || echo "  IMAGE CHANGED"
echo
