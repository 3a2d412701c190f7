#!/usr/bin/env bash
# The end-to-end tests of the Windows program: this machine's harness (the
# Linux build's pizzadrop_e2e_test, in build/) drives
# build-windows/pizzadrop.exe under Wine, as it drives the arm64 program
# under qemu; then the soak (build/tests/pizzadrop_soak) gives it a minute of
# random clicks, keys, focus changes, close requests and Alt+Enter. Each test has its own Xvfb with openbox as the window manager,
# since Wine makes a window active only through one; the tests run one after
# another, since Wine's server belongs to one display at a time. All of them
# share one Wine prefix: the test command's, or one this script makes.
#
# Wine draws no frame of its own: it puts the client area where Windows
# would and lets the window manager frame it. So the frame's corner is
# checked through the client area, which lies the frame's border and caption
# further in, as the Windows under test sizes them (tests/e2e/win32).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh" windows-test
unset DISPLAY
# shellcheck source=wine-env.sh
source "$root/scripts/wine-env.sh"
trap wine_prefix_remove EXIT

# The checks that do not apply to a Windows program under Wine, and why:
excluded=(
  # Windows has no display server to lose; under Wine the X server's end
  # takes Wine's own X library down, which prints its own lines.
  'WindowTest\.EndsWithOneLineWhenTheDisplayGoesAway'
  # The window manager fits a window larger than the screen onto it, where
  # Windows would leave the frame's corner off the screen.
  'PlacementTest\..*/400x501'
  # It needs a window that does not take the focus when it appears, and a
  # click that does not activate the window it lands on: what an X server
  # without a window manager does, and neither Windows nor openbox.
  'SceneTest\.AnInactiveWindowKeepsAnimatingButTakesNoClicks'
  # Permission bits, and the program started as another user: Wine runs
  # only for the owner of its prefix. Windows' own hostile files (a folder,
  # a file held open without sharing, a huge sparse file) are in the tests
  # here and in the Windows unit tests.
  'HostileTest\..*Unreadable'
)
pattern=$(IFS='|'; echo "${excluded[*]}")

if [[ ! -f $root/build/CMakeCache.txt ]]; then
  cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
echo "== building the end-to-end harness and the soak in build"
cmake --build "$root/build" -j"$(nproc)" --target pizzadrop_e2e_test pizzadrop_soak
if [[ -f $root/build-windows/CMakeCache.txt ]]; then
  cmake --build "$root/build-windows" -j"$(nproc)" --target pizzadrop
else
  "$root/scripts/cross-build.sh" windows
fi

helper=$(mktemp -d)
x86_64-w64-mingw32-gcc -O2 -Wall -Wextra -o "$helper/frame_offset.exe" "$root/tests/e2e/win32/frame_offset.c"
offset=$(wine "$helper/frame_offset.exe" | tr -d '\r')
rm -rf "$helper"
echo "== under this Wine the client area lies ($offset) from the frame's corner"

# Each test starts Wine's server and desktop afresh, which takes 4 to 5 s
# here before the program runs: the checks of how soon its window appears
# allow for that.
wine_start=6000

echo "== end-to-end tests of the Windows program, under Wine with openbox"
PIZZADROP_E2E_PROGRAM="$root/build-windows/pizzadrop.exe" PIZZADROP_E2E_LAUNCHER="$root/tests/e2e/wine-launch.sh" \
  PIZZADROP_E2E_WINDOW_MANAGER=openbox PIZZADROP_E2E_FRAME_OFFSET="$offset" \
  PIZZADROP_E2E_LAUNCH_ALLOWANCE_MS="$wine_start" \
  ctest --test-dir "$root/build" --output-on-failure -j1 -L e2e -E "$pattern"

echo "== a minute of random clicks, keys, focus changes, close requests and Alt+Enter, under Wine with openbox"
soak_log=$(mktemp)
if ! PIZZADROP_E2E_PROGRAM="$root/build-windows/pizzadrop.exe" PIZZADROP_E2E_LAUNCHER="$root/tests/e2e/wine-launch.sh" \
  PIZZADROP_E2E_WINDOW_MANAGER=openbox \
  "$root/build/tests/pizzadrop_soak" --seconds "${PIZZADROP_SOAK_SECONDS:-60}" >"$soak_log" 2>&1; then
  cat "$soak_log"
  rm -f "$soak_log"
  exit 1
fi
tail -n 1 "$soak_log"
rm -f "$soak_log"
