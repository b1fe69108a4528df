#!/usr/bin/env bash
# Makes the packages of the tools in dist/, from the tree as it is:
#   imx6-board-tools_VERSION_amd64.deb         host programs, man pages, docs, samples, clock-explorer.html
#   imx6-board-tools_VERSION_armhf.deb         the board's gatewarden and clocksummary, static
#   imx6-board-tools-VERSION-windows-x64.zip   the .exe programs, boardio.dll (simulation), README.txt, LICENSE, docs/*.md,
#                                              clock-explorer.html
#   imx6-board-tools-VERSION-wince-armv7.zip   the board's gatewarden.exe for Windows CE (ARMv7), README.txt, LICENSE
#   SHA256SUMS                                 over the four
#
#   scripts/package.sh                    all four and SHA256SUMS
#   scripts/package.sh amd64|armhf|windows|wince...   only those (SHA256SUMS over
#                                         the packages of this version in dist/)
#   --no-lintian                          skip lintian (for a second packaging
#                                         whose bytes are compared with a checked one)
#
# BOARD_TOOLS_WERROR=ON (as CI sets it) makes compiler warnings errors.
#
# Reproducible: the same commit gives the same bytes. Every date inside is
# SOURCE_DATE_EPOCH (the last commit's time unless it is set), compiler paths
# are mapped to ".", the PE files carry no link time, the zip has fixed
# times, order and modes. Builds in build-pkg-amd64/, build-pkg-armhf/,
# build-pkg-windows/ and build-pkg-wince/ (kept, so a second run only repackages); lintian checks
# each .deb and fails the run on an error. Prints each package's size and
# the time it took.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
. scripts/lib/wine.sh

run_lintian=yes
kinds=()
for argument in "$@"; do
  case $argument in
    amd64 | armhf | windows | wince) kinds+=("$argument") ;;
    --no-lintian) run_lintian=no ;;
    *) echo "package.sh: unknown package \"$argument\" (amd64, armhf, windows or wince; or --no-lintian)" >&2; exit 2 ;;
  esac
done
((${#kinds[@]} > 0)) || kinds=(amd64 armhf windows wince)

# emscripten: the clock explorer page, in the amd64 package and the zip.
need_packages cmake g++ make dpkg-dev lintian help2man zip emscripten libssl-dev
for kind in "${kinds[@]}"; do
  case $kind in
    armhf) need_packages g++-arm-linux-gnueabihf ;;
    windows) mingw_install ;;
    wince) need_packages clang-14 lld-14 llvm-14 ;;
  esac
done

if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null) || {
    echo "package.sh: not a git checkout: set SOURCE_DATE_EPOCH to the commit's time" >&2
    exit 2
  }
fi
export SOURCE_DATE_EPOCH TZ=UTC LC_ALL=C
umask 022

src=$PWD
dist=$src/dist
name=imx6-board-tools
version=$(sed -n 's/^project(imx6_board_tools VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || { echo "package.sh: no version in CMakeLists.txt's project()" >&2; exit 2; }
mkdir -p "$dist"

# Source paths in the programs (assertions, debug info) become relative.
prefix_map="-ffile-prefix-map=$src=."
jobs=$(nproc)

configure() { # BUILD_DIR CMAKE_ARGS...
  local build=$1
  shift
  cmake --no-warn-unused-cli -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DBOARD_TOOLS_TESTS=OFF \
    "-DBOARD_TOOLS_WERROR=${BOARD_TOOLS_WERROR:-OFF}" "$@" >/dev/null
}

# Builds quietly: compiler messages (on standard error) still show.
build_quietly() { # BUILD_DIR [--target TARGET...]
  cmake --build "$1" -j"$jobs" "${@:2}" >/dev/null
}

# lintian's findings are printed; an error fails the run.
lintian_clean() { # DEB
  local out status=0
  out=$(lintian --fail-on error "$1" 2>&1) || status=$?
  grep -v 'running with root privileges' <<<"$out" || true
  ((status == 0)) || { echo "package.sh: lintian reports errors in $1 (status $status)" >&2; return 1; }
}

# Runs CPack in BUILD_DIR and moves the .deb into dist/.
make_deb() { # BUILD_DIR DEB_NAME
  local build=$1 deb=$2
  rm -rf "$build/cpack" "$dist/$deb"
  (cd "$build" && cpack -G DEB >/dev/null)
  mv "$build/cpack/$deb" "$dist/$deb"
  [[ $run_lintian == no ]] || lintian_clean "$dist/$deb"
}

# The host build: the amd64 package, and the man pages every package uses.
host_build() {
  local cppflags cxxflags ldflags
  cppflags=$(dpkg-buildflags --get CPPFLAGS)
  cxxflags=$(dpkg-buildflags --get CXXFLAGS)
  ldflags=$(dpkg-buildflags --get LDFLAGS)
  configure build-pkg-amd64 \
    "-DCMAKE_CXX_FLAGS=$cppflags $cxxflags $prefix_map" "-DCMAKE_C_FLAGS=$cppflags $prefix_map" \
    "-DCMAKE_EXE_LINKER_FLAGS=$ldflags"
}

# The clock explorer page of the host build (Emscripten builds it there).
explorer_page() {
  local page=build-pkg-amd64/explorer/clock-explorer.html
  build_quietly build-pkg-amd64 --target clock-explorer
  [[ -s $page ]] || { echo "package.sh: $page was not built (emcmake not found?)" >&2; return 1; }
  echo "$page"
}

package_amd64() {
  host_build
  build_quietly build-pkg-amd64
  explorer_page >/dev/null
  make_deb build-pkg-amd64 "${name}_${version}_amd64.deb"
}

package_armhf() {
  # Man pages come from the host build: a cross build cannot run its programs.
  host_build
  build_quietly build-pkg-amd64 --target gatewarden_man_page clocksummary_man_page
  # Only what the board component installs is built (CPack builds nothing
  # more when installing needs no "all" first).
  configure build-pkg-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake \
    "-DCMAKE_CXX_FLAGS=$prefix_map" "-DCMAKE_C_FLAGS=$prefix_map" -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    -DBOARD_TOOLS_DEB_COMPONENT=board "-DBOARD_TOOLS_HOST_MAN_DIR=$src/build-pkg-amd64/man"
  build_quietly build-pkg-armhf --target gatewarden clocksummary changelog_gz
  make_deb build-pkg-armhf "${name}_${version}_armhf.deb"
}

package_windows() {
  local build=build-pkg-windows folder="$name-$version-windows-x64" zip="$name-$version-windows-x64.zip"
  local stage=$build/zip page
  # The page is the same for every host: the host build's.
  host_build
  page=$(explorer_page)
  configure "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake \
    "-DCMAKE_CXX_FLAGS=$prefix_map" "-DCMAKE_C_FLAGS=$prefix_map"
  build_quietly "$build"
  rm -rf "$stage" "$dist/$zip"
  cmake --install "$build" --prefix "$src/$stage/install" --component host >/dev/null
  mkdir -p "$stage/$folder"
  cp "$stage"/install/bin/*.exe "$stage"/install/bin/*.dll "$page" "$stage/$folder/"
  # The README, the manuals it links to (docs/, at the same relative place)
  # and the licence as text files with Windows line ends.
  mkdir -p "$stage/$folder/docs"
  sed 's/$/\r/' README.md >"$stage/$folder/README.txt"
  for manual in docs/*.md; do sed 's/$/\r/' "$manual" >"$stage/$folder/$manual"; done
  sed 's/$/\r/' LICENSE >"$stage/$folder/LICENSE"
  chmod 0755 "$stage/$folder" "$stage/$folder/docs" "$stage/$folder"/*.exe "$stage/$folder"/*.dll
  chmod 0644 "$stage/$folder/README.txt" "$stage/$folder/LICENSE" "$stage/$folder"/docs/*.md "$stage/$folder/clock-explorer.html"
  find "$stage/$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  # Fixed order, no extra fields (uid, gid, times beyond the DOS time).
  (cd "$stage" && find "$folder" -type f | sort | zip -X -D -q -9 "$dist/$zip" -@)
}

# gatewarden.exe for Windows CE on the board (clang, lld-link, no runtime)
# with its README. The program carries no link time (/Brepro).
package_wince() {
  local build=build-pkg-wince folder="$name-$version-wince-armv7" zip="$name-$version-wince-armv7.zip"
  local stage=$build/zip
  configure "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-wince-armv7.cmake \
    "-DCMAKE_CXX_FLAGS=$prefix_map" "-DCMAKE_C_FLAGS=$prefix_map"
  build_quietly "$build" --target gatewarden
  rm -rf "$stage" "$dist/$zip"
  mkdir -p "$stage/$folder"
  cp "$build/gatetool/wince/gatewarden.exe" "$stage/$folder/"
  # Windows line ends, the version filled in.
  sed -e "s/@VERSION@/$version/g" -e 's/$/\r/' packaging/README-wince.txt >"$stage/$folder/README.txt"
  sed 's/$/\r/' LICENSE >"$stage/$folder/LICENSE"
  chmod 0755 "$stage/$folder" "$stage/$folder/gatewarden.exe"
  chmod 0644 "$stage/$folder/README.txt" "$stage/$folder/LICENSE"
  find "$stage/$folder" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
  (cd "$stage" && find "$folder" -type f | sort | zip -X -D -q -9 "$dist/$zip" -@)
}

# Sets cpu_total to the CPU seconds (user and system) of the commands this
# shell has run so far: with other work on the machine, wall time alone says
# little. (times must run in this shell itself: a subshell has no children.)
cpu_now() {
  times >"$dist/.times"
  cpu_total=$(awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%d", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$dist/.times")
  rm -f "$dist/.times"
}

declare -A seconds cpu
for kind in "${kinds[@]}"; do
  echo "== package: $kind"
  start=$(date +%s)
  cpu_now
  cpu_start=$cpu_total
  "package_$kind"
  seconds[$kind]=$(($(date +%s) - start))
  cpu_now
  cpu[$kind]=$((cpu_total - cpu_start))
done

# Checksums over the packages of this version that dist/ holds.
(
  cd "$dist"
  files=()
  for f in "${name}_${version}_amd64.deb" "${name}_${version}_armhf.deb" "$name-$version-windows-x64.zip" \
    "$name-$version-wince-armv7.zip"; do
    [[ -f $f ]] && files+=("$f")
  done
  sha256sum "${files[@]}" >SHA256SUMS
)

echo "== packages in dist/ (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
for kind in "${kinds[@]}"; do
  case $kind in
    amd64 | armhf) file="${name}_${version}_$kind.deb" ;;
    windows) file="$name-$version-windows-x64.zip" ;;
    wince) file="$name-$version-wince-armv7.zip" ;;
  esac
  printf '%-44s %8d bytes  %4d s (%d s CPU)\n' "$file" "$(stat -c %s "$dist/$file")" "${seconds[$kind]}" "${cpu[$kind]}"
done
cat "$dist/SHA256SUMS"
