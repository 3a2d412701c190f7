#!/usr/bin/env bash
# Soaks the Release build of Pizzadrop: builds the program and the soak, then
# drives the program in a private Xvfb with random clicks, drags, keys, focus
# changes and close requests for the given number of seconds (default 60),
# watching its memory, CPU time and window. Further arguments go to the soak
# (--seed S to repeat a run's actions, --verbose to list every action).
# The exit code is the soak's: 0 passed, 1 failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
"$root/scripts/install-deps.sh" test
echo "== building the program and the soak into build/"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DPIZZADROP_TESTS=ON >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target pizzadrop pizzadrop_soak
echo "== soaking for $seconds s"
exec "$root/build/tests/pizzadrop_soak" --seconds "$seconds" "$@"
