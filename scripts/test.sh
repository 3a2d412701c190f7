#!/usr/bin/env bash
# Builds Pizzadrop and runs every test: the picture reader's fuzzer for a
# bounded time, the unit and end-to-end tests in a Release build, a short soak
# of the real program, the unit tests of a build with the scalar drawing loops
# alone, the arm64 build's unit tests and end-to-end tests under qemu, the
# same tests again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# threaded tests under ThreadSanitizer, the web page (scripts/test-web.sh),
# the Debian packages (scripts/test-package.sh), and the Windows program
# under Wine: its unit tests, its end-to-end tests and a short soak
# (scripts/test-windows.sh) and its zip and installer (scripts/test-windows-package.sh). Each
# end-to-end test starts its own Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh" test
jobs=$(nproc)

build() {  # build DIR CMAKE-ARGS...
  local dir=$1; shift
  echo "== building $dir"
  cmake -S "$root" -B "$root/$dir" "$@" >/dev/null
  cmake --build "$root/$dir" -j"$jobs"
}

echo "== fuzzing the picture reader"
"$root/scripts/fuzz.sh" "${PIZZADROP_FUZZ_SECONDS:-60}"

build build -DCMAKE_BUILD_TYPE=Release
echo "== tests, Release"
# A failure's logs and screenshots of its X display stay in a trail folder.
trail=$(mktemp -d -t pizzadrop-trail-XXXXXX)
if ! PIZZADROP_TRAIL_DIR=$trail ctest --test-dir "$root/build" --output-on-failure -j"$jobs" \
    --output-log "$trail/release.log"; then
  echo "== the trail of this failure (the log, screenshots of the X displays): $trail" >&2
  exit 1
fi

echo "== the headless platform: the whole program, scripted, with no display"
"$root/scripts/test-headless.sh"

echo "== a minute of random clicks, keys, focus changes and close requests"
soak_log=$trail/soak.log
if ! PIZZADROP_TRAIL_DIR=$trail "$root/build/tests/pizzadrop_soak" --seconds "${PIZZADROP_SOAK_SECONDS:-60}" \
    ${PIZZADROP_SOAK_SEED:+--seed "$PIZZADROP_SOAK_SEED"} >"$soak_log" 2>&1; then
  cat "$soak_log"
  seed=$(sed -n 's/^soak: .* seed \([0-9]*\) .*/\1/p' "$soak_log" | head -n 1)
  echo "== replay it: PIZZADROP_SOAK_SEED=$seed scripts/busy.sh linux-soak; the trail (the log, a screenshot): $trail" >&2
  exit 1
fi
tail -n 1 "$soak_log"
rm -rf "$trail"

build build-scalar -DCMAKE_BUILD_TYPE=Release -DPIZZADROP_VECTOR_KERNELS=OFF -DPIZZADROP_BENCH=OFF
echo "== unit tests, the scalar drawing loops alone"
ctest --test-dir "$root/build-scalar" --output-on-failure -j"$jobs" -L "unit|threads"

"$root/scripts/cross-build.sh" arm64
echo "== arm64 unit tests, under qemu"
ctest --test-dir "$root/build-arm64" --output-on-failure -j"$jobs"
echo "== arm64 end-to-end tests: this machine's harness drives the arm64 program under qemu"
PIZZADROP_E2E_PROGRAM="$root/build-arm64/pizzadrop" PIZZADROP_E2E_LAUNCHER=qemu-aarch64 \
  ctest --test-dir "$root/build" --output-on-failure -j"$jobs" -L e2e

build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIZZADROP_SANITIZE=address,undefined \
  -DPIZZADROP_BENCH=OFF
echo "== tests, AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"

build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIZZADROP_SANITIZE=thread -DPIZZADROP_BENCH=OFF
echo "== threaded tests, ThreadSanitizer"
ctest --test-dir "$root/build-tsan" --output-on-failure -j"$jobs" -L threads

echo "== the web page: unit tests under node, the page in headless Chromium"
"$root/scripts/test-web.sh"

echo "== Debian packages: lint, contents, a clean Debian 12 root, arm64 under qemu"
"$root/scripts/test-package.sh"

echo "== the Windows program: built with mingw-w64, its unit tests under Wine"
"$root/scripts/install-deps.sh" windows-test
"$root/scripts/cross-build.sh" windows
# One Wine prefix for the Windows unit and end-to-end tests, in a temporary
# folder; the package checks make a fresh one of their own. Wine's tools
# show nothing on the caller's display: each end-to-end test has its own.
unset DISPLAY
# shellcheck source=wine-env.sh
source "$root/scripts/wine-env.sh"
trap wine_prefix_remove EXIT
"$root/scripts/test-windows.sh" unit

echo "== the Windows program's end-to-end tests and soak: this machine's harness drives it under Wine"
"$root/scripts/test-windows.sh"

echo "== the Windows zip and installer: contents, the program from both, a silent install and uninstall"
"$root/scripts/test-windows-package.sh"
