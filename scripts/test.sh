#!/usr/bin/env bash
# Builds Pizzadrop and runs every test: the links and commands of the README
# and docs/, the picture reader's fuzzer for a bounded time, the unit and
# end-to-end tests in a Release build, the same program on Wayland under sway,
# weston, KWin and mutter as an ordinary user (scripts/test-wayland.sh), a
# short soak of the real program, the unit tests of a build with the scalar
# drawing loops alone, the arm64 build's unit tests and end-to-end tests under
# qemu, the same tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, the
# web page (scripts/test-web.sh), the Debian packages
# (scripts/test-package.sh), and the Windows program under Wine: its unit
# tests, its end-to-end tests and a short soak (scripts/test-windows.sh) and
# its zip and installer (scripts/test-windows-package.sh). Each end-to-end
# test starts its own Xvfb.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
"$root/scripts/install-deps.sh" test
jobs=$(nproc)

# Each heading says when it came, in minutes and seconds of the whole
# command, so a slow run's log shows where its time went: say for a step,
# stage for the start of a stage.
say() {
  printf '== [%d:%02d] %s\n' $((SECONDS / 60)) $((SECONDS % 60)) "$*"
}
# stage NAME HEADING: a stage of the test command begins here and runs until
# the next one begins. NAME is the first cell of the stage's row in the table
# of stages in docs/testing.md, which lists them in this order; a new stage
# takes a row there, and scripts/check-docs.py holds the two to each other.
stage() {
  local name=$1; shift
  say "[$name] $*"
}

build() {  # build DIR CMAKE-ARGS...
  local dir=$1; shift
  say "building $dir"
  cmake -S "$root" -B "$root/$dir" "$@" >/dev/null
  cmake --build "$root/$dir" -j"$jobs"
}

stage "the docs" "the README and docs/: every link leads to a file and heading, every script they name is there"
"$root/scripts/check-docs.py"

stage "the fuzzer" "fuzzing the picture reader"
"$root/scripts/fuzz.sh" "${PIZZADROP_FUZZ_SECONDS:-60}"

stage "Release" "a Release build, its unit and end-to-end tests"
build build -DCMAKE_BUILD_TYPE=Release
say "tests, Release"
# A failure's logs and screenshots of its X display stay in a trail folder.
trail=$(mktemp -d -t pizzadrop-trail-XXXXXX)
if ! PIZZADROP_TRAIL_DIR=$trail ctest --test-dir "$root/build" --output-on-failure -j"$jobs" \
    --output-log "$trail/release.log"; then
  say "the trail of this failure (the log, screenshots of the X displays): $trail" >&2
  exit 1
fi

stage "Wayland" "the Linux program on Wayland: each test under a compositor of its own (sway, weston, KWin, mutter), as an ordinary user"
"$root/scripts/test-wayland.sh"

stage "headless" "the headless platform: the whole program, scripted, with no display"
"$root/scripts/test-headless.sh"

stage "soak" "a minute of random clicks, keys, focus changes and close requests"
soak_log=$trail/soak.log
if ! PIZZADROP_TRAIL_DIR=$trail "$root/build/tests/pizzadrop_soak" --seconds "${PIZZADROP_SOAK_SECONDS:-60}" \
    ${PIZZADROP_SOAK_SEED:+--seed "$PIZZADROP_SOAK_SEED"} >"$soak_log" 2>&1; then
  cat "$soak_log"
  seed=$(sed -n 's/^soak: .* seed \([0-9]*\) .*/\1/p' "$soak_log" | head -n 1)
  say "replay it: PIZZADROP_SOAK_SEED=$seed scripts/busy.sh linux-soak; the trail (the log, a screenshot): $trail" >&2
  exit 1
fi
tail -n 1 "$soak_log"
rm -rf "$trail"

stage "scalar" "a build with the scalar drawing loops alone, its unit tests"
build build-scalar -DCMAKE_BUILD_TYPE=Release -DPIZZADROP_VECTOR_KERNELS=OFF -DPIZZADROP_BENCH=OFF
say "unit tests, the scalar drawing loops alone"
ctest --test-dir "$root/build-scalar" --output-on-failure -j"$jobs" -L unit

stage "arm64" "the arm64 build, its unit and end-to-end tests under qemu"
"$root/scripts/cross-build.sh" arm64
say "arm64 unit tests, under qemu"
ctest --test-dir "$root/build-arm64" --output-on-failure -j"$jobs"
say "arm64 end-to-end tests: this machine's harness drives the arm64 program under qemu"
PIZZADROP_E2E_PROGRAM="$root/build-arm64/pizzadrop" PIZZADROP_E2E_LAUNCHER=qemu-aarch64 \
  ctest --test-dir "$root/build" --output-on-failure -j"$jobs" -L e2e

stage "sanitizers" "the tests under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded ones under ThreadSanitizer"
build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIZZADROP_SANITIZE=address,undefined \
  -DPIZZADROP_BENCH=OFF
say "tests, AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"

build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIZZADROP_SANITIZE=thread -DPIZZADROP_BENCH=OFF
say "threaded tests, ThreadSanitizer"
ctest --test-dir "$root/build-tsan" --output-on-failure -j"$jobs" -L threads

stage "the page" "the web page: unit tests under node, its byte budget, the page in Chromium, Firefox and WebKit"
"$root/scripts/test-web.sh"

stage "Debian packages" "lint, contents, a clean Debian 12 root, arm64 under qemu"
"$root/scripts/test-package.sh"

stage "Windows: unit" "the Windows program: built with mingw-w64, its unit tests under Wine"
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

stage "Windows: end-to-end and soak" "this machine's harness drives the Windows program under Wine"
"$root/scripts/test-windows.sh"

stage "Windows: packages" "the Windows zip and installer: contents, the program from both, a silent install and uninstall"
"$root/scripts/test-windows-package.sh"

say "every test passed"
