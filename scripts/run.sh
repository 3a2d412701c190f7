#!/usr/bin/env bash
# Builds Pizzadrop (Release) and runs it from data/, where its pictures are.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
echo "== building into build/"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DPIZZADROP_TESTS=OFF -DPIZZADROP_BENCH=OFF >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target pizzadrop
echo "== running: click to drop pizzas, Escape to quit"
cd "$root/data"
exec "$root/build/pizzadrop"
