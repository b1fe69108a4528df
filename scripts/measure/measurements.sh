#!/usr/bin/env bash
# Writes docs/measurements.md: every measured figure of the project (times,
# sizes, counts of the machine's work), each beside the command that gave
# it, under the date and the machine it was taken on (cores, memory, load
# average before and after). The manuals give no such figure as a fact; they
# link to this page. Run it again to bring the page up to date, and commit
# the page with the change that moved the figures.
#
#   scripts/measure/measurements.sh [build-dir]     (default build/)
#
# It runs the other scripts of scripts/measure/ over that build (each builds
# what it lacks) and times the demo with the build in place. A measurement
# whose tools are missing (the clock explorer page needs Emscripten and the
# browsers) is listed as not taken, with the reason.
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/../.."
build=${1:-build}
page=docs/measurements.md
out=$(mktemp)
trap 'rm -f "$out"' EXIT

load() { cut -d' ' -f1-3 /proc/loadavg; }

{
  echo "# Measurements"
  echo
  echo "Written by \`scripts/measure/measurements.sh\`; every figure below is what"
  echo "one run on one machine gave, not a promise: on another machine, or under"
  echo "another load, they differ. Run the script again to measure your own."
  echo
  echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "- Commit: $(git rev-parse --short HEAD 2>/dev/null || echo unknown)"
  echo "- Machine: $(nproc) cores ($(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)), $(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory, $(. /etc/os-release && echo "$PRETTY_NAME")"
  echo "- Load average (1, 5, 15 minutes) at the start: $(load)"
} >"$out"

# measure TITLE SHOWN COMMAND...: runs the command from the repository root
# and adds its output to the page under its title, with SHOWN (the command
# as a reader would type it; "-" shows COMMAND itself) and the load average
# before it.
measure() {
  local title=$1 shown=$2 status=0 text
  shift 2
  [[ $shown != - ]] || shown="$*"
  echo "== $title: $*" >&2
  local before
  before=$(load)
  text=$("$@" 2>&1) || status=$?
  {
    echo
    echo "## $title"
    echo
    echo "Command: \`$shown\` (load average before: $before; exit status $status)"
    echo
    echo '```'
    printf '%s\n' "$text"
    echo '```'
  } >>"$out"
}

# not_taken TITLE REASON
not_taken() {
  printf '\n## %s\n\nNot measured in this run: %s.\n' "$1" "$2" >>"$out"
}

cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target programs >/dev/null

# The demo with its packages and build in place (the quick start's second
# and later runs).
demo_time() {
  local TIMEFORMAT='%R s wall clock, %U s user, %S s system'
  { time bash scripts/demo.sh >/dev/null 2>&1; } 2>&1
}
measure "scripts/demo.sh, build in place" "time bash scripts/demo.sh" demo_time

# The programs' sizes as built (RelWithDebInfo unless the build says
# otherwise), wherever their folders put them.
program_sizes() {
  local name p
  for name in bootsmith bootinspect dcdcompile clocksummary ddrsummary gatewarden gatewarden-sim; do
    p=$(find "$build" -type f -name "$name" -perm -u+x -not -path '*/CMakeFiles/*' -not -path "$build/man/*" | head -n 1)
    [[ -n $p ]] && printf '%-40s %10d bytes\n' "$p" "$(stat -c %s "$p")"
  done
  return 0
}
measure "Program sizes" "stat -c %s PROGRAM" program_sizes

measure "bootsmith on a 1 MiB and a sparse 3 GiB image" - bash scripts/measure/bench-bootsmith.sh "$build/bootheader/bootsmith"
measure "clocksummary: register reads and process time" - bash scripts/measure/clocksummary.sh "$build"
measure "clocksummary: the two wirings" - bash scripts/measure/wiring.sh "$build" samples/ccm-sample.bin 200
measure "clocksummary --plan: time of a plan" - bash scripts/measure/plan.sh "$build"
measure "Hostile inputs: exit status and peak memory" - bash scripts/measure/hostile-inputs.sh "$build"
measure "ddrsummary: decoding a board DCD against clocksummary" - bash scripts/measure/ddrsummary.sh "$build"
if command -v valgrind >/dev/null; then
  measure "gatewarden: heap allocations" - bash scripts/measure/gatewarden-heap.sh "$build"
else
  not_taken "gatewarden: heap allocations" "valgrind is not installed (apt-get install valgrind)"
fi
if grep -q '^BOARD_TOOLS_EXPLORER:BOOL=OFF' "$build/CMakeCache.txt"; then
  not_taken "The clock explorer: time of an edit, the page's size" \
    "the build in $build was configured without the page (-DBOARD_TOOLS_EXPLORER=OFF)"
elif command -v emcmake >/dev/null && command -v chromium >/dev/null && command -v firefox-esr >/dev/null; then
  measure "The clock explorer: time of an edit" - bash scripts/measure/explorer-edits.sh "$build"
else
  not_taken "The clock explorer: time of an edit, the page's size" \
    "it needs Emscripten, Chromium and Firefox ESR (scripts/test.sh and scripts/ci/explorer.sh install them)"
fi
not_taken "Packages: size and time" \
  "bash scripts/package.sh prints each package's size and the time it took at its end"

printf '\nLoad average at the end: %s\n' "$(load)" >>"$out"
cp "$out" "$page"
echo "wrote $page" >&2
