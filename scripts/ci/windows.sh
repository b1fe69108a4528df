#!/usr/bin/env bash
# The tools in the form Windows hosts get them: bootsmith.exe and the PE form
# of gatewarden, cross-built with MinGW-w64 (x86_64, static, stripped) and
# run under a headless 64-bit wine.
#   bootsmith.exe   the end-to-end CLI tests of bootsmith (stdout bytes, exit
#                   status, image bytes, sparse images past 4 GiB) run against it
#   gatewarden.exe  its import table names boardio.dll ordinals 621 and 622 and
#                   no names; with the simulation boardio.dll it changes only
#                   the thirteen gate fields of a random register image
# Builds in build-win/ (Windows programs, wine prefix) and build-win-host/
# (the host test program that drives bootsmith.exe).
set -euo pipefail
cd "$(dirname "$0")/../.."
echo "== Windows hosts: bootsmith.exe and gatewarden.exe under wine64"
. scripts/lib/deps.sh
. scripts/lib/wine.sh
. scripts/lib/gate-effect.sh
. scripts/lib/check.sh

need_packages cmake g++ make libgtest-dev libgmock-dev
mingw_install

win=build-win
host=build-win-host
cmake -S . -B "$win" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake -DBOARD_TOOLS_TESTS=OFF >/dev/null
cmake --build "$win" -j"$(nproc)" --target bootsmith gatewarden boardio_dll_sim
cmake -S . -B "$host" >/dev/null
cmake --build "$host" -j"$(nproc)" --target bootsmith_e2e_tests

bootsmith_exe=$PWD/$win/bootheader/bootsmith.exe
gatewarden_exe=$PWD/$win/gatetool/gatewarden.exe
boardio_dll=$PWD/$win/boardio/boardio.dll

wine_start "$win/wineprefix"
work=$(mktemp -d)
trap 'wine_stop; rm -rf "$work"' EXIT
# gatewarden.exe as it is installed: boardio.dll beside it.
gate_dir=$work/gatewarden
mkdir "$gate_dir"
cp "$gatewarden_exe" "$boardio_dll" "$gate_dir/"


bootsmith_cli_tests() {
  BOOTSMITH_EXE=$bootsmith_exe BOOTSMITH_LAUNCHER=$WINE64 "$host/bootheader/bootsmith_e2e_tests"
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

check "bootsmith.exe: end-to-end CLI tests under wine64" bootsmith_cli_tests
check "gatewarden.exe: imports boardio.dll ordinals 621 and 622, no names" imports_by_ordinal_only
check "gatewarden.exe + boardio.dll: only the thirteen gate fields change, exit 0" gate_fields_of_random_image
check "gatewarden.exe + boardio.dll: an image it cannot map is left alone, exit 1" refuses_image_it_cannot_map

check_summary windows
