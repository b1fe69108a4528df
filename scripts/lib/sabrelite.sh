# Debian's own armhf kernel and busybox on QEMU's emulated i.MX 6Quad board
# (qemu-system-arm -M sabrelite). Source after scripts/lib/deps.sh.
#
#   sabrelite_install              QEMU, the ARM cross compiler, cpio; armhf package lists
#   sabrelite_fetch CACHE_DIR      downloads (once) and unpacks the kernel, the board's
#                                  device tree, the watchdog module and busybox; sets
#                                  SABRELITE_KERNEL, SABRELITE_DTB, SABRELITE_WDT, SABRELITE_BUSYBOX
#   sabrelite_initramfs ROOT OUT   packs ROOT (which holds the caller's programs and an
#                                  executable /test.sh) with busybox and /init into OUT
#   sabrelite_boot INITRD LOG [ARGS]
#                                  boots the board, runs /test.sh, powers off; succeeds only
#                                  when /test.sh exited 0 and the board reset itself in time;
#                                  ARGS go on the kernel command line (default clk_ignore_unused)
#
# QEMU's clock controller keeps the values written to its registers but does
# not act on them, so register checks compare exact values.

SABRELITE_TIMEOUT=${SABRELITE_TIMEOUT:-180}
SABRELITE_STATUS_MARK="sabrelite-test-status:"

sabrelite_install() {
  need_packages qemu-system-arm g++-arm-linux-gnueabihf cpio gzip xz-utils
  if ! dpkg --print-foreign-architectures | grep -qx armhf; then
    echo "Adding the armhf package architecture" >&2
    dpkg --add-architecture armhf
    apt-get update -qq >&2
  elif ! apt-cache show busybox-static:armhf >/dev/null 2>&1; then
    apt-get update -qq >&2
  fi
}

# The kernel package that the armmp meta-package currently depends on, e.g.
# linux-image-6.1.0-58-armmp: its version moves with the archive.
sabrelite_kernel_package() {
  apt-cache depends linux-image-armmp:armhf |
    sed -n 's/^ *Depends: \(linux-image-[^ ]*-armmp\)\(:armhf\)\?$/\1/p' | head -n1
}

# Downloads PACKAGE:armhf into DIR unless a .deb of it is there already;
# prints the .deb's path.
sabrelite_download() {
  local package=$1 dir=$2 deb
  deb=$(ls "$dir"/"${package}"_*_armhf.deb 2>/dev/null | head -n1 || true)
  if [[ -z $deb ]]; then
    (cd "$dir" && apt-get download -q "$package:armhf" >/dev/null 2>&1) || {
      echo "sabrelite: apt-get download $package:armhf failed" >&2
      return 1
    }
    deb=$(ls "$dir"/"${package}"_*_armhf.deb | head -n1)
  fi
  printf '%s\n' "$deb"
}

# Unpacks DEB into DIR once (DIR/.unpacked marks a complete unpack).
sabrelite_unpack() {
  local deb=$1 dir=$2
  [[ -f $dir/.unpacked && $(cat "$dir/.unpacked") == "$(basename "$deb")" ]] && return 0
  rm -rf "$dir" && mkdir -p "$dir"
  dpkg-deb -x "$deb" "$dir"
  basename "$deb" >"$dir/.unpacked"
}

# Sets kernel_package, kernel_deb and busybox_deb of the caller.
sabrelite_download_debs() {
  local debs=$1
  kernel_package=$(sabrelite_kernel_package)
  if [[ -z $kernel_package ]]; then
    echo "sabrelite: cannot resolve the kernel package of linux-image-armmp:armhf" >&2
    return 1
  fi
  # Older kernel packages left from an earlier archive state are dropped.
  find "$debs" -name 'linux-image-*_armhf.deb' ! -name "${kernel_package}_*" -delete
  kernel_deb=$(sabrelite_download "$kernel_package" "$debs") &&
    busybox_deb=$(sabrelite_download busybox-static "$debs")
}

sabrelite_fetch() {
  local cache=$1 kernel_package kernel_deb busybox_deb
  mkdir -p "$cache/debs"
  if ! sabrelite_download_debs "$cache/debs" 2>/dev/null; then
    # Package lists older than the archive may name a kernel it no longer has.
    apt-get update -qq >&2
    sabrelite_download_debs "$cache/debs" || return 1
  fi
  sabrelite_unpack "$kernel_deb" "$cache/kernel"
  sabrelite_unpack "$busybox_deb" "$cache/busybox"

  SABRELITE_KERNEL=$(ls "$cache"/kernel/boot/vmlinuz-* | head -n1)
  SABRELITE_DTB=$(find "$cache/kernel" -name imx6q-sabrelite.dtb | head -n1)
  SABRELITE_BUSYBOX=$cache/busybox/bin/busybox
  local module
  module=$(find "$cache/kernel/lib/modules" -name 'imx2_wdt.ko*' | head -n1)
  # busybox insmod takes a plain module: unpack a compressed one here.
  case $module in
    *.ko.xz)  xz -dc "$module" >"$cache/imx2_wdt.ko" ;;
    *.ko.zst) zstd -dcq "$module" >"$cache/imx2_wdt.ko" ;;
    *.ko.gz)  gzip -dc "$module" >"$cache/imx2_wdt.ko" ;;
    *.ko)     cp "$module" "$cache/imx2_wdt.ko" ;;
  esac
  SABRELITE_WDT=$cache/imx2_wdt.ko
  local f
  for f in "$SABRELITE_KERNEL" "$SABRELITE_DTB" "$SABRELITE_BUSYBOX" "$SABRELITE_WDT"; do
    if [[ ! -s $f ]]; then
      echo "sabrelite: missing after unpacking $kernel_package and busybox-static: ${f:-a file}" >&2
      return 1
    fi
  done
}

# /init: mounts the kernel file systems, runs /test.sh, prints its exit
# status, then resets the board through the watchdog (plain poweroff -f
# hangs on this board model, and QEMU ends on the reset with -no-reboot).
sabrelite_write_init() {
  cat >"$1" <<EOF
#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# Keep kernel messages off the console while the test prints.
echo 1 >/proc/sys/kernel/printk
/test.sh
echo "$SABRELITE_STATUS_MARK \$?"
insmod /lib/modules/imx2_wdt.ko
reboot -f
EOF
  chmod +x "$1"
}

sabrelite_initramfs() {
  local root=$1 out=$2
  if [[ ! -x $root/test.sh ]]; then
    echo "sabrelite: $root/test.sh is missing or not executable" >&2
    return 1
  fi
  mkdir -p "$root"/{bin,dev,proc,sys,tmp,lib/modules}
  cp "$SABRELITE_BUSYBOX" "$root/bin/busybox"
  cp "$SABRELITE_WDT" "$root/lib/modules/imx2_wdt.ko"
  sabrelite_write_init "$root/init"
  (cd "$root" && find . -mindepth 1 | LC_ALL=C sort | cpio -o -H newc --quiet -R 0:0) | gzip -9n >"$out"
}

# Boots INITRD, with the console (the board's second UART) in LOG.
sabrelite_boot() {
  local initrd=$1 log=$2 args=${3-clk_ignore_unused} status
  timeout --kill-after=10 "$SABRELITE_TIMEOUT" \
    qemu-system-arm -M sabrelite -smp 1 -m 1G -display none -no-reboot \
      -kernel "$SABRELITE_KERNEL" -dtb "$SABRELITE_DTB" -initrd "$initrd" \
      -append "console=ttymxc1,115200${args:+ $args}" \
      -serial null -serial stdio </dev/null >"$log" 2>&1 && status=0 || status=$?
  tr -d '\r' <"$log" >"$log.tmp" && mv "$log.tmp" "$log"
  if ((status == 124 || status == 137)); then
    echo "sabrelite: the board did not finish within ${SABRELITE_TIMEOUT} s (console in $log)" >&2
    return 1
  fi
  if ((status != 0)); then
    echo "sabrelite: qemu-system-arm exited with status $status (console in $log)" >&2
    return 1
  fi
  local test_status
  test_status=$(sed -n "s/^.*$SABRELITE_STATUS_MARK \([0-9]*\)\$/\1/p" "$log" | tail -n1)
  if [[ -z $test_status ]]; then
    echo "sabrelite: the test never reported its status (console in $log)" >&2
    return 1
  fi
  if [[ $test_status != 0 ]]; then
    echo "sabrelite: the test on the board exited with status $test_status (console in $log)" >&2
    return 1
  fi
}
