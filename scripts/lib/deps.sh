# Installs Debian packages that are missing (as root, or through sudo).
need_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return 0
  local sudo=""
  [[ $(id -u) -ne 0 ]] && sudo=sudo
  echo "Installing: ${missing[*]}" >&2
  # Another apt run holding the lock (another build on the machine) is waited
  # for, up to 10 minutes, not failed on: install waits by itself, update
  # is tried again while it finds the lists locked.
  apt_update_waiting $sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >&2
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
