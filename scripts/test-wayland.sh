#!/usr/bin/env bash
# The Linux program on Wayland, with no X server: its end-to-end tests
# (tests/e2e/wayland), each under a compositor of its own: sway on wlroots'
# headless back-end (pixels read with grim, keys typed with wtype, the
# pointer driven through wlroots' virtual pointer), weston on its headless
# back-end (pixels from weston-screenshooter), KWin on its virtual back-end
# (pixels from its screenshot interface, input through its fake input) and a
# headless mutter (input through its remote desktop interface), the last two
# each on a session bus of its own. The compositors will not run as
# root, so as root this runs the tests as an ordinary user, pizzadrop-wayland,
# which it creates if missing (no password, no login shell), in a private
# runtime directory of that user's; as anyone else, as that user. The tests
# run in as many shards side by side as there are cores. It builds the
# Release tree (build, or PIZZADROP_WAYLAND_BUILD) if needed, and prints how
# long the tests took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${PIZZADROP_JOBS:-$(nproc)}
build=${PIZZADROP_WAYLAND_BUILD:-$root/build}
user=pizzadrop-wayland

"$root/scripts/install-deps.sh" wayland-test
for tool in sway swaymsg grim wtype weston weston-screenshooter kwin_wayland mutter dbus-run-session; do
  command -v "$tool" >/dev/null || { echo "no $tool: the Wayland tests cannot run" >&2; exit 1; }
done

[[ -f $build/CMakeCache.txt ]] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
tools=(pizzadrop_virtual_pointer pizzadrop_kwin_fake_input pizzadrop_kwin_screenshot pizzadrop_mutter_remote
       pizzadrop_fake_screensaver)
cmake --build "$build" -j"$jobs" --target pizzadrop pizzadrop_wayland_test "${tools[@]}"
# A program without its Wayland back-end would fail every test for want of
# X; say so once.
# grep reads all of ldd's output: with -q it could stop early, and ldd's
# broken pipe would fail the pipeline.
if ! ldd "$build/pizzadrop" | grep 'libwayland-client' >/dev/null; then
  echo "$build/pizzadrop has no Wayland back-end (it does not link libwayland-client)" >&2
  exit 1
fi

run=$(mktemp -d -t pizzadrop-wayland-XXXXXX)
cleanup() { rm -rf "$run"; }
trap cleanup EXIT
if [[ $(id -u) -eq 0 ]]; then
  if ! id -u "$user" >/dev/null 2>&1; then
    echo "== creating the user $user, who runs sway and the program"
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user"
  fi
  chown "$user:" "$run"
  as_user=(runuser -u "$user" --)
else
  as_user=()
fi
chmod 0700 "$run"  # the runtime directory of that user's alone, as Wayland wants it
mkdir "$run/trail"
[[ -n ${as_user[*]} ]] && chown "$user:" "$run/trail"

test_program=$build/tests/pizzadrop_wayland_test
settings=(PIZZADROP_E2E_PROGRAM="$build/pizzadrop")
# The user must read the build and the pictures; where it cannot, it gets
# copies of its own.
if ! "${as_user[@]}" test -x "$test_program" -a -x "$build/pizzadrop" -a -x "$build/tests/pizzadrop_virtual_pointer" \
    -a -x "$build/tests/pizzadrop_kwin_screenshot" -a -r "$root/data/background.bmp" -a -r "$root/data/pizza.bmp"; then
  mkdir "$run/copies"
  cp "$test_program" "$build/pizzadrop" "${tools[@]/#/$build/tests/}" "$root/data/background.bmp" \
    "$root/data/pizza.bmp" "$run/copies/"
  [[ -n ${as_user[*]} ]] && chown -R "$user:" "$run/copies"
  test_program=$run/copies/pizzadrop_wayland_test
  settings=(PIZZADROP_E2E_PROGRAM="$run/copies/pizzadrop"
            PIZZADROP_E2E_VIRTUAL_POINTER="$run/copies/pizzadrop_virtual_pointer"
            PIZZADROP_E2E_TOOLS_DIR="$run/copies" PIZZADROP_E2E_DATA_DIR="$run/copies")
fi

start=$(date +%s.%N)
pids=()
for ((shard = 0; shard < jobs; ++shard)); do
  (cd "$run" && "${as_user[@]}" env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u SWAYSOCK \
    HOME="$run" XDG_RUNTIME_DIR="$run" TMPDIR="$run" PIZZADROP_TRAIL_DIR="$run/trail" "${settings[@]}" \
    GTEST_TOTAL_SHARDS="$jobs" GTEST_SHARD_INDEX="$shard" "$test_program" --gtest_color=no \
    >"$run/shard-$shard.log" 2>&1) &
  pids+=($!)
done
failed=false
for ((shard = 0; shard < jobs; ++shard)); do
  if ! wait "${pids[$shard]}"; then failed=true; fi
done
awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "Wayland tests: %.1f s\n", e - s }'

if $failed; then
  cat "$run"/shard-*.log
  trail=$(mktemp -d -t pizzadrop-trail-XXXXXX)
  cp "$run"/shard-*.log "$trail/"
  cp -r "$run/trail/." "$trail/" 2>/dev/null || true
  echo "the Wayland tests failed; the trail (the logs, sway's output at each first failure): $trail" >&2
  exit 1
fi
grep -h -E '^\[  (PASSED|SKIPPED) ' "$run"/shard-*.log
