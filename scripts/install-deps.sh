#!/usr/bin/env bash
# Installs the Debian packages that Pizzadrop needs, when they are missing.
# apt-get as root, sudo otherwise.
#
#   install-deps.sh              building and running the toy
#   install-deps.sh test         and running every test
#   install-deps.sh cross-arm64  building for arm64 and running it under qemu
#   install-deps.sh cross-windows building for Windows and running it under
#                                Wine, in Xvfb with a window manager
#   install-deps.sh package      building this machine's own Debian package
#   install-deps.sh package-arm64 building the arm64 one on another machine
#   install-deps.sh package-test and checking both (amd64 and arm64): lint, a
#                                clean Debian root, the programs under Xvfb and qemu
#   install-deps.sh web          building the web page and testing it in Chromium,
#                                Firefox and WebKit
#   install-deps.sh package-windows  building the Windows zip and installer
#   install-deps.sh windows-test and running the Windows program, its tests
#                                and its packages under Wine, in Xvfb with openbox
#   install-deps.sh wayland-test and running the Linux program's Wayland tests
#                                under sway, on wlroots' headless back-end
#   install-deps.sh measure      the figures scripts of docs/measuring.md on
#                                Linux: what the tests need, and valgrind
#   install-deps.sh measure-windows  the Windows program's figures under Wine
#                                (scripts/measure_windows_scale.sh)
#
# A script that needs a group says so by running this with the group's name,
# and scripts/check-docs.py checks that every group named so is one of these.
set -euo pipefail

# The Linux program's two windows: X11 through SDL2, and Wayland's own
# (the client library and wayland-scanner, the protocols' XML, the
# keyboard's layouts, libdecor's frame, and the session bus for the screen
# saver where the compositor has no idle inhibitor). libdecor draws its frame
# only through a plugin, which libdecor-0-0 merely recommends: every group
# that runs the program names the cairo one.
packages=(cmake make g++ pkg-config libsdl2-dev libx11-dev
          libwayland-dev wayland-protocols libxkbcommon-dev libdecor-0-dev libdbus-1-dev
          libdecor-0-plugin-1-cairo)
foreign=""
case "${1:-}" in
  "") ;;
  test|measure)
    # python3 runs the check of the README's and docs' links;
    # scripts/measure_usage.sh drives the toy with xdotool, counts its
    # frames with strace and sets a scaled desktop's resources with xprop,
    # as the scale tests set a test display's.
    # dbus-daemon gives the screen saver's test a session bus of its own.
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
               xvfb xfonts-base libxtst-dev imagemagick python3 xdotool strace x11-utils dbus-daemon)
    # scripts/count_instructions.sh counts a frame's instructions with
    # callgrind.
    [[ $1 != measure ]] || packages+=(valgrind)
    ;;
  cross-arm64)
    foreign=arm64
    # wayland-scanner runs here: the native libwayland-dev's.
    packages+=(g++-aarch64-linux-gnu qemu-user libsdl2-dev:arm64 libx11-dev:arm64
               libwayland-dev:arm64 libxkbcommon-dev:arm64 libdecor-0-dev:arm64 libdbus-1-dev:arm64
               libgtest-dev:arm64 libbenchmark-dev:arm64)
    ;;
  cross-windows|measure-windows)
    # GoogleTest as sources, built with mingw-w64; its tests that open a
    # window run under Wine in a private Xvfb with openbox, which Wine needs
    # to make a window active. The picture script draws the program's icon.
    packages=(cmake make g++-mingw-w64-x86-64-posix googletest wine wine64 xvfb xfonts-base openbox python3)
    # scripts/measure_windows_scale.sh clicks with xdotool and finds the
    # client area with xwininfo.
    [[ $1 != measure-windows ]] || packages+=(xdotool x11-utils)
    ;;
  package)
    # This machine's own package: its program built natively, the icons
    # drawn by the picture script, dpkg's tools.
    packages+=(dpkg-dev python3)
    ;;
  package-arm64|package-test)
    foreign=arm64
    packages+=(dpkg-dev python3 g++-aarch64-linux-gnu libsdl2-dev:arm64 libx11-dev:arm64
               libwayland-dev:arm64 libxkbcommon-dev:arm64 libdecor-0-dev:arm64 libdbus-1-dev:arm64)
    if [[ $1 == package-test ]]; then
      packages+=(lintian desktop-file-utils appstream mmdebstrap gpg mount qemu-user
                 libgtest-dev libgmock-dev xvfb xfonts-base libxtst-dev imagemagick)
    fi
    ;;
  web)
    # GoogleTest as sources, built with emcc; ImageMagick decodes the
    # pictures the page is compared with. Emscripten's tools and the browser
    # tests run on node: Debian's when the machine has none of its own.
    # Firefox and WebKitGTK's MiniBrowser (webkit2gtk-driver brings it) run
    # with windows in Xvfb with openbox, driven by xdotool; xprop tells when
    # openbox is up.
    packages=(cmake make emscripten libgtest-dev imagemagick chromium firefox-esr webkit2gtk-driver
              xvfb xfonts-base openbox xdotool x11-utils)
    command -v node >/dev/null || packages+=(nodejs)
    command -v npm >/dev/null || packages+=(npm)
    ;;
  package-windows)
    # The program from mingw-w64 (the POSIX threads flavour), the icon from
    # the picture script, the installer from NSIS.
    packages=(cmake make python3 dpkg-dev g++-mingw-w64-x86-64-posix nsis zip)
    ;;
  windows-test)
    # Wine runs the Windows programs; Wine makes a window active only
    # through a window manager, so the X server gets openbox. The harness
    # that drives them is this machine's own end-to-end build; icoutils
    # reads the program's resources; xprop (x11-utils) reads the display's
    # Xft.dpi, which the launcher hands to Wine as its DPI.
    packages+=(libgtest-dev libgmock-dev xvfb xfonts-base libxtst-dev imagemagick
               wine wine64 openbox unzip icoutils x11-utils)
    ;;
  wayland-test)
    # sway on wlroots' headless back-end is the compositor; grim reads its
    # pixels and wtype types. The tests' own pointer speaks wlroots' virtual
    # pointer protocol through libwayland-client, its code written by
    # wayland-scanner (libwayland-dev brings both). The harness builds
    # beside the X one, so it needs what that needs. libdecor draws the
    # window's frame through its cairo plugin where the compositor draws
    # none. The same tests run under weston on its headless back-end (its
    # screenshooter reads the pixels), under KWin's virtual back-end (pixels
    # from its screenshot interface on the session bus, input through its
    # fake-input protocol, whose XML plasma-wayland-protocols has) and under
    # a headless mutter (input through its remote desktop interface); each
    # of the last two gets a session bus of its own from dbus-run-session
    # (dbus-daemon), and the harness talks to them through libdbus-1 (and
    # to KWin's scripting with dbus-send, from dbus-bin). KWin draws the
    # window's frame through its decoration style, Breeze, which Plasma
    # brings and kwin-wayland does not.
    packages+=(libgtest-dev libgmock-dev xvfb xfonts-base libxtst-dev imagemagick
               sway grim wtype libwayland-dev libdecor-0-plugin-1-cairo
               weston kwin-wayland kwin-style-breeze plasma-wayland-protocols mutter dbus-daemon dbus-bin
               libdbus-1-dev)
    ;;
  *) echo "usage: $0 [test|cross-arm64|cross-windows|package|package-arm64|package-test|web|package-windows|windows-test|wayland-test|measure|measure-windows]" >&2; exit 2 ;;
esac

if [[ $(id -u) -eq 0 ]]; then sudo=(); else sudo=(sudo); fi

updated=false
if [[ -n "$foreign" ]] && ! dpkg --print-foreign-architectures | grep -qx "$foreign"; then
  echo "== adding the $foreign architecture to dpkg"
  "${sudo[@]}" dpkg --add-architecture "$foreign"
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  updated=true
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  echo "== all needed packages are installed"
  exit 0
fi

echo "== installing missing packages: ${missing[*]}"
# Another apt on the machine (a second group installing, the system's own
# upgrades) holds dpkg's lock for a while: wait for it rather than fail.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
# CI's machine is thrown away after its run, so there dpkg need not sync
# every file it unpacks to the disk, one by one.
unpack=()
[[ ${CI:-} != true ]] || unpack=(-o DPkg::Options::=--force-unsafe-io)
$updated || "${sudo[@]}" apt-get "${wait_for_lock[@]}" update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get "${wait_for_lock[@]}" "${unpack[@]}" install -y -qq \
  --no-install-recommends "${missing[@]}"
