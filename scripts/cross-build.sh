#!/usr/bin/env bash
# Builds Pizzadrop for another architecture or system on this Debian 12
# machine:
#
#   scripts/cross-build.sh arm64 [cmake arguments...]
#   scripts/cross-build.sh windows [cmake arguments...]
#
# arm64 makes build-arm64/pizzadrop, an aarch64 program, with Debian's cross
# compiler and the arm64 libraries of a multiarch system, with its unit tests
# (run them with ctest --test-dir build-arm64: each runs under qemu-aarch64).
# It installs what is missing, adding the arm64 architecture to dpkg first.
#
# windows makes build-windows/pizzadrop.exe, a 64-bit Windows program linked
# statically, with mingw-w64, and its unit tests, built with GoogleTest from
# Debian's sources. ctest --test-dir build-windows runs each under Wine; the
# tests that open a window need an X display (DISPLAY).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

arch=${1:-}
case "$arch" in
  arm64) triplet=aarch64-linux-gnu ;;
  windows) triplet=x86_64-w64-mingw32 ;;
  *) echo "usage: $0 arm64|windows [cmake arguments...]" >&2; exit 2 ;;
esac
shift

"$root/scripts/install-deps.sh" "cross-$arch"

echo "== building build-$arch"
cmake -S "$root" -B "$root/build-$arch" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triplet.cmake" \
  -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$root/build-$arch" -j"$(nproc)"
