#!/usr/bin/env bash
# gatewarden on an emulated i.MX 6Quad board: cross-builds gatewarden (with
# the /dev/mem boardio backend) and clocksummary for ARM Linux, statically,
# boots Debian's armhf kernel on qemu-system-arm -M sabrelite with an
# initramfs of busybox, those programs and scripts/ci/sabrelite/gatewarden-test.sh
# (with kernel-clocks.sh, which holds clocksummary --live against the
# kernel's clk_summary), and fails unless that test passes and the board
# resets in time.
# Builds in build-arm/; downloads are kept in build-arm/sabrelite-cache/.
set -euo pipefail
cd "$(dirname "$0")/../.."
echo "== Emulated i.MX 6Quad board: gatewarden and clocksummary --live on qemu-system-arm -M sabrelite"
. scripts/lib/deps.sh
. scripts/lib/sabrelite.sh

need_packages cmake make
sabrelite_install

arm=build-arm
cmake -S . -B "$arm" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-armhf.cmake -DBOARD_TOOLS_TESTS=OFF >/dev/null
programs=(gatetool/gatewarden)
# clocksummary joins the run when this tree has it; the board test says so
# in a SKIP line otherwise.
targets=$(cmake --build "$arm" --target help)
if grep -qw clocksummary <<<"$targets"; then
  programs+=(gatetool/clocksummary)
fi
cmake --build "$arm" -j"$(nproc)" --target "${programs[@]##*/}"

sabrelite_fetch "$arm/sabrelite-cache"

root=$arm/sabrelite-root
rm -rf "$root"
mkdir -p "$root/lib"
for program in "${programs[@]}"; do
  cp "$arm/$program" "$root/"
done
cp scripts/lib/gate-effect.sh scripts/lib/check.sh scripts/ci/sabrelite/kernel-clocks.sh "$root/lib/"
cp scripts/ci/sabrelite/gatewarden-test.sh "$root/test.sh"
chmod +x "$root/test.sh"
sabrelite_initramfs "$root" "$arm/sabrelite-initrd.gz"

log=$arm/sabrelite-console.log
status=0
sabrelite_boot "$arm/sabrelite-initrd.gz" "$log" || status=$?
# The board's own lines, from the start of /init on.
sed -n '/Run \/init as init process/,$p' "$log" | grep -v '^\[' || true
if ((status != 0)); then
  echo "sabrelite: FAILED; the last console lines (all of them are in $log):"
  tail -n 40 "$log"
  exit 1
fi
echo "sabrelite: the board test passed"
