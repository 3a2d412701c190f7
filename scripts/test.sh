#!/usr/bin/env bash
# Builds Pizzadrop and runs every test: the unit and end-to-end tests in a
# Release build and again under AddressSanitizer and UndefinedBehaviorSanitizer,
# the threaded tests under ThreadSanitizer, and the picture reader's fuzzer
# for a bounded time. Each end-to-end test starts its own Xvfb.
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
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"

build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIZZADROP_SANITIZE=address,undefined \
  -DPIZZADROP_BENCH=OFF
echo "== tests, AddressSanitizer and UndefinedBehaviorSanitizer"
ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"

build build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPIZZADROP_SANITIZE=thread -DPIZZADROP_BENCH=OFF
echo "== threaded tests, ThreadSanitizer"
ctest --test-dir "$root/build-tsan" --output-on-failure -j"$jobs" -L threads
