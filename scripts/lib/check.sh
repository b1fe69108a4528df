# Pass/fail bookkeeping for the CI stages, in plain POSIX sh (the board test
# runs it under busybox). Source it, call check for each case, then end with
# check_summary.
#   check NAME COMMAND [ARGS...]   runs COMMAND; prints "PASS: NAME" or "FAIL: NAME"
#   check_summary LABEL            prints "LABEL: N passed, M failed"; fails when M > 0
passed=0
failed=0

check() {
  check_name=$1
  shift
  if "$@"; then
    echo "PASS: $check_name"
    passed=$((passed + 1))
  else
    echo "FAIL: $check_name"
    failed=$((failed + 1))
  fi
}

check_summary() {
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
