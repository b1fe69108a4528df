#!/usr/bin/env bash
# dcdcompile against U-Boot's mkimage (Debian's u-boot-tools), an independent
# reader of the same image configuration files. For each fixture in
# bootheader/tests/uboot/ (written here in U-Boot's style): the preprocessor
# runs over it as U-Boot's build does, mkimage -T imximage makes a .imx
# from the result, and the address/value pairs of the .imx's DCD (decoded
# here from the bytes, not by our tools) must equal dcdcompile's for the same
# fixture, read raw and with --cpp (with --hex where the fixture has numbers
# without 0x, which mkimage reads as hex). bootinspect must call every .imx
# clean, and clocksummary must show the same clocks from the .imx as from the
# fixture. Fixtures with SET_BIT, CLR_BIT and the checks compare the whole
# DCD block (dcdcompile --block) with mkimage's, byte for byte, and back
# through --decompile; fixtures for NOR, OneNAND, an SPL (no DCD) and a
# plugin check bootinspect's verdict on mkimage's image. Builds in build/, as
# scripts/test.sh does; takes well under a minute after the build.
set -euo pipefail
cd "$(dirname "$0")/../.."
echo "== U-Boot: dcdcompile's pairs against mkimage -T imximage"
start=$(date +%s)
. scripts/lib/deps.sh
. scripts/lib/check.sh

need_packages cmake g++ make cpp u-boot-tools

build=build
cmake -S . -B "$build" -DBOARD_TOOLS_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target dcdcompile bootinspect clocksummary >/dev/null
dcdcompile=$PWD/$build/bootheader/dcdcompile
bootinspect=$PWD/$build/bootheader/bootinspect
clocksummary=$(find "$PWD/$build" -type f -name clocksummary -perm -u+x -not -path '*/CMakeFiles/*' | head -n 1)

fixtures=$PWD/bootheader/tests/uboot
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c 4096 /dev/zero >"$work/payload"

# The preprocessor options and dcdcompile's reading options of each fixture;
# where the tools spell an option otherwise than cpp (--include for
# -include), their own.
declare -A cpp_options=([include]="-I $fixtures/include -D DDR_64BIT"
                        [config]="-include $fixtures/include/autoconf.h")
declare -A tool_cpp_options=([config]="--include $fixtures/include/autoconf.h")
declare -A read_options=([bare]="--hex")
# Fixtures with commands besides 32-bit writes: their whole DCD block is
# compared (dcdcompile --block). Fixtures with no DCD (an SPL, a plugin):
# only bootinspect's verdict on mkimage's image.
declare -A block_fixtures=([commands]=1)
declare -A image_only=([spl]=1 [plugin]=1)

# "ADDRESS VALUE" lines, lower-case hex without 0x, of a binary DCD file.
binary_pairs() {
  od -An -v -tx1 "$1" | tr -s ' \n' '  ' | sed 's/^ //' |
    awk '{ for (i = 1; i + 7 <= NF; i += 8) print $i $(i+1) $(i+2) $(i+3), $(i+4) $(i+5) $(i+6) $(i+7) }'
}

# The same lines from the DCD block of a .imx: the IVT at file offset 0, its
# dcd word at +12 and self at +20 (little-endian); the DCD block's length at
# +1 (big-endian); then write-data commands (tag 0xCC, parameter 0x04) of
# big-endian pairs. Any other command fails the fixture.
imx_pairs() {
  od -An -v -tx1 -N 4096 "$1" | tr -s ' \n' '  ' | sed 's/^ //' | awk '
    function hex(text,   n, i) {
      n = 0
      for (i = 1; i <= length(text); i++) n = n * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
      return n
    }
    function le32(at) { return hex(b[at+3] b[at+2] b[at+1] b[at]) }
    function be16(at) { return hex(b[at] b[at+1]) }
    { for (i = 1; i <= NF; i++) b[i-1] = $i }
    END {
      if (b[0] != "d1") { print "no IVT at file offset 0" > "/dev/stderr"; exit 1 }
      dcd = le32(12) - le32(20)
      if (b[dcd] != "d2") { print "no DCD tag at " dcd > "/dev/stderr"; exit 1 }
      end = dcd + be16(dcd + 1)
      for (at = dcd + 4; at < end; at += len) {
        len = be16(at + 1)
        if (b[at] != "cc" || b[at+3] != "04" || len < 4) { print "not a 32-bit write-data command at " at > "/dev/stderr"; exit 1 }
        for (p = at + 4; p + 8 <= at + len; p += 8)
          print b[p] b[p+1] b[p+2] b[p+3], b[p+4] b[p+5] b[p+6] b[p+7]
      }
    }'
}

# The DCD block of a .imx, byte for byte: the IVT at file offset 0, its dcd
# word at +12 and self at +20 (little-endian), the block's length at +1
# (big-endian).
le32() { od -An -tu4 --endian=little -j "$2" -N4 "$1" | tr -d ' '; }
byte() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }
imx_block() {
  local dcd length
  dcd=$(($(le32 "$1" 12) - $(le32 "$1" 20)))
  length=$(($(byte "$1" $((dcd + 1))) * 256 + $(byte "$1" $((dcd + 2)))))
  dd if="$1" bs=1 skip="$dcd" count="$length" status=none
}

same_bytes() { # EXPECTED ACTUAL
  [[ -s $1 ]] && cmp "$1" "$2"
}

# COMMAND... with its output kept for a failure only.
quiet() {
  local output
  output=$("$@" 2>&1) && return 0
  printf '%s\n' "$output" >&2
  return 1
}

same_pairs() { # EXPECTED ACTUAL
  [[ -s $1 ]] && diff -u "$1" "$2"
}

for cfg in "$fixtures"/*.cfg; do
  name=$(basename "$cfg" .cfg)
  read -r -a cpp_args <<<"${cpp_options[$name]:-}"
  read -r -a tool_args <<<"${tool_cpp_options[$name]:-${cpp_options[$name]:-}}"
  read -r -a read_args <<<"${read_options[$name]:-}"
  # As U-Boot's build: the preprocessor, then mkimage over its output (from
  # the fixtures' folder, where a PLUGIN's file is named from).
  cpp -x c -nostdinc "${cpp_args[@]}" "$cfg" >"$work/$name.i"
  check "$name: mkimage -T imximage makes a .imx of it" \
    quiet bash -c 'cd "$1" && mkimage -T imximage -n "$2" -e 0x10000000 -d "$3" "$4"' _ \
    "$fixtures" "$work/$name.i" "$work/payload" "$work/$name.imx"
  check "$name: bootinspect calls mkimage's .imx clean" quiet "$bootinspect" "$work/$name.imx"
  [[ -n ${image_only[$name]:-} ]] && continue

  if [[ -n ${block_fixtures[$name]:-} ]]; then
    imx_block "$work/$name.imx" >"$work/$name.mkimage.block"
    check "$name: dcdcompile --block gives mkimage's DCD block, byte for byte" \
      quiet "$dcdcompile" --block "$cfg" "$work/$name.block"
    check "$name: the same bytes as mkimage's block" same_bytes "$work/$name.mkimage.block" "$work/$name.block"
    "$dcdcompile" --decompile "$work/$name.mkimage.block" >"$work/$name.decompiled.txt" 2>/dev/null || true
    check "$name: mkimage's block decompiles and compiles back to the same bytes" \
      quiet "$dcdcompile" --block "$work/$name.decompiled.txt" "$work/$name.again.block"
    check "$name: the same bytes after the round trip" same_bytes "$work/$name.mkimage.block" "$work/$name.again.block"
  else
    imx_pairs "$work/$name.imx" >"$work/$name.mkimage" || true
    if [[ -z ${cpp_options[$name]:-} ]]; then
      check "$name: dcdcompile ${read_args[*]} reads the fixture as mkimage reads it" \
        quiet "$dcdcompile" "${read_args[@]}" "$cfg" "$work/$name.raw.dcd"
      binary_pairs "$work/$name.raw.dcd" >"$work/$name.raw" 2>/dev/null || true
      check "$name: the same pairs in the same order as mkimage's" same_pairs "$work/$name.mkimage" "$work/$name.raw"
    fi
    check "$name: dcdcompile --cpp ${tool_args[*]:-} ${read_args[*]:-} reads the fixture" \
      quiet "$dcdcompile" --cpp "${tool_args[@]}" "${read_args[@]}" "$cfg" "$work/$name.cpp.dcd"
    binary_pairs "$work/$name.cpp.dcd" >"$work/$name.cpp" 2>/dev/null || true
    check "$name: with --cpp, the same pairs as mkimage's" same_pairs "$work/$name.mkimage" "$work/$name.cpp"
  fi

  "$clocksummary" --format=tsv "$work/$name.imx" >"$work/$name.imx.tsv" 2>/dev/null || true
  "$clocksummary" --format=tsv --cpp "${tool_args[@]}" "${read_args[@]}" "$cfg" >"$work/$name.cfg.tsv" 2>/dev/null || true
  check "$name: clocksummary shows the same clocks from the .imx as from the fixture" \
    same_pairs "$work/$name.cfg.tsv" "$work/$name.imx.tsv"
done

# A number without 0x is read as hex by mkimage: dcdcompile without --hex
# must say so rather than differ silently.
notes_bare_numbers() {
  "$dcdcompile" "$fixtures/bare.cfg" "$work/bare.decimal.dcd" 2>&1 >/dev/null |
    grep -q "note: 3 numbers without 0x in DATA lines read as decimal"
}
check "bare: without --hex, a note counts the numbers mkimage reads otherwise" notes_bare_numbers

echo "U-Boot stage: $(($(date +%s) - start)) s"
check_summary "U-Boot"
