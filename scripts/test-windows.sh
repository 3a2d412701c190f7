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
#   test-windows.sh [unit] [e2e] [soak]
#
# runs the stages named (the end-to-end tests and the soak when none is):
# unit is the Windows unit tests (build-windows), in an Xvfb with openbox for
# the tests that open a window. PIZZADROP_SOAK_SEED replays a soak's seed;
# PIZZADROP_E2E_FILTER (a ctest -R pattern, such as Scale) runs only the
# end-to-end tests it matches.
# A stage that fails keeps its logs and screenshots in a trail folder
# (PIZZADROP_TRAIL_DIR, or a new one in the temporary folder) and says where.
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
trap 'wine_display_stop; wine_prefix_remove' EXIT

stages=("$@")
((${#stages[@]})) || stages=(e2e soak)
wants() { [[ " ${stages[*]} " == *" $1 "* ]]; }
for stage in "${stages[@]}"; do
  [[ $stage == @(unit|e2e|soak) ]] || { echo "usage: $0 [unit] [e2e] [soak]" >&2; exit 2; }
done
# Kept only when a stage fails.
trail=${PIZZADROP_TRAIL_DIR:-}
trail_made=
[[ -n $trail ]] || trail=$(mktemp -d -t pizzadrop-trail-XXXXXX) trail_made=$trail
mkdir -p "$trail"
export PIZZADROP_TRAIL_DIR=$trail
trail_kept() {
  echo "== the trail of this failure (logs, screenshots of the X display, the seed): $trail" >&2
  exit 1
}
trail_done() { [[ -z $trail_made ]] || rm -rf "$trail_made"; }

if wants unit; then
  if [[ -f $root/build-windows/CMakeCache.txt ]]; then
    cmake --build "$root/build-windows" -j"$(nproc)"
  else
    "$root/scripts/cross-build.sh" windows
  fi
  echo "== the Windows unit tests, under Wine"
  # The tests that open a window need a display with a window manager; one
  # large enough that the window fits it at 300 %, where a test takes it.
  wine_display_start 3840x2160
  # At 100 %, the DPI of this display, whatever an end-to-end test at
  # another scale left in the prefix.
  "$root/tests/e2e/wine-launch.sh" cmd /c exit >/dev/null 2>&1
  if ! ctest --test-dir "$root/build-windows" --output-on-failure -j"$(nproc)" \
      --output-log "$trail/windows-unit.log"; then
    import -window root "$trail/windows-unit-display.png" 2>/dev/null || true
    trail_kept
  fi
  wine_display_stop
fi
wants e2e || wants soak || { trail_done; exit 0; }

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
# Through the launcher, which with no display to ask gives Wine the DPI of
# 100 %: a test at another scale may have left the prefix at its own.
offset=$("$root/tests/e2e/wine-launch.sh" "$helper/frame_offset.exe" | tr -d '\r')
rm -rf "$helper"
echo "== under this Wine the client area lies ($offset) from the frame's corner"

# openbox as it comes, but for one binding: a press on a window makes openbox
# focus it, and Wine then activates the window on the focus message, an X
# event apart from the press that openbox passes on after it. When Wine's
# message loop takes the two in different passes, a frame can come between
# them and see the window active with no button down, then the press as a
# new one: the click that activates the window drops a pizza. Without the
# binding the press comes to Wine alone, and Wine activates the window while
# it hands over the press, as Windows does: within the one message.
openbox_config=$(mktemp -t pizzadrop-openbox-XXXXXX.xml)
trap 'rm -f "$openbox_config"; wine_display_stop; wine_prefix_remove' EXIT
sed '/<context name="Client">/,/<\/context>/{/<action name="Focus"\/>/d}' /etc/xdg/openbox/rc.xml >"$openbox_config"
if cmp -s /etc/xdg/openbox/rc.xml "$openbox_config"; then
  echo "openbox's configuration has no focus on a press in a window to leave out" >&2
  exit 1
fi
window_manager="openbox --config-file $openbox_config"

# Each test starts Wine's server and desktop afresh, which takes 4 to 5 s
# here before the program runs: the checks of how soon its window appears
# allow for that.
wine_start=6000

if wants e2e; then
  echo "== end-to-end tests of the Windows program, under Wine with openbox"
  # Wine reads its DPI from the registry once, as the program starts: an
  # Xft.dpi changed while it runs does not reach it, and the scale test of
  # that change skips itself.
  PIZZADROP_E2E_PROGRAM="$root/build-windows/pizzadrop.exe" PIZZADROP_E2E_LAUNCHER="$root/tests/e2e/wine-launch.sh" \
    PIZZADROP_E2E_WINDOW_MANAGER="$window_manager" PIZZADROP_E2E_FRAME_OFFSET="$offset" \
    PIZZADROP_E2E_LAUNCH_ALLOWANCE_MS="$wine_start" PIZZADROP_E2E_SCALE_AT_START_ONLY=1 \
    ctest --test-dir "$root/build" --output-on-failure -j1 -L e2e -E "$pattern" ${PIZZADROP_E2E_FILTER:+-R "$PIZZADROP_E2E_FILTER"} \
    --output-log "$trail/windows-e2e.log" || trail_kept
fi
wants soak || { trail_done; exit 0; }

echo "== a minute of random clicks, keys, focus changes, close requests and Alt+Enter, under Wine with openbox"
soak_log=$trail/windows-soak.log
if ! PIZZADROP_E2E_PROGRAM="$root/build-windows/pizzadrop.exe" PIZZADROP_E2E_LAUNCHER="$root/tests/e2e/wine-launch.sh" \
  PIZZADROP_E2E_WINDOW_MANAGER="$window_manager" PIZZADROP_E2E_LAUNCH_ALLOWANCE_MS="$wine_start" \
  "$root/build/tests/pizzadrop_soak" --seconds "${PIZZADROP_SOAK_SECONDS:-60}" \
  ${PIZZADROP_SOAK_SEED:+--seed "$PIZZADROP_SOAK_SEED"} >"$soak_log" 2>&1; then
  cat "$soak_log"
  seed=$(sed -n 's/^soak: .* seed \([0-9]*\) .*/\1/p' "$soak_log" | head -n 1)
  echo "== replay it: PIZZADROP_SOAK_SEED=$seed scripts/test-windows.sh soak" >&2
  trail_kept
fi
tail -n 1 "$soak_log"
trail_done
