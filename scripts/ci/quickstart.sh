#!/usr/bin/env bash
# The README's quick start as a newcomer meets it: a fresh Debian 12 root
# file system made with mmdebstrap (minbase with nothing but git and
# ca-certificates added), the repository cloned into it, then
#   - as a user who is neither root nor has sudo: scripts/demo.sh must stop
#     at once with deps.sh's one line naming the packages, exit status 2;
#   - as root: scripts/demo.sh must install what it needs, build and run to
#     its end.
# Prints how long each step took. The root file system is made anew each
# run in a scratch folder and removed afterwards.
set -euo pipefail
cd "$(dirname "$0")/../.."
echo "== Quick start: the demo in a fresh Debian 12 root file system"
start=$(date +%s)
. scripts/lib/deps.sh
. scripts/lib/check.sh
need_packages mmdebstrap git

if [[ $(id -u) -ne 0 ]]; then
  echo "quickstart.sh: needs root (it mounts /proc and /dev in the root file system and runs chroot)" >&2
  exit 2
fi

work=$(mktemp -d)
rootfs=$work/rootfs
cleanup() {
  local m
  for m in "$rootfs/proc" "$rootfs/dev"; do mountpoint -q "$m" && umount -l "$m"; done
  rm -rf "$work"
}
trap cleanup EXIT

# The host's own package sources (the same mirror CI installs from).
sources=/etc/apt/sources.list.d/debian.sources
[[ -f $sources ]] || sources=/etc/apt/sources.list
step=$(date +%s)
# dpkg without its fsyncs (force-unsafe-io): a scratch system thrown away at
# the end needs no durability, and the syncs cost minutes on a busy disk.
mmdebstrap --quiet --variant=minbase --include=git,ca-certificates --dpkgopt=force-unsafe-io bookworm \
  "$rootfs" "$sources"
echo "root file system: $(du -sh "$rootfs" | cut -f1), made in $(($(date +%s) - step)) s"
cp /etc/resolv.conf "$rootfs/etc/resolv.conf"
# What a clone from the project's host gives: the commit checked out here.
git clone -q --bare "$PWD" "$rootfs/src.git"
mount -t proc proc "$rootfs/proc"
mount --bind /dev "$rootfs/dev"

in_root() { chroot "$rootfs" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 bash -c "$1"; }
as_user() {
  chroot --userspec=1000:1000 "$rootfs" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/home/newcomer LANG=C.UTF-8 \
    bash -c "$1"
}
in_root "mkdir -p /home/newcomer && chown 1000:1000 /home/newcomer"

no_sudo_line() {
  local out status=0
  # git refuses a repository owned by another user unless told it is safe.
  out=$(as_user "git config --global --add safe.directory /src.git && git clone -q /src.git ~/imx6-board-tools && \
    cd ~/imx6-board-tools && bash scripts/demo.sh" 2>&1) || status=$?
  echo "$out" | sed 's/^/  /'
  ((status == 2)) || { echo "  exit status $status, not 2"; return 1; }
  [[ $(grep -c . <<<"$out") -eq 1 ]] || { echo "  more than one line"; return 1; }
  grep -q "^demo.sh: missing Debian packages, and neither root nor sudo to install them: as root, run apt-get install cmake g++ make libgtest-dev libgmock-dev xxd libssl-dev$" <<<"$out"
}
step=$(date +%s)
check "as a user without root or sudo: the demo stops with one line, exit status 2" no_sudo_line
echo "  took $(($(date +%s) - step)) s"

demo_as_root() {
  local out status=0
  out=$(in_root "git clone -q /src.git /root/imx6-board-tools && \
    cd /root/imx6-board-tools && bash scripts/demo.sh" 2>&1) || status=$?
  ((status == 0)) || { echo "$out" | tail -n 30 | sed 's/^/  /'; echo "  exit status $status"; return 1; }
  # Its last part ran to the end: the SSI clocks of the audio DCD.
  echo "$out" | tail -n 8 | sed 's/^/  /'
  grep -q "clocksummary --clock 'SSI\*_CLK' samples/audio-dcd.txt" <<<"$out"
}
step=$(date +%s)
check "as root: the demo installs what it needs and runs to its end" demo_as_root
echo "  took $(($(date +%s) - step)) s"

echo "Quick-start stage took $(($(date +%s) - start)) s"
check_summary "Quick start"
