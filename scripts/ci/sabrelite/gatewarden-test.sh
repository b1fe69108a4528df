#!/bin/sh
# Runs on the emulated i.MX 6Quad board (busybox sh), as /test.sh of the
# initramfs that scripts/ci/sabrelite.sh builds: /gatewarden, /clocksummary
# (when built), /lib/gate-effect.sh, /lib/check.sh and /lib/kernel-clocks.sh
# beside it.
#
# For each starting state of the gate registers: read the CCM registers that
# the clock model knows (with busybox devmem, independent of boardio), run
# gatewarden, read them again. Only the thirteen gate fields may change, to
# their states; QEMU's CCM stores what is written without acting on it, so
# the values are compared exactly. clocksummary --live runs before and after,
# gatewarden --dry-run before, and must change nothing.
# First, clocksummary --live's PLL and PFD rates, which it takes from the
# analog block, are held against the Linux kernel's clk_summary, then every
# clock that has a kernel counterpart, in the chip's wiring (no difference
# allowed but a gated clock's rate) and in the clock model's (the known
# differences, counted); the chip's wiring again after each gatewarden run.
# The gate checks around gatewarden read the model's own wiring, where a
# gate's effect is on that gate alone.
# The board boots twice, with clk_ignore_unused and without it (the kernel
# then turns off the gates no driver uses before this test runs).
# Exit status 0 when every check passed.
. /lib/gate-effect.sh

CCM=$((0x020C4000))
# CACRR ... CSCDR3: dividers and selectors; CCGR0 ... CCGR6: gates.
REGISTERS="0x10 0x14 0x18 0x1C 0x20 0x24 0x28 0x2C 0x30 0x34 0x38 0x3C
           0x68 0x6C 0x70 0x74 0x78 0x7C 0x80"

. /lib/check.sh
. /lib/kernel-clocks.sh
skipped=0
# The clocks where the clock model's wiring differs from the kernel's on this
# board with clk_ignore_unused, as the clocksummary manual's "Which wiring" section counts
# them.
SPEC_DIFFERENCES=52
boot="with clk_ignore_unused"
grep -qw clk_ignore_unused /proc/cmdline || boot="without clk_ignore_unused"
kernel=no

# "offset value" lines, one per register of REGISTERS.
snapshot() {
  for offset in $REGISTERS; do echo "$offset $(devmem $((CCM + offset)) 32)"; done >"$1"
}

register_value() { # SNAPSHOT OFFSET
  while read -r offset value; do
    [ $((offset)) -eq $(($2)) ] && echo "$value"
  done <"$1"
}

# Every register as gate_register_after says; prints each one that is not.
changed_as_gatewarden_does() { # BEFORE AFTER
  paste -d ' ' "$1" "$2" | {
    ok=0
    while read -r offset old offset_after new; do
      expected=$(gate_register_after "$offset" "$old")
      if [ $((new)) -ne "$expected" ]; then
        printf 'CCM+%s: %s before, %s after, 0x%08X expected\n' "$offset" "$old" "$new" "$expected"
        ok=1
      fi
    done
    return $ok
  }
}

# "id=state" words for the gate list, state as WHICH says: "target" (what
# gatewarden writes) or the field's value in SNAPSHOT.
gate_states() { # target | SNAPSHOT
  echo "$GATE_LIST" | while read -r id state offset shift label; do
    [ -n "$id" ] || continue
    if [ "$1" = target ]; then
      echo "$id=$state"
    else
      echo "$id=$((($(register_value "$1" "$offset") >> shift) & 3))"
    fi
  done
}

# clocksummary --format=tsv rows: id label kind rate parent gate.
# Before the run: the listed gates show the fields that devmem read, and
# all 196 clocks are there.
summary_matches_registers() { # TSV SNAPSHOT
  awk -F '\t' -v want="$(gate_states "$2")" '
    BEGIN { n = split(want, items, "\n"); for (i = 1; i <= n; i++) { split(items[i], kv, "="); state[kv[1]] = kv[2] } }
    NR == 1 { next }
    { rows++ }
    ($1 in state) && $6 != state[$1] { print "clock " $1 " " $2 ": gate " $6 ", register field " state[$1]; bad = 1 }
    END { if (rows != 196) { print rows " clocks, not 196"; bad = 1 } exit bad }' "$1"
}

# After the run: the listed gates show their states, those off report rate
# 0 and those on their parent's rate; no other clock changed.
summary_shows_gate_list() { # BEFORE_TSV AFTER_TSV
  awk -F '\t' -v want="$(gate_states target)" '
    BEGIN { n = split(want, items, "\n"); for (i = 1; i <= n; i++) { split(items[i], kv, "="); state[kv[1]] = kv[2] } }
    FNR == 1 { next }
    FILENAME == ARGV[1] { before[$1] = $0; next }
    { row[$1] = $0; rate[$1] = $4; parent[$1] = $5; gate[$1] = $6 }
    END {
      for (id in row) {
        if (id in state) {
          expected = state[id] == 0 ? 0 : rate[parent[id]]
          if (gate[id] != state[id] || rate[id] + 0 != expected + 0) {
            print "clock " id ": gate " gate[id] " rate " rate[id] ", expected gate " state[id] " rate " expected; bad = 1
          }
        } else if (row[id] != before[id]) {
          print "clock " id " changed: " before[id] " / " row[id]; bad = 1
        }
      }
      exit bad
    }' "$1" "$2"
}

run_case() { # NAME [OFFSET VALUE]...: gate registers written before the run
  name=$1
  shift
  while [ $# -ge 2 ]; do devmem $((CCM + $1)) 32 "$2"; shift 2; done
  snapshot /tmp/before
  if [ -x /clocksummary ]; then
    /clocksummary --live --format=tsv --wiring=model >/tmp/before.tsv
    check "$name: clocksummary --live before the run exits 0" test $? -eq 0
    summary_matches_registers /tmp/before.tsv /tmp/before
    check "$name: clocksummary --live before the run shows the gate fields" test $? -eq 0
  fi

  # A dry run maps the block read-only: it shows the thirteen steps and no
  # register changes.
  /gatewarden --dry-run >/tmp/dry 2>&1
  status=$?
  snapshot /tmp/after-dry
  [ "$status" -eq 0 ] && [ "$(grep -c ' -> ' /tmp/dry)" -eq 13 ] && cmp -s /tmp/before /tmp/after-dry
  check "$name: gatewarden --dry-run shows thirteen steps and writes no register" test $? -eq 0

  /gatewarden >/tmp/out 2>&1
  status=$?
  cat /tmp/out
  [ "$status" -eq 0 ] && [ ! -s /tmp/out ]
  check "$name: gatewarden exits 0 and prints nothing" test $? -eq 0
  snapshot /tmp/after
  changed_as_gatewarden_does /tmp/before /tmp/after
  check "$name: only the thirteen gate fields changed, to their states" test $? -eq 0

  if [ -x /clocksummary ]; then
    /clocksummary --live --format=tsv --wiring=model >/tmp/after.tsv
    check "$name: clocksummary --live after the run exits 0" test $? -eq 0
    summary_shows_gate_list /tmp/before.tsv /tmp/after.tsv
    check "$name: clocksummary --live after the run shows the gate list's states" test $? -eq 0
    [ "$kernel" = yes ] && silicon_equals_kernel "$name, after gatewarden"
  fi
}

# Every clock with a kernel counterpart, in the chip's wiring: equal or gated off.
silicon_equals_kernel() { # WHAT
  kernel_clock_summary /tmp/kernel-summary &&
    /clocksummary --live --format=tsv --wiring=silicon >/tmp/silicon.tsv &&
    compare_clocks /tmp/silicon.tsv /tmp/kernel-summary "kernel, silicon wiring, $1"
  check "kernel: $1: every clock in the silicon wiring equals the kernel's or is gated off" \
    test "${COMPARED_OTHER:-x}" = 0
}

# --version prints the version line and maps nothing: every register as it was.
version_touches_nothing() {
  snapshot /tmp/version-before
  /gatewarden --version >/tmp/version.out 2>&1 || return 1
  cat /tmp/version.out
  grep -q '^gatewarden .*[0-9]\.[0-9]' /tmp/version.out || return 1
  snapshot /tmp/version-after
  cmp /tmp/version-before /tmp/version-after
}

echo "soc_id: $(cat /sys/devices/soc0/soc_id)"
check "gatewarden --version prints the version and touches no register" version_touches_nothing
[ -x /clocksummary ] || { echo "SKIP: clocksummary --live (clocksummary is not built in this tree)"; skipped=1; }

if [ -x /clocksummary ]; then
  if kernel_clock_summary /tmp/kernel-summary; then
    /clocksummary --live --format=tsv >/tmp/live.tsv
    check "kernel: clocksummary --live exits 0" test $? -eq 0
    compare_sources /tmp/live.tsv /tmp/kernel-summary
    kernel=yes
    silicon_equals_kernel "$boot, before gatewarden"
    /clocksummary --live --format=tsv --wiring=model >/tmp/model.tsv
    compare_clocks /tmp/model.tsv /tmp/kernel-summary "kernel, model wiring, $boot, before gatewarden"
    if [ "$boot" = "with clk_ignore_unused" ]; then
      check "kernel: the model wiring differs on the $SPEC_DIFFERENCES clocks the clocksummary manual counts" \
        test "${COMPARED_OTHER:-x}" = "$SPEC_DIFFERENCES"
    fi
  else
    echo "SKIP: the kernel has no /sys/kernel/debug/clk/clk_summary (debugfs or its clock files are not built in)"
    skipped=$((skipped + 1))
  fi
  # The board's registers, read with devmem into settings text, are what
  # --live reads: --diff finds nothing, and the DCD between them is empty.
  registers_as_settings >/tmp/registers.txt
  /clocksummary --diff --live /tmp/registers.txt
  check "clocksummary --diff --live against the registers read with devmem: nothing differs" test $? -eq 0
  /clocksummary --diff --format=dcd --live /tmp/registers.txt >/tmp/live.dcd.txt
  check "clocksummary --diff --format=dcd --live against them: no write" \
    test $? -eq 0 -a "$(grep -c '^DATA' /tmp/live.dcd.txt)" -eq 0
fi

run_case "registers as the board came up"
# Every gate field of the three registers in a state other than its target.
run_case "gate fields opposite their states" 0x6C 0x5A5A5A5A 0x74 0x7FFFCFF0 0x80 0xA5A5A5A5
run_case "all gate fields 0" 0x6C 0 0x74 0 0x80 0

echo "board: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
