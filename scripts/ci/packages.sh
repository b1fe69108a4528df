#!/usr/bin/env bash
# The packages as a user gets them (CI, after the tests):
#   - scripts/package.sh makes the four packages and SHA256SUMS in dist/;
#     their contents are checked (programs, man pages, metadata, static ARM
#     programs, the zips' files, the version string in gatewarden);
#   - the amd64 package is installed with apt-get, the manuals' worked
#     examples run against the installed /usr/bin programs from a clean copy
#     of the tree, `man bootsmith` renders; the package is purged and nothing
#     of it may be left;
#   - with BOARD_TOOLS_CI_FULL=1 (.ci/run --full), the tree is packaged a
#     second time from a fresh copy in another folder (fresh builds):
#     SHA256SUMS must be the same.
# The Windows stage (scripts/ci/windows.sh), the board stage
# (scripts/ci/sabrelite.sh) and the Windows CE stage (scripts/ci/wince.sh)
# run the programs of the zip, of the armhf package and of the CE zip.
set -euo pipefail
cd "$(dirname "$0")/../.."
echo "== Packages: make, inspect, install, remove, make again"
. scripts/lib/deps.sh
. scripts/lib/check.sh
# The packages are built with warnings as errors here.
export BOARD_TOOLS_WERROR=ON
need_packages git man-db file binutils-mingw-w64-x86-64

export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
name=imx6-board-tools
version=$(sed -n 's/^project(imx6_board_tools VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
amd64_deb=dist/${name}_${version}_amd64.deb
armhf_deb=dist/${name}_${version}_armhf.deb
zip=dist/$name-$version-windows-x64.zip
wince_zip=dist/$name-$version-wince-armv7.zip
programs=(bootsmith bootinspect dcdcompile clocksummary ddrsummary gatewarden-sim)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bash scripts/package.sh
cp dist/SHA256SUMS "$work/SHA256SUMS.first"

four_packages_and_sums() {
  local f
  for f in "$amd64_deb" "$armhf_deb" "$zip" "$wince_zip"; do
    [[ -s $f ]] || { echo "missing: $f"; return 1; }
    grep -q "  ${f#dist/}\$" dist/SHA256SUMS || { echo "SHA256SUMS does not name ${f#dist/}"; return 1; }
  done
  (cd dist && sha256sum --check --quiet SHA256SUMS)
}

# Every program under /usr/bin with its man page, docs and samples.
amd64_contents() {
  local listing p missing=0
  listing=$(dpkg-deb -c "$amd64_deb" | awk '{print $6}')
  for p in "${programs[@]}"; do
    for f in "./usr/bin/$p" "./usr/share/man/man1/$p.1.gz"; do
      grep -qx "$f" <<<"$listing" || { echo "not in the package: $f"; missing=1; }
    done
  done
  for f in ./usr/share/doc/$name/README.md ./usr/share/doc/$name/docs/clocksummary.md ./usr/share/doc/$name/docs/clock-tree.svg \
    ./usr/share/doc/$name/docs/clock-explorer.png ./usr/share/$name/clock-explorer.html \
    ./usr/share/doc/$name/copyright ./usr/share/doc/$name/changelog.gz \
    ./usr/share/$name/samples/ccm-sample.bin ./usr/share/$name/samples/sample.dcd \
    ./usr/share/$name/schemas/bootinspect.schema.json ./usr/share/$name/schemas/clocksummary.schema.json \
    ./usr/share/$name/schemas/clocksummary-diff.schema.json ./usr/share/$name/schemas/clocksummary-plan.schema.json \
    ./usr/share/bash-completion/completions/clocksummary ./usr/share/bash-completion/completions/bootsmith \
    ./usr/share/bash-completion/completions/bootinspect ./usr/share/bash-completion/completions/dcdcompile \
    ./usr/share/bash-completion/completions/gatewarden-sim ./usr/share/bash-completion/completions/ddrsummary \
    ./usr/share/$name/schemas/ddrsummary.schema.json; do
    grep -qx "$f" <<<"$listing" || { echo "not in the package: $f"; missing=1; }
  done
  if grep -qx ./usr/bin/gatewarden <<<"$listing"; then
    echo "the host package holds the board's gatewarden"
    missing=1
  fi
  return "$missing"
}

amd64_metadata() {
  local depends
  [[ $(dpkg-deb -f "$amd64_deb" Version) == "$version" ]] || { echo "Version"; return 1; }
  [[ $(dpkg-deb -f "$amd64_deb" Architecture) == amd64 ]] || { echo "Architecture"; return 1; }
  [[ $(dpkg-deb -f "$amd64_deb" Maintainer) == *"<"*"@"*">" ]] || { echo "Maintainer"; return 1; }
  [[ $(dpkg-deb -f "$amd64_deb" Description | wc -l) -gt 2 ]] || { echo "Description"; return 1; }
  # The completion files need bash-completion, which Recommends brings.
  [[ $(dpkg-deb -f "$amd64_deb" Recommends) == bash-completion ]] || { echo "Recommends"; return 1; }
  # Depends from dpkg-shlibdeps: the C and C++ runtimes.
  depends=$(dpkg-deb -f "$amd64_deb" Depends)
  echo "Depends: $depends"
  [[ $depends == *"libc6 (>="* && $depends == *"libstdc++6 (>="* ]]
}

armhf_static_arm_programs() {
  local root=$work/armhf p description
  dpkg-deb -x "$armhf_deb" "$root"
  [[ $(ls "$root/usr/bin") == $'clocksummary\ngatewarden' ]] || { ls "$root/usr/bin"; return 1; }
  for p in gatewarden clocksummary; do
    description=$(file -b "$root/usr/bin/$p")
    echo "$p: $description"
    [[ $description == *"ARM"*"statically linked"* ]] || return 1
    [[ -f $root/usr/share/man/man1/$p.1.gz ]] || { echo "no man page for $p"; return 1; }
  done
  [[ $(dpkg-deb -f "$armhf_deb" Architecture) == armhf ]]
}

zip_contents() {
  local expected listing
  expected=$(printf "$name-$version-windows-x64/%s\n" LICENSE README.txt boardio.dll bootinspect.exe bootsmith.exe \
    clock-explorer.html clocksummary.exe dcdcompile.exe ddrsummary.exe gatewarden.exe docs/*.md | LC_ALL=C sort)
  listing=$(zipinfo -1 "$zip" | LC_ALL=C sort)
  [[ $listing == "$expected" ]] || { echo "the zip holds:"; echo "$listing"; return 1; }
}

# The board's Windows CE program, its README and the licence, nothing else.
wince_zip_contents() {
  local listing
  listing=$(zipinfo -1 "$wince_zip")
  [[ $listing == "$(printf "$name-$version-wince-armv7/%s\n" LICENSE README.txt gatewarden.exe)" ]] ||
    { echo "the CE zip holds:"; echo "$listing"; return 1; }
}

gatewarden_carries_version() {
  local root=$work/zip
  local found
  unzip -q -o "$zip" -d "$root"
  for found in "$work/armhf/usr/bin/gatewarden" "$root/$name-$version-windows-x64/gatewarden.exe"; do
    grep -qx "gatewarden .*${version//./\\.}" <<<"$(strings "$found")" || { echo "$found: no version string"; return 1; }
  done
}

# True when TEXT's first line names PROGRAM and ends with the version.
version_line_of() { # PROGRAM TEXT
  local first=${2%%$'\n'*}
  [[ $first == "$1"* && $first == *" $version" ]] || { echo "$1 --version: $first"; return 1; }
}

apt_install() {
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "./$amd64_deb" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    return 1
  }
  local p
  for p in "${programs[@]}"; do
    [[ $(PATH=/usr/bin command -v "$p") == /usr/bin/$p ]] || { echo "$p is not in /usr/bin"; return 1; }
    version_line_of "$p" "$("/usr/bin/$p" --version)" || return 1
  done
}

# The manuals' worked examples (scripts/ci/readme-example.sh --all: each
# marked block, held to the output its manual shows), run from a clean copy
# of the tree (no build folders) with only the system folders on the PATH,
# so the programs they name are the ones in /usr/bin.
worked_example_installed() {
  local copy=$work/clean
  mkdir -p "$copy"
  git archive HEAD | tar -x -C "$copy"
  (cd "$copy" && PATH=/usr/sbin:/usr/bin:/sbin:/bin bash scripts/ci/readme-example.sh --all)
}

man_page_renders() {
  local page
  [[ $(man -w bootsmith) == /usr/share/man/man1/bootsmith.1.gz ]] || return 1
  # Wide enough for no line break, plain ASCII, single spaces.
  page=$(LC_ALL=C MANWIDTH=200 man -P cat bootsmith 2>"$work/man.err" | sed 's/.\x08//g' | tr -s ' ')
  [[ ! -s $work/man.err ]] || { cat "$work/man.err"; return 1; }
  grep -q 'bootsmith - write a DCD file into the boot header' <<<"$page" &&
    grep -q 'imx6-board-tools' <<<"$page"
}

purge_leaves_nothing() {
  local path left=0
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq "$name" >"$work/apt.log" 2>&1 || {
    cat "$work/apt.log"
    return 1
  }
  if [[ $(dpkg-query -W -f='${Status}' "$name" 2>/dev/null) == *" installed" ]]; then
    echo "$name is still installed"
    return 1
  fi
  # Every file of the package, and its own folders, are gone.
  while read -r path; do
    [[ -e $path || -L $path ]] && { echo "left behind: $path"; left=1; }
  done < <(dpkg-deb -c "$amd64_deb" | awk '$1 !~ /^d/ {print substr($6, 2)}'; echo /usr/share/doc/$name; echo /usr/share/$name)
  return "$left"
}

same_sums_from_fresh_copy() {
  local copy=$work/again
  mkdir -p "$copy"
  # The tree as it is (tracked and new files), without build folders or dist/.
  git ls-files -z --cached --others --exclude-standard | tar --null -T - -c | tar -x -C "$copy"
  # lintian checked the first packages: equal sums mean the same bytes.
  (cd "$copy" && bash scripts/package.sh --no-lintian >"$work/again.log" 2>&1) || {
    tail -n 30 "$work/again.log"
    return 1
  }
  diff "$work/SHA256SUMS.first" "$copy/dist/SHA256SUMS"
}

check "package.sh: the four packages and SHA256SUMS in dist/" four_packages_and_sums
check "amd64 package: the six programs in /usr/bin, their man pages, docs, samples, the clock explorer" amd64_contents
check "amd64 package: version, maintainer, description, Recommends, Depends from dpkg-shlibdeps" amd64_metadata
check "armhf package: gatewarden and clocksummary, static ARM executables, man pages" armhf_static_arm_programs
check "windows zip: the six .exe programs, boardio.dll, README.txt, LICENSE, the manuals, clock-explorer.html" zip_contents
check "wince zip: gatewarden.exe, README.txt and LICENSE" wince_zip_contents
check "gatewarden (armhf, .exe) carries its version string" gatewarden_carries_version
check "apt-get install of the amd64 package: programs in /usr/bin answer --version" apt_install
check "the manuals' worked examples against the installed programs" worked_example_installed
check "man bootsmith renders" man_page_renders
check "apt-get purge leaves nothing of the package" purge_leaves_nothing
if [[ ${BOARD_TOOLS_CI_FULL:-0} == 1 ]]; then
  check "packaged again from a fresh copy: the same SHA256SUMS" same_sums_from_fresh_copy
fi

check_summary packages
