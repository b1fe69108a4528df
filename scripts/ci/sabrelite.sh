#!/usr/bin/env bash
# gatewarden on an emulated i.MX 6Quad board: takes gatewarden (with the
# /dev/mem boardio backend) and clocksummary out of the armhf package that
# scripts/package.sh makes (static ARM programs), boots Debian's armhf
# kernel on qemu-system-arm -M sabrelite with an initramfs of busybox, those
# programs and scripts/ci/sabrelite/gatewarden-test.sh (with kernel-clocks.sh,
# which holds clocksummary --live against the kernel's clk_summary), and
# fails unless that test passes and the board resets in time.
# The package is made in dist/ (build in build-pkg-armhf/); the board's
# files are kept in build-arm/, downloads in build-arm/sabrelite-cache/.
set -euo pipefail
cd "$(dirname "$0")/../.."
echo "== Emulated i.MX 6Quad board: gatewarden and clocksummary --live of the armhf package on qemu-system-arm -M sabrelite"
. scripts/lib/deps.sh
. scripts/lib/sabrelite.sh
# The packages are built with warnings as errors here.
export BOARD_TOOLS_WERROR=ON

sabrelite_install

bash scripts/package.sh armhf
version=$(sed -n 's/^project(imx6_board_tools VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
arm=build-arm
mkdir -p "$arm"
rm -rf "$arm/package"
dpkg-deb -x "dist/imx6-board-tools_${version}_armhf.deb" "$arm/package"
programs=("$arm/package/usr/bin/gatewarden" "$arm/package/usr/bin/clocksummary")

sabrelite_fetch "$arm/sabrelite-cache"

root=$arm/sabrelite-root
rm -rf "$root"
mkdir -p "$root/lib"
cp "${programs[@]}" "$root/"
cp scripts/lib/gate-effect.sh scripts/lib/check.sh scripts/ci/sabrelite/kernel-clocks.sh \
  scripts/ci/sabrelite/kernel-clock-map.txt "$root/lib/"
cp scripts/ci/sabrelite/gatewarden-test.sh "$root/test.sh"
chmod +x "$root/test.sh"
sabrelite_initramfs "$root" "$arm/sabrelite-initrd.gz"

# Two boots: with clk_ignore_unused, the gates as the boot left them; without
# it, the kernel turns off every gate no driver uses before the test runs.
for args in clk_ignore_unused ""; do
  log=$arm/sabrelite-console${args:+-$args}.log
  echo "== boot: kernel command line console=ttymxc1,115200${args:+ $args}"
  status=0
  sabrelite_boot "$arm/sabrelite-initrd.gz" "$log" "$args" || status=$?
  # The board's own lines, from the start of /init on.
  sed -n '/Run \/init as init process/,$p' "$log" | grep -v '^\[' || true
  if ((status != 0)); then
    echo "sabrelite: FAILED; the last console lines (all of them are in $log):"
    tail -n 40 "$log"
    exit 1
  fi
done
echo "sabrelite: the board test passed, with and without clk_ignore_unused"
