#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and
# UndefinedBehaviorSanitizer on, in build-fuzz/) and runs each one for a
# bounded time, starting from a scratch copy of its seed corpus (the
# committed corpus is never changed). Exits non-zero when any target finds a
# crash, a sanitizer report, a hang or a broken invariant; the input that
# found it is kept in build-fuzz/findings/<target>/ (reproduce with
# build-fuzz/<dir>/<target> <file>).
#   FUZZ_SECONDS  time per target (default 60)
#   FUZZ_JOBS     targets run at the same time (default: the number of cores)
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/deps.sh
# libclang-rt-dev (libclang-rt-14-dev on Debian 12) holds libFuzzer and the
# sanitizer runtimes of the default clang.
need_packages cmake make clang libclang-rt-dev

seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-$(nproc)}
build=build-fuzz

# Target name and the folder of its seed corpus, one per line.
targets=(
  "bootheader/bootsmith_fuzz          bootheader/fuzz/corpus/bootsmith_fuzz"
  "bootheader/bootinspect_fuzz        bootheader/fuzz/corpus/bootinspect_fuzz"
  "bootheader/dcdcompile_fuzz         bootheader/fuzz/corpus/dcdcompile_fuzz"
  "bootheader/dcd_roundtrip_fuzz      bootheader/fuzz/corpus/dcd_roundtrip_fuzz"
  "clocktree/clocksummary_settings_fuzz clocktree/fuzz/corpus/clocksummary_settings_fuzz"
  "clocktree/clocksummary_snapshot_fuzz clocktree/fuzz/corpus/clocksummary_snapshot_fuzz"
)

CC=clang CXX=clang++ cmake -S . -B "$build" -DBOARD_TOOLS_FUZZ=ON -DBOARD_TOOLS_TESTS=OFF >/dev/null
names=()
for entry in "${targets[@]}"; do
  read -r path _ <<<"$entry"
  names+=("$(basename "$path")")
done
cmake --build "$build" -j"$(nproc)" --target "${names[@]}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
rm -rf "$build/findings"

# Runs one target; its log goes to $scratch/<name>.log.
run_target() {
  local path=$1 seeds=$2 name
  name=$(basename "$path")
  mkdir -p "$scratch/$name" "$build/findings/$name"
  cp -R "$seeds/." "$scratch/$name/"
  "$build/$path" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$name/" "$scratch/$name" >"$scratch/$name.log" 2>&1
}

echo "== fuzzing: ${#targets[@]} targets, ${seconds} s each, ${jobs} at a time"
running=()
for entry in "${targets[@]}"; do
  read -r path seeds <<<"$entry"
  run_target "$path" "$seeds" &
  running+=($!)
  if ((${#running[@]} >= jobs)); then
    wait "${running[0]}" || true
    running=("${running[@]:1}")
  fi
done
for pid in "${running[@]}"; do wait "$pid" || true; done

failed=0
for name in "${names[@]}"; do
  log=$scratch/$name.log
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  cov=$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\).*/cov \1, ft \2/p' <<<"$done_line")
  findings=$(find "$build/findings/$name" -type f | wc -l)
  if [[ -z $done_line || $findings -gt 0 ]]; then
    failed=1
    echo "FAIL: $name (${runs:-?} runs): finding in $build/findings/$name/"
    grep -E 'ERROR|broken|runtime error|SUMMARY' "$log" | head -5 || true
  else
    echo "PASS: $name: $runs runs, $cov"
  fi
done
exit "$failed"
