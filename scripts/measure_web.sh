#!/usr/bin/env bash
# Figures of the web page, reproducible (nothing here is a timed test):
#
#   scripts/measure_web.sh [seconds]
#
# - one frame's drawing in WebAssembly under node: the scalar reference, the
#   SIMD128 loops and a memory copy of the same bytes (median of batches);
# - the bytes a static server with gzip sends for the site, and the time from
#   navigation to the first drawn frame on localhost;
# - the page's processor time in headless Chromium, from the browser's own
#   task durations, over six windows of the given seconds (10) at rest, with
#   each window's ratio to the floor, and over one with pizzas raining,
#   beside three floors measured over the same seconds: a page that keeps
#   only the frames' 18 ms pause, one that also keeps a 10 ms interval, on
#   which the page ran its presentation passes before they came when asked,
#   and one whose timer calls an empty WebAssembly function, as the toy's
#   calls its frame. PIZZADROP_OTHER_SITE=DIR runs another
#   build's site (scripts/build-web.sh's build-web/) beside them too, with the
#   same clicks, to compare two versions in one run;
# - in Firefox and WebKit, with windows in an Xvfb of their own: the time to
#   the first drawn frame, the frames a second while pizzas rain, and the
#   processor time of the browser's processes at rest beside both floors (side
#   by side in WebKit, one after the other in Firefox, which holds back the
#   timers of a tab it does not show).
# The machine should be otherwise idle: task durations are wall-clock time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build-web.sh" >/dev/null
source "$root/scripts/web-env.sh"
cmake --build "$root/build-wasm" -j"$(nproc)" --target web_draw_bench >/dev/null

echo "== one frame's drawing in WebAssembly, under node"
"${web_node[@]}" "$root/build-wasm/bench/web_draw_bench.js"
echo "== the page in headless Chromium"
cd "$root/tests/web"
npm ci --no-audit --no-fund --loglevel=error
node measure.mjs "${1:-10}"
for engine in firefox webkit; do
  echo "== the page in $engine"
  PIZZADROP_ENGINE=$engine node measure-engine.mjs "${1:-10}"
done
