#!/usr/bin/env bash
# The tools in a user's shell: bash completion of the five host programs
# (an option, a value, a clock label and a file name each, through
# bash-completion as Debian loads it), each man page's SYNOPSIS against the
# usage lines of the program's --help, and scripts/lib/deps.sh's one line
# for a user who is neither root nor has sudo. Builds in build/, as
# scripts/test.sh does; takes well under a minute after the build.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
echo "== Shell: completion, man pages, the set-up's line without root or sudo"
start=$(date +%s)
. scripts/lib/deps.sh
. scripts/lib/check.sh

need_packages cmake g++ make bash-completion help2man groff-base util-linux

build=build
cmake -S . -B "$build" -DBOARD_TOOLS_WERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target programs bootsmith_man_page bootinspect_man_page \
  dcdcompile_man_page clocksummary_man_page gatewarden-sim_man_page >/dev/null
bin=$PWD/$build/bin-for-completion
rm -rf "$bin"
mkdir -p "$bin"
for program in bootheader/bootsmith bootheader/bootinspect bootheader/dcdcompile clocksummary/clocksummary \
  gatetool/gatewarden-sim ddr/ddrsummary; do
  ln -s "$PWD/$build/$program" "$bin/"
done

# --- completion ---------------------------------------------------------------
# What Tab offers for a command line (the cursor at its end), one candidate a
# line, in a bash with bash-completion and the program's completion file
# loaded as the package installs them.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/files" "$work/files/boards"
touch "$work/files/board.nb0" "$work/files/board-dcd.txt"
completions() { # LINE
  PATH="$bin:$PATH" LINE=$1 COMPLETIONS=$root/packaging/bash-completion bash --norc --noprofile -c '
    . /usr/share/bash-completion/bash_completion
    for file in "$COMPLETIONS"/*; do . "$file"; done
    # compopt works only while bash itself completes; here it is a no-op.
    compopt() { :; }
    # The words as bash gives them to a completion: split at blanks that
    # no backslash escapes, and at "=" (one of its word breaks), the
    # backslashes kept; the last word is the one under the cursor.
    words=() word="" escaped=""
    for ((i = 0; i < ${#LINE}; i++)); do
      c=${LINE:i:1}
      if [[ -n $escaped ]]; then word+=$c escaped=""; continue; fi
      case $c in
        "\\") word+=$c escaped=1 ;;
        " ") [[ -n $word ]] && words+=("$word"); word="" ;;
        "=") words+=("$word" "="); word="" ;;
        *) word+=$c ;;
      esac
    done
    COMP_WORDS=("${words[@]}" "$word")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$LINE
    COMP_POINT=${#LINE}
    registered=$(complete -p "${COMP_WORDS[0]}") || exit 1
    function=$(sed -n "s/.*-F \([^ ]*\).*/\1/p" <<<"$registered")
    "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' 2>&1
}
# offers LINE WORD...: every WORD is among the candidates.
offers() {
  local line=$1 got word
  shift
  got=$(cd "$work/files" && completions "$line")
  for word in "$@"; do
    if ! grep -qxF -- "$word" <<<"$got"; then
      echo "  \"$line\" offers no \"$word\"; it offers: $(tr '\n' ' ' <<<"$got")"
      return 1
    fi
  done
}
# offers_only LINE WORD...: the candidates are exactly the WORDs.
offers_only() {
  local line=$1 got
  shift
  got=$(cd "$work/files" && completions "$line" | sort)
  if [[ $got != "$(printf '%s\n' "$@" | sort)" ]]; then
    echo "  \"$line\" offers: $(tr '\n' ' ' <<<"$got")"
    return 1
  fi
}

for program in bootsmith bootinspect dcdcompile clocksummary gatewarden-sim ddrsummary; do
  check "completion: $program is registered" bash -c \
    ". /usr/share/bash-completion/bash_completion; . packaging/bash-completion/$program; complete -p $program >/dev/null"
done
# An option, a value, a label, a file name.
check "bootsmith: options first" offers_only "bootsmith --d" --dry-run
check "bootsmith: file names" offers_only "bootsmith --dry-run board." board.nb0
check "bootsmith: the other leading option" offers_only "bootsmith --dry-run --" --force
check "bootinspect: options from --help" offers "bootinspect --" --json --device-offset --help --version
check "bootinspect: --device-offset value" offers_only "bootinspect --device-offset 0x" 0x400
check "bootinspect: file names" offers_only "bootinspect bo" board-dcd.txt board.nb0 boards
check "dcdcompile: options from --help" offers "dcdcompile --" --hex --cpp --decompile
check "dcdcompile: -I takes a folder" offers_only "dcdcompile --cpp -I bo" boards
check "dcdcompile: --uboot takes a folder" offers_only "dcdcompile --uboot bo" boards
check "clocksummary: --uboot takes a folder" offers_only "clocksummary --uboot bo" boards
check "ddrsummary: --uboot takes a folder" offers_only "ddrsummary --uboot bo" boards
check "ddrsummary: options from --help" offers "ddrsummary --" --cpp --uboot --check
check "dcdcompile: file names" offers_only "dcdcompile board-" board-dcd.txt
check "gatewarden-sim: its options" offers_only "gatewarden-sim --" --dry-run --help --version
check "gatewarden-sim: options only as the first argument" offers_only "gatewarden-sim --dry-run --"
check "clocksummary: options from --help" offers "clocksummary --fo" --format= --form=
check "clocksummary: --format values" offers_only "clocksummary --format=" tree tsv json dot dcd
check "clocksummary: --wiring values" offers_only "clocksummary --wiring " silicon model
check "clocksummary: --base values and files" offers "clocksummary --base " reset zero board.nb0
check "clocksummary: clock labels after --clock" offers_only "clocksummary --clock ARM" ARM ARM_DBG_CLK
check "clocksummary: labels in any letter case, spaces escaped" offers "clocksummary --clock=pll2\\ pf" \
  'PLL2\ PFD0' 'PLL2\ PFD2'
check "clocksummary: labels after --plan, with their =" offers "clocksummary --plan AR" "ARM=" "ARM_DBG_CLK="
check "clocksummary: no label for a --plan rate" offers_only "clocksummary --plan ARM=4"
check "clocksummary: file names" offers_only "clocksummary board-" board-dcd.txt
# The labels are the program's own, of the wiring on the command line.
# As many labels as the tsv has rows, each wiring.
list_is_every_clock() {
  local wiring
  for wiring in silicon model; do
    diff <("$bin/clocksummary" --wiring=$wiring --list-clocks) \
      <("$bin/clocksummary" --wiring=$wiring --format=tsv samples/ccm-sample.bin | tail -n +2 | cut -f2) || return 1
  done
}
check "clocksummary: --list-clocks gives every clock's label" list_is_every_clock
check "clocksummary: the labels follow --wiring" offers "clocksummary --wiring=model --clock PLL" \
  "$("$bin/clocksummary" --wiring=model --list-clocks | grep -m1 '^PLL' | sed 's/ /\\ /g')"

# --- man pages ---------------------------------------------------------------
# The usage lines of --help: the first line's after "Usage:" and every
# indented line under it that starts with the program's name, each up to a
# run of two spaces (words that explain it).
help_usage() { # PROGRAM
  "$bin/$1" --help | awk -v name="$1" '
    NR == 1 { sub(/^[Uu]sage: */, ""); sub(/  .*/, ""); print; next }
    $0 ~ ("^ +" name "( |$)") { sub(/^ +/, ""); sub(/  .*/, ""); print; next }
    /^          +[^ ]/ { next }
    { exit }'
}
# SYNOPSIS of the page as man shows it, wide enough for no line to wrap.
page_synopsis() { # PROGRAM
  zcat "$build/man/$1.1.gz" | groff -man -Tascii -rLL=250n -P-cbou 2>/dev/null | awk '
    /^SYNOPSIS/ { inside = 1; next }
    inside && /^[A-Z]/ { exit }
    inside && NF { sub(/^ +/, ""); gsub(/ +/, " "); print }'
}
synopsis_is_usage() { # PROGRAM
  local usage synopsis
  usage=$(help_usage "$1" | sed 's/  */ /g')
  synopsis=$(page_synopsis "$1")
  if [[ -z $usage || $usage != "$synopsis" ]]; then
    diff <(echo "$usage") <(echo "$synopsis") | sed 's/^/  /'
    return 1
  fi
}
for program in bootsmith bootinspect dcdcompile clocksummary gatewarden-sim; do
  check "man $program: SYNOPSIS has every usage line of --help" synopsis_is_usage "$program"
done
check "man clocksummary: DESCRIPTION starts with what it does" bash -c \
  "zcat $build/man/clocksummary.1.gz | groff -man -Tascii -P-cbou 2>/dev/null | grep -A1 '^DESCRIPTION' | grep -q 'Shows the i.MX 6Quad clock tree'"

# --- set-up without root or sudo ---------------------------------------------
# A user who is neither root nor has sudo gets one line naming the packages
# to install by hand, and exit status 2; nothing is tried.
no_root_no_sudo() {
  local out status=0
  mkdir -p "$work/nosudo"
  cp scripts/lib/deps.sh "$work/nosudo/"
  chmod 755 "$work" "$work/nosudo"
  chmod 644 "$work/nosudo/deps.sh"
  out=$(cd "$work/nosudo" && setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -i PATH=/usr/bin:/bin HOME=/nonexistent bash -c \
    ". ./deps.sh; need_packages bash no-such-package-here" 2>&1) || status=$?
  local expected="bash: missing Debian packages, and neither root nor sudo to install them: as root, run apt-get install no-such-package-here"
  if ((status != 2)) || [[ $out != "$expected" ]]; then
    echo "  exit status $status, output: $out"
    return 1
  fi
}
if [[ $(id -u) -eq 0 ]] && ! PATH=/usr/bin:/bin command -v sudo >/dev/null; then
  check "deps.sh: one line and exit 2 without root or sudo" no_root_no_sudo
else
  echo "(deps.sh without root or sudo: needs root and no sudo on /usr/bin:/bin to try; the quick-start stage tries it too)"
fi
# A user whom sudo does not let in (no sudoers entry, or a password it
# cannot ask for without a terminal) gets the same line and exit status 2:
# sudo is asked once, without a prompt (sudo -n true), and nothing more.
# The sudo here is a stand-in on the PATH that refuses as sudo does.
sudo_refuses() {
  local out status=0 dir=$work/sudo-refuses
  mkdir -p "$dir/bin"
  cp scripts/lib/deps.sh "$dir/"
  printf '%s\n' '#!/bin/sh' 'echo "$*" >>"$SUDO_CALLS"' 'echo "sudo: a password is required" >&2' 'exit 1' >"$dir/bin/sudo"
  : >"$dir/calls"
  chmod 755 "$work" "$dir" "$dir/bin" "$dir/bin/sudo"
  chmod 644 "$dir/deps.sh"
  chmod 666 "$dir/calls"
  out=$(cd "$dir" && setpriv --reuid=65534 --regid=65534 --clear-groups \
    env -i PATH="$dir/bin:/usr/bin:/bin" HOME=/nonexistent SUDO_CALLS="$dir/calls" bash -c \
    ". ./deps.sh; need_packages bash no-such-package-here" 2>&1 </dev/null) || status=$?
  local expected="bash: missing Debian packages, and neither root nor sudo to install them: as root, run apt-get install no-such-package-here"
  if ((status != 2)) || [[ $out != "$expected" ]] || [[ $(cat "$dir/calls") != "-n true" ]]; then
    echo "  exit status $status, output: $out; sudo was run as: $(tr '\n' ';' <"$dir/calls")"
    return 1
  fi
}
if [[ $(id -u) -eq 0 ]]; then
  check "deps.sh: one line and exit 2 when sudo does not let the user in" sudo_refuses
else
  echo "(deps.sh with a sudo that refuses: needs root to run as another user)"
fi

echo "Shell stage took $(($(date +%s) - start)) s"
check_summary "Shell"
