#!/usr/bin/env bash
# The manuals' message tables (docs/*.md) against the programs' own output:
# each case below makes a program give one message, turns the names it used
# back into the manuals' placeholders (FILE, TEXT, OUT, <path>, <n>, ...), and
# the result must stand in a manual as a table cell (in backquotes), with the
# exit status the case expects. Usage errors end with "(see PROGRAM --help)",
# which the README says once in "Command lines"; it is left out here.
#
#   scripts/ci/readme-messages.sh [BUILD_DIR]    (default build/, built when missing)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
. scripts/lib/check.sh
build=${1:-build}
for program in bootheader/bootsmith bootheader/bootinspect bootheader/dcdcompile clocksummary/clocksummary; do
  [[ -x $build/$program ]] || cmake --build "$build" -j"$(nproc)" --target "${program##*/}" >/dev/null
done
bin=$(realpath "$build")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
head -c 65536 /dev/zero >image.nb0
head -c 4 /dev/zero >tiny.nb0
cp "$root/samples/sample.dcd" in.dcd
head -c 3017 /dev/zero >huge.dcd
head -c 4097 /dev/zero >long.dcd
head -c $((1048576 + 1)) /dev/zero | tr '\0' '#' >huge.txt
printf 'D\0A\0T\0A\0 \0004\0 \0' >utf16.txt
# An SPL's header: an IVT at 0x400 (tag D1, length 0x0020, version 0x40)
# whose dcd word is 0.
head -c 65536 /dev/zero >spl.nb0
printf '\xd1\x00\x20\x40\x00\x10\x00\x10' | dd of=spl.nb0 bs=1 seek=1024 conv=notrunc status=none
head -c 16 /dev/zero >small.dcd
# A signed image: a created header whose csf word (0x418) points at a CSF
# header (tag 0xD4) at file offset 0x8000.
cp image.nb0 signed.nb0
"$bin/bootheader/bootsmith" signed.nb0 in.dcd >/dev/null
printf '\000\200\000\020' | dd of=signed.nb0 bs=1 seek=$((0x418)) conv=notrunc 2>/dev/null
printf '\324\000\040\103' | dd of=signed.nb0 bs=1 seek=$((0x8000)) conv=notrunc 2>/dev/null
mkdir folder
mkdir -p uboot-no-arch/include
mkfifo fifo
python3 -c 'import socket; socket.socket(socket.AF_UNIX).bind("sock")'

# message CASE_NAME STATUS 'PLACEHOLDER=NAME ...' PROGRAM ARGS...
# Runs the program; its message (standard error, or bootsmith's standard
# output with \r\n spelled out and its IVT line taken off) with each NAME put
# back as its PLACEHOLDER must be a cell of a manual, and its exit status
# STATUS.
message() {
  local name=$1 status=$2 names=$3 out got=0 pair
  shift 3
  if [[ $1 == bootsmith ]]; then
    out=$("$bin/bootheader/$1" "${@:2}" 2>&1; status=$?; echo .; exit $status) || got=$?
    out=${out%.}
    out=${out//$'\r'/\\r}
    out=${out//$'\n'/\\n}
    out=${out#DCD larger than maximum of 1768bytes!!!\\r\\n}
    out=${out#IVT does not exist: create new one!}
    out=${out#IVT already exist: patch!}
  else
    local folder=bootheader
    [[ $1 == clocksummary ]] && folder=clocksummary
    out=$("$bin/$folder/$1" "${@:2}" 2>&1 >/dev/null) || got=$?
    out=${out% (see $1 --help)}
  fi
  for pair in $names; do out=${out//${pair#*=}/${pair%%=*}}; done
  check "$name" readme_has "$out" "$status" "$got"
}
readme_has() { # TEXT STATUS GOT
  if ! grep -qF -- "\`$1\`" "$root/README.md" "$root"/docs/*.md; then
    echo "  no manual has \`$1\`"
    return 1
  fi
  if [[ $2 != "$3" ]]; then
    echo "  exit status $3, not $2"
    return 1
  fi
}

message "bootsmith: missing image" 1 '<path>=missing.nb0' bootsmith missing.nb0 in.dcd
message "bootsmith: image too small" 1 '' bootsmith tiny.nb0 in.dcd
message "bootsmith: a socket refused by its kind" 1 '<path>=sock' bootsmith sock in.dcd
message "bootsmith: DCD too big for a new header" 1 '<n>=3017' bootsmith image.nb0 huge.dcd
message "bootsmith: an IVT without DCD" 1 '' bootsmith spl.nb0 in.dcd
message "bootsmith: a signed image refused" 1 '<o>=32768' bootsmith signed.nb0 small.dcd
message "dcdcompile: a device" 2 'FILE=/dev/zero' dcdcompile /dev/zero out.dcd
message "dcdcompile: a folder" 2 'FILE=folder' dcdcompile folder out.dcd
message "dcdcompile: text over 1 MiB" 2 'TEXT=huge.txt' dcdcompile huge.txt out.dcd
message "dcdcompile: --decompile of over 4096 bytes" 2 'DCD=long.dcd' dcdcompile --decompile long.dcd
message "dcdcompile: OUT a device" 2 'OUT=/dev/null' dcdcompile "$root/samples/sample-dcd.txt" /dev/null
message "dcdcompile: UTF-16 without a mark" 1 'TEXT=utf16.txt OUT=out.dcd' dcdcompile utf16.txt out.dcd
message "dcdcompile: -I without --cpp" 2 '' dcdcompile -I folder in.txt out.dcd
message "dcdcompile: --uboot a folder that is no U-Boot tree" 2 'DIR=folder' dcdcompile --uboot folder in.txt out.dcd
message "dcdcompile: --uboot a tree without the 6Quad's headers" 2 'DIR=uboot-no-arch' dcdcompile --uboot uboot-no-arch in.txt out.dcd
message "clocksummary: --uboot a file" 2 'DIR=in.dcd' clocksummary --uboot in.dcd in.txt
message "bootinspect: a FIFO" 2 'IMAGE=fifo' bootinspect fifo
message "bootinspect: --device-offset past NOR's IVT place" 2 '"N"="4097"' bootinspect --device-offset 4097 image.nb0
message "clocksummary: a device" 1 'FILE=/dev/zero' clocksummary /dev/zero
message "clocksummary: over 1 MiB" 1 'FILE=huge.txt' clocksummary huge.txt
message "clocksummary: UTF-16 without a mark" 1 'FILE=utf16.txt' clocksummary utf16.txt
message "clocksummary: unknown form" 2 '' clocksummary --form=xml in.dcd
printf '#include <board.h>\nDATA 4 0x020C4024 0x00490B00\n' >board.cfg
message "clocksummary: --update of a file with directives, without --cpp" 2 'DCDTEXT=board.cfg' \
  clocksummary --format=dcd --update board.cfg --plan USDHC3_CLK=99MHz
message "clocksummary: --update of UTF-16" 2 'DCDTEXT=utf16.txt' \
  clocksummary --format=dcd --update utf16.txt --plan USDHC3_CLK=99MHz
message "clocksummary: --update of a binary DCD" 2 'DCDTEXT=in.dcd' \
  clocksummary --format=dcd --update in.dcd --plan USDHC3_CLK=99MHz "$root/samples/ccm-sample.bin"

# A lost standard output (a full disk) is trouble, 2, in every form: never
# 1, which --diff gives to "the sources differ".
lost_output() { # NAME STATUS PROGRAM ARGS...
  local name=$1 status=$2 folder=bootheader got=0 err
  shift 2
  [[ $1 == clocksummary ]] && folder=clocksummary
  err=$("$bin/$folder/$1" "${@:2}" 2>&1 >/dev/full) || got=$?
  check "$name" readme_has "${err##*$'\n'}" "$status" "$got"
}
lost_output "clocksummary: a summary to a full disk" 2 clocksummary in.dcd
lost_output "clocksummary: --diff to a full disk" 2 clocksummary --diff in.dcd "$root/samples/ccm-sample.bin"
lost_output "bootinspect: a report to a full disk" 2 bootinspect image.nb0
check_summary "manual messages"
