#!/usr/bin/env bash
# gatewarden.exe for Windows CE, in the form the board gets it: the zip that
# scripts/package.sh makes (clang-14, lld-link, no runtime), unpacked, its
# program run on an emulated Cortex-A9 by a small PE loader over unicorn
# (scripts/ci/wince/pe_run.py; see there for each check): the headers and
# imports, relocation to a base other than the preferred one, the thirteen
# gate fields on the sample and on random CCM snapshots and nothing else,
# the map and release calls, the exit codes, a failed mapping, and the
# division helpers on the emulated core.
# Builds in build-pkg-wince/ (warnings as errors), the zip in dist/.
set -euo pipefail
cd "$(dirname "$0")/../.."
echo "== Windows CE: gatewarden.exe of the CE zip on an emulated Cortex-A9"
start=$(date +%s)
. scripts/lib/deps.sh
. scripts/lib/check.sh
export BOARD_TOOLS_WERROR=ON

# Debian's python3 (/usr/bin/python3) is the one these modules are for.
need_packages cmake make zip unzip clang-14 lld-14 llvm-14 python3 python3-unicorn python3-pefile

bash scripts/package.sh wince
version=$(sed -n 's/^project(imx6_board_tools VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
folder=imx6-board-tools-$version-wince-armv7
build=build-pkg-wince/gatetool/wince

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unzip -q "dist/$folder.zip" -d "$work"
exe=$work/$folder/gatewarden.exe

zip_holds_program_and_readme() {
  [[ $(zipinfo -1 "dist/$folder.zip") == "$folder/LICENSE"$'\n'"$folder/README.txt"$'\n'"$folder/gatewarden.exe" ]] || return 1
  grep -q "boardio.dll" "$work/$folder/README.txt" && grep -q "$version" "$work/$folder/README.txt"
}

# The link map names the helpers' addresses; it must belong to this very
# program.
zip_program_is_the_build() {
  cmp "$exe" "$build/gatewarden.exe"
}

emulated_runs() {
  /usr/bin/python3 scripts/ci/wince/pe_run.py "$exe" "$build/gatewarden.exe.map" samples/ccm-sample.bin 20
}

check "the CE zip: gatewarden.exe, README.txt and LICENSE" zip_holds_program_and_readme
check "the zip's gatewarden.exe is the one built beside its link map" zip_program_is_the_build
check "gatewarden.exe on the emulated Cortex-A9" emulated_runs
echo "gatewarden.exe: $(stat -c %s "$exe") bytes; stage took $(($(date +%s) - start)) s"
check_summary "Windows CE stage"
