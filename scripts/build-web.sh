#!/usr/bin/env bash
# Builds the toy as a static web page with Debian's Emscripten:
#
#   scripts/build-web.sh
#
# makes build-web/, a site that any static server can serve from any path:
# index.html, pizzadrop.js and pizzadrop.wasm, and the two pictures, which a
# site owner may replace without building again. The CMake build lives in
# build-wasm/, beside the unit tests that scripts/test-web.sh runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" web
source "$root/scripts/web-env.sh"

echo "== building build-wasm"
web_configure "$root" "$root/build-wasm"
cmake --build "$root/build-wasm" -j"$(nproc)" --target pizzadrop

site=$root/build-web
rm -rf "$site"
mkdir -p "$site"
cp "$root/src/app/web/index.html" "$root/build-wasm/pizzadrop.js" "$root/build-wasm/pizzadrop.wasm" \
  "$root/data/background.bmp" "$root/data/pizza.bmp" "$site/"
echo "== the site is in build-web/ ($(du -sh "$site" | cut -f1)); serve it, for example:"
echo "   cd build-web && python3 -m http.server"
