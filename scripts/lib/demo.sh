# The demo parts' way of running a command: it is printed first, as a reader
# types it at the repository root (the demo runs there, on files in
# build/demo/, which stay after it), so that any line can be copied and run.

# One word as the shell needs it: bare when plain, else in single quotes.
demo_quote() {
  if [[ $1 =~ ^[A-Za-z0-9_./=:,+@%-]+$ ]]; then
    printf '%s' "$1"
  else
    printf "'%s'" "${1//\'/\'\\\'\'}"
  fi
}

# Prints the command line "$ WORD WORD ..."; runs nothing.
demo_show() {
  local line="\$" word
  for word in "$@"; do line+=" $(demo_quote "$word")"; done
  echo "$line"
}

# Prints the command, then runs it; its exit status is the command's.
demo_run() {
  demo_show "$@"
  "$@"
}

# A pipeline or redirection, given as one line of shell: printed as it is,
# then run by bash.
demo_sh() {
  echo "\$ $1"
  bash -c "$1"
}
