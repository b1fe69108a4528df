#!/usr/bin/env bash
# The tools in the form Windows hosts get them: the Windows zip that
# scripts/package.sh makes (MinGW-w64, x86_64, static, stripped), unpacked,
# its programs run under a headless 64-bit wine.
#   bootsmith.exe     the end-to-end CLI tests of bootsmith (stdout bytes, exit
#                     status, image bytes, sparse images past 4 GiB, dry runs,
#                     Latin, Cyrillic and CJK file names) run against it
#   bootinspect.exe, dcdcompile.exe, clocksummary.exe
#                     the same output as the host programs on the samples;
#                     clocksummary.exe refuses --live; each answers --version;
#                     dcdcompile.exe and bootinspect.exe with bootsmith.exe on
#                     Cyrillic and CJK file names
#   gatewarden.exe    its import table names boardio.dll ordinals 621 and 622 and
#                     no names; with the zip's simulation boardio.dll beside it,
#                     it changes only the thirteen gate fields of a random
#                     register image, and --help, --version and --dry-run
#                     change nothing
# The zip is made in dist/ (build in build-pkg-windows/, warnings as errors);
# the wine prefix lives in build-win/; build-win-host/ holds the host
# programs (the test program that drives bootsmith.exe, and the programs
# whose output the .exe forms must match).
set -euo pipefail
cd "$(dirname "$0")/../.."
echo "== Windows hosts: the programs of the Windows zip under wine64"
. scripts/lib/deps.sh
. scripts/lib/wine.sh
. scripts/lib/gate-effect.sh
. scripts/lib/check.sh
# The packages are built with warnings as errors here.
export BOARD_TOOLS_WERROR=ON

need_packages cmake g++ make libgtest-dev libgmock-dev unzip
mingw_install

bash scripts/package.sh windows
version=$(sed -n 's/^project(imx6_board_tools VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
folder=imx6-board-tools-$version-windows-x64

host=build-win-host
cmake -S . -B "$host" -DBOARD_TOOLS_WERROR=ON >/dev/null
cmake --build "$host" -j"$(nproc)" --target bootsmith_e2e_tests bootinspect dcdcompile clocksummary

wine_start build-win/wineprefix
work=$(mktemp -d)
trap 'wine_stop; rm -rf "$work"' EXIT
# The zip as a user unpacks it: gatewarden.exe finds boardio.dll beside it.
unzip -q "dist/$folder.zip" -d "$work/unpacked"
bin=$work/unpacked/$folder
bootsmith_exe=$bin/bootsmith.exe
gate_dir=$bin

# Runs PROGRAM.exe of the zip under wine with ARGS from the tree's root;
# standard output and error (line ends as on Linux) go to $work/out and
# $work/err; returns its exit status.
run_exe() {
  local program=$1 status=0
  shift
  "$WINE64" "$bin/$program.exe" "$@" >"$work/out.raw" 2>"$work/err.raw" || status=$?
  tr -d '\r' <"$work/out.raw" >"$work/out"
  tr -d '\r' <"$work/err.raw" >"$work/err"
  return "$status"
}

# Runs the host build of PROGRAM with ARGS; standard output to $work/expected.
run_host() {
  local program=$1
  shift
  "$host/$(program_folder "$program")/$program" "$@" >"$work/expected"
}

program_folder() {
  case $1 in
    bootsmith | bootinspect | dcdcompile) echo bootheader ;;
    clocksummary) echo clocksummary ;;
  esac
}

bootsmith_cli_tests() {
  BOOTSMITH_EXE=$bootsmith_exe BOOTSMITH_LAUNCHER=$WINE64 "$host/bootheader/tests/bootsmith_e2e_tests"
}

# The boardio.dll block of the import table, one "ordinal name" line per
# entry, e.g. "621 <none>".
boardio_imports() {
  local ordinal name
  x86_64-w64-mingw32-objdump -p "$1" | awk '
    /DLL Name:/       { inside = ($3 == "boardio.dll"); header = 1; next }
    inside && header  { header = 0; next }          # the "vma: Hint/Ord ..." line
    inside && NF == 0 { inside = 0; next }
    inside            { print $2, $3 }' |
    while read -r ordinal name; do echo "$((16#$ordinal)) $name"; done
}

imports_by_ordinal_only() {
  local exe=$gate_dir/gatewarden.exe imports
  imports=$(boardio_imports "$exe")
  printf '%s\n' "$imports"
  [[ $imports == $'621 <none>\n622 <none>' ]] || return 1
  if grep -qa -e boardioMap -e boardioRelease "$exe"; then
    echo "gatewarden.exe names a boardio operation"
    return 1
  fi
}

# Compares two register images word by word against what a gatewarden run
# does; prints every word that differs from it.
image_changed_as_gatewarden_does() {
  local before=$1 after=$2 offset=0 old new expected ok=0
  while read -r old new; do
    expected=$(gate_register_after "$offset" "$old")
    if ((new != expected)); then
      printf 'CCM+0x%03X: 0x%08X before, 0x%08X after, 0x%08X expected\n' \
        "$offset" "$old" "$new" "$expected"
      ok=1
    fi
    offset=$((offset + 4))
  done < <(paste <(od -An -v -tu4 -w4 "$before") <(od -An -v -tu4 -w4 "$after"))
  ((offset == 4096)) || { echo "image is $offset bytes, not 4096"; return 1; }
  return "$ok"
}

# Runs gatewarden.exe under wine on register image IMAGE with ARGS; stdout
# and stderr go to $work/out and $work/err; returns its exit status.
run_gatewarden() {
  local image=$1
  shift
  (cd "$gate_dir" && BOARDIO_SIM_FILE=$image "$WINE64" gatewarden.exe "$@" >"$work/out" 2>"$work/err")
}

gate_fields_of_random_image() {
  local status=0
  head -c 4096 /dev/urandom >"$work/ccm.bin"
  cp "$work/ccm.bin" "$work/before.bin"
  run_gatewarden "$work/ccm.bin" --ignored "two words" || status=$?
  ((status == 0)) || { echo "exit status $status"; cat "$work/err"; return 1; }
  [[ ! -s $work/out && ! -s $work/err ]] || { echo "gatewarden printed something"; cat "$work/out" "$work/err"; return 1; }
  image_changed_as_gatewarden_does "$work/before.bin" "$work/ccm.bin" || return 1
  # A second run leaves the image as the first left it.
  cp "$work/ccm.bin" "$work/first.bin"
  run_gatewarden "$work/ccm.bin" || { echo "second run failed"; return 1; }
  cmp "$work/first.bin" "$work/ccm.bin"
}

refuses_image_it_cannot_map() {
  local status=0
  head -c 4095 /dev/urandom >"$work/short.bin"
  cp "$work/short.bin" "$work/short-before.bin"
  run_gatewarden "$work/short.bin" || status=$?
  cat "$work/err"
  ((status == 1)) || { echo "exit status $status, expected 1"; return 1; }
  grep -q 'boardio.dll (ordinal 621) returned no mapping' "$work/err" || return 1
  cmp "$work/short-before.bin" "$work/short.bin"
}

every_exe_answers_version() {
  local program
  for program in bootsmith bootinspect dcdcompile clocksummary gatewarden; do
    run_exe "$program" --version || { echo "$program.exe --version failed"; return 1; }
    # The first line names the program and ends with the version.
    [[ $(head -n1 "$work/out") == "$program"*" $version" ]] || { cat "$work/out"; return 1; }
  done
}

clocksummary_reads_files_as_on_linux() {
  local format
  for format in tree tsv json dot; do
    run_exe clocksummary --format=$format samples/ccm-sample.bin || { cat "$work/err"; return 1; }
    run_host clocksummary --format=$format samples/ccm-sample.bin
    cmp "$work/expected" "$work/out" || { echo "--format=$format differs"; return 1; }
  done
  printf 'CBCMR 0x00820324\r\nCCGR1 0xFFFFFFFF\r\n' >"$work/what-if.txt"
  run_exe clocksummary --format=tsv "$work/what-if.txt" || { cat "$work/err"; return 1; }
  run_host clocksummary --format=tsv "$work/what-if.txt"
  cmp "$work/expected" "$work/out"
}

clocksummary_refuses_live() {
  local status=0
  run_exe clocksummary --live || status=$?
  cat "$work/err"
  ((status == 2)) || { echo "exit status $status, expected 2"; return 1; }
  [[ ! -s $work/out && $(wc -l <"$work/err") -eq 1 ]] && grep -q -- '--live' "$work/err"
}

dcdcompile_as_on_linux() {
  run_exe dcdcompile samples/sample-dcd.txt "$work/board.dcd" || { cat "$work/err"; return 1; }
  cmp samples/sample.dcd "$work/board.dcd" || return 1
  # Again, over the file it wrote: the new file replaces it.
  printf 'DATA 4 0x020C4068 0x00C0300F\n' >"$work/one.txt"
  run_exe dcdcompile "$work/one.txt" "$work/board.dcd" || { cat "$work/err"; return 1; }
  [[ $(stat -c %s "$work/board.dcd") -eq 8 ]] || { echo "board.dcd was not replaced"; return 1; }
  run_exe dcdcompile --decompile samples/sample.dcd || return 1
  run_host dcdcompile --decompile samples/sample.dcd
  cmp "$work/expected" "$work/out"
}

bootinspect_as_on_linux() {
  local status=0
  head -c 65536 /dev/zero >"$work/board.nb0"
  run_exe bootsmith "$work/board.nb0" samples/sample.dcd || { cat "$work/out"; return 1; }
  run_exe bootinspect "$work/board.nb0" || status=$?
  ((status == 0)) || { echo "exit status $status"; cat "$work/out" "$work/err"; return 1; }
  run_host bootinspect "$work/board.nb0"
  cmp "$work/expected" "$work/out" || return 1
  run_exe bootinspect --json "$work/board.nb0" || return 1
  run_host bootinspect --json "$work/board.nb0"
  cmp "$work/expected" "$work/out"
}

# --help, --version and --dry-run map nothing for writing; the dry run's
# table has the thirteen steps.
options_leave_the_image_alone() {
  local option
  head -c 4096 /dev/urandom >"$work/ccm.bin"
  cp "$work/ccm.bin" "$work/before.bin"
  for option in --help --version --dry-run; do
    run_gatewarden "$work/ccm.bin" "$option" || { echo "$option: exit status $?"; cat "$work/err"; return 1; }
    cmp "$work/before.bin" "$work/ccm.bin" || { echo "$option changed the image"; return 1; }
    [[ -s $work/out ]] || { echo "$option printed nothing"; return 1; }
  done
  [[ $(grep -c ' -> ' "$work/out") == 13 ]] || { echo "the dry run shows no thirteen steps:"; cat "$work/out"; return 1; }
}

# dcdcompile.exe, bootsmith.exe and bootinspect.exe on Cyrillic and CJK file
# names: the arguments arrive as UTF-16 and the paths come out as UTF-8.
host_tools_take_unicode_paths() {
  local dir=$work/unicode image=образ.nb0 dcd=設定.dcd
  mkdir -p "$dir"
  head -c 65536 /dev/zero >"$dir/$image"
  cp samples/sample-dcd.txt "$dir/текст.txt"
  (
    cd "$dir" &&
      "$WINE64" "$bin/dcdcompile.exe" текст.txt "$dcd" >out.txt &&
      grep -q "^$dcd: 16 address/value pairs, 128 bytes" out.txt &&
      "$WINE64" "$bin/bootsmith.exe" "$image" "$dcd" >out.txt &&
      [[ $(cat out.txt) == "IVT does not exist: create new one!" ]] &&
      "$WINE64" "$bin/bootinspect.exe" "$image" >out.txt &&
      grep -q "^Image $image: 65536 bytes" out.txt
  ) || { cat "$dir/out.txt"; return 1; }
}

check "bootsmith.exe: end-to-end CLI tests under wine64" bootsmith_cli_tests
check "every .exe of the zip answers --version" every_exe_answers_version
check "clocksummary.exe: snapshot and settings files give the Linux output" clocksummary_reads_files_as_on_linux
check "clocksummary.exe: --live refused in one line, exit 2" clocksummary_refuses_live
check "dcdcompile.exe: the sample's bytes, an existing output replaced, --decompile as on Linux" dcdcompile_as_on_linux
check "bootinspect.exe: a header made by bootsmith.exe, text and JSON as on Linux" bootinspect_as_on_linux
check "dcdcompile.exe, bootsmith.exe, bootinspect.exe: Cyrillic and CJK paths" host_tools_take_unicode_paths
check "gatewarden.exe: --help, --version, --dry-run leave the register image alone" options_leave_the_image_alone
check "gatewarden.exe: imports boardio.dll ordinals 621 and 622, no names" imports_by_ordinal_only
check "gatewarden.exe + boardio.dll: only the thirteen gate fields change, exit 0" gate_fields_of_random_image
check "gatewarden.exe + boardio.dll: an image it cannot map is left alone, exit 1" refuses_image_it_cannot_map

check_summary windows
