#!/usr/bin/env bash
# Counts the instructions of exactly one frame's drawing (the frame's lock,
# the background blended over the whole Screen, 128 pizzas, the release) and
# prints the count. Builds the draw benchmark first.
#
#   scripts/count_instructions.sh [build directory]   (default: build)
#
# A native build is counted with callgrind. A cross build (build-arm64, from
# scripts/cross-build.sh) runs under its emulator with the counting plugin in
# bench/qemu, which counts the emulated processor's instructions. The loops
# are the fastest this processor runs; PIZZADROP_DRAW_KERNELS=<name>
# (reference, sse2, avx2, neon) counts another set.
#
# The build directory is configured as Release when it does not exist yet; an
# existing one is used as it is, so count in a Release build.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
"$root/scripts/install-deps.sh" measure

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")"
if [ "$build_type" != "Release" ]; then
    echo "note: $build is a '$build_type' build; the count is meant for Release" >&2
fi
emulator="$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$build/CMakeCache.txt")"
cmake --build "$build" -j2 --target draw_bench >/dev/null

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export SDL_VIDEODRIVER=dummy
if [ -n "$emulator" ]; then
    # Counting starts and ends around the frame (countingStarts, countingEnds
    # in draw_bench); setting up the Screen, the pictures and SDL is left out.
    cc -O2 -shared -fPIC -o "$work/count_plugin.so" "$root/bench/qemu/count_plugin.c"
    "$emulator" -plugin "$work/count_plugin.so" -d plugin -D "$work/count.log" \
        "$build/bench/draw_bench" --one-frame >"$work/log" 2>&1 || {
        cat "$work/log" >&2
        exit 1
    }
    count="$(sed -n 's/^instructions: *\([0-9]*\)$/\1/p' "$work/count.log")"
else
    # Only drawOneFrame and what it calls are counted.
    valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*drawOneFrame*' \
        --callgrind-out-file="$work/callgrind.out" "$build/bench/draw_bench" --one-frame >"$work/log" 2>&1 || {
        cat "$work/log" >&2
        exit 1
    }
    count="$(sed -n 's/^summary: *\([0-9]*\).*/\1/p; s/^totals: *\([0-9]*\).*/\1/p' "$work/callgrind.out" | head -n 1)"
fi
if [ -z "$count" ]; then
    echo "no count came out" >&2
    exit 1
fi
echo "instructions for one frame's drawing: $count"
