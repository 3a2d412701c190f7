#!/usr/bin/env bash
# The whole program on the headless platform: built with
# -DPIZZADROP_PLATFORM=headless into build-headless, with neither SDL nor X,
# its unit tests and its scripted end-to-end tests (label headless), which
# need no display and no window manager. Prints how long the tests took.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=${PIZZADROP_JOBS:-$(nproc)}
# GoogleTest and ImageMagick, which the scripted tests read the frames with.
"$root/scripts/install-deps.sh" test

cmake -S "$root" -B "$root/build-headless" -DCMAKE_BUILD_TYPE=Release -DPIZZADROP_PLATFORM=headless \
  -DPIZZADROP_BENCH=OFF >/dev/null
cmake --build "$root/build-headless" -j"$jobs"

# Nothing of a window system may come in, not even through another library.
if ldd "$root/build-headless/pizzadrop" | grep -E 'libSDL|libX11|libxcb'; then
  echo "the headless program links a window system" >&2
  exit 1
fi

start=$(date +%s.%N)
# No display: whatever needs one would fail here rather than find one.
env -u DISPLAY -u WAYLAND_DISPLAY ctest --test-dir "$root/build-headless" --output-on-failure -j"$jobs"
awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "headless tests: %.1f s\n", e - s }'
