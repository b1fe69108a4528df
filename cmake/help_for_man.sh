#!/bin/sh
# help2man's view of a program: PROGRAM ARGS... runs as it is, except that
# the usage lines at the top of --help are given in the form help2man takes
# for SYNOPSIS ("Usage: LINE", then "  or:  LINE" for each further one),
# whatever their letter case, indent or trailing words of explanation.
#   help_for_man.sh PROGRAM [ARG...]
program=$1
shift
[ "$1" = --help ] || exec "$program" "$@"
name=${program##*/}
"$program" --help | awk -v name="$name" '
  # A usage line: "Usage: NAME ...", "usage: NAME ..." or "   NAME ..." at
  # the top; words after a run of two spaces explain it and are left out.
  function usage(line) {
    sub(/^[Uu]sage: */, "", line)
    sub(/^ +/, "", line)
    sub(/  .*/, "", line)
    return line
  }
  block && $0 ~ ("^ +" name "( |$)") { print "  or:  " usage($0); next }
  block && /^          +[^ ]/ { next }
  NR == 1 && $0 ~ ("^[Uu]sage: +" name "( |$)") { print "Usage: " usage($0); block = 1; next }
  { block = 0; print }'
