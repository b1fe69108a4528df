# Windows host toolchain and a headless 64-bit wine to run what it builds.
# Source after scripts/lib/deps.sh.
#
#   mingw_install          x86_64-w64-mingw32 cross compiler (win32 threads: the tools start none)
#   wine_start PREFIX_DIR  installs wine, makes a private prefix in PREFIX_DIR
#                          (once), starts a persistent wineserver for it
#   wine_stop              ends that wineserver
#   $WINE64                the 64-bit loader: "$WINE64" prog.exe args...
#
# Only x86_64 is built and run: an i686 build would need 32-bit wine.

mingw_install() {
  need_packages g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64
}

# Headless settings, exported for every wine run that follows:
# no debug channel output, no Mono or Gecko install prompts, no display.
wine_environment() {
  export WINEPREFIX="$1"
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINEARCH=win64
  # Wine turns Unix file names and command-line arguments into UTF-16
  # through the locale's character set: UTF-8, whatever the caller's locale.
  export LC_ALL=C.UTF-8
  unset DISPLAY WAYLAND_DISPLAY
  # Debian installs the 64-bit loader outside PATH; the plain "wine" wrapper
  # picks it too, but only after looking for a 32-bit one.
  WINE64=/usr/lib/wine/wine64
  [[ -x $WINE64 ]] || WINE64="$(command -v wine64)"
  export WINE64 WINELOADER="$WINE64"
}

wine_start() {
  local prefix
  prefix="$(mkdir -p "$1" && cd "$1" && pwd)"
  need_packages wine wine64
  wine_environment "$prefix"
  if [[ ! -f "$prefix/system.reg" ]]; then
    echo "Creating wine prefix $prefix" >&2
    wineboot --init >/dev/null 2>&1 </dev/null
    wineserver -w
  fi
  # A persistent server: without it each run starts its own and its exit
  # waits about 2 s for the server to time out. Its streams go to /dev/null
  # so that no captured run inherits an open pipe from it. It exits with
  # status 2 when a server for this prefix runs already, which is as good.
  wineserver -p >/dev/null 2>&1 </dev/null || true
}

wine_stop() {
  wineserver -k >/dev/null 2>&1 </dev/null || true
}
