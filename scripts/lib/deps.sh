# Installs Debian packages that are missing (as root, or through sudo); with
# neither, prints the one line that says which to install by hand and exits 2.
need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return 0
  local sudo=""
  if [[ $(id -u) -ne 0 ]]; then
    # Neither root nor a sudo that lets this user in: nothing here can
    # install them, so say which packages to install by hand, in one line,
    # and stop (exit status 2). sudo is asked first without a prompt
    # (sudo -n); at a terminal it may then ask for the password, once.
    if ! command -v sudo >/dev/null || ! sudo_allowed; then
      echo "${0##*/}: missing Debian packages, and neither root nor sudo to install them: as root, run apt-get install ${missing[*]}" >&2
      exit 2
    fi
    sudo=sudo
  fi
  echo "Installing: ${missing[*]}" >&2
  # Another apt run holding the lock (another build on the machine) is waited
  # for, up to 10 minutes, not failed on: install waits by itself, update
  # is tried again while it finds the lists locked.
  apt_update_waiting $sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >&2
}

# True when sudo lets this user run commands: without a prompt (no password
# needed, or one given a moment ago), or, at a terminal, after sudo asked for
# the password once. Elsewhere a prompt would only fail, so it is not tried.
sudo_allowed() {
  sudo -n true 2>/dev/null && return 0
  [[ -t 0 && -t 2 ]] || return 1
  sudo -v
}

apt_update_waiting() { # [sudo]
  local attempt out
  for attempt in $(seq 60); do
    out=$("$@" apt-get update -qq 2>&1) && return 0
    grep -q "Could not get lock" <<<"$out" || break
    ((attempt % 6 == 1)) && echo "apt-get update: the package lists are locked by another run; waiting" >&2
    sleep 10
  done
  echo "$out" >&2
  return 1
}
