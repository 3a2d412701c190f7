#!/usr/bin/env bash
# Builds the toy as a static web page with Debian's Emscripten:
#
#   scripts/build-web.sh
#
# makes build-web/, a site that any static server can serve from any path:
# index.html, pizzadrop.js and pizzadrop.wasm, and the two pictures, which a
# site owner may replace without building again; for phones, the web app
# manifest, its icons (drawn by make_pictures.py) and the service worker
# sw.js that keeps the site for visits without a network. The CMake build
# lives in build-wasm/, beside the unit tests that scripts/test-web.sh runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" web
source "$root/scripts/web-env.sh"

echo "== building build-wasm"
web_configure "$root" "$root/build-wasm"
cmake --build "$root/build-wasm" -j"$(nproc)" --target pizzadrop

# The icons take a while to draw: again only when the script changed.
icons=$root/build-wasm/web-icons
if [[ ! -f $icons/icon-maskable.png || $root/scripts/make_pictures.py -nt $icons/icon-maskable.png ]]; then
  echo "== drawing the page's icons"
  rm -rf "$icons"
  python3 "$root/scripts/make_pictures.py" --web-icons "$icons.new"
  mv "$icons.new" "$icons"
fi

site=$root/build-web
rm -rf "$site"
mkdir -p "$site"
web=$root/src/app/web
cp "$web/index.html" "$web/sw.js" "$web/manifest.webmanifest" \
  "$root/build-wasm/pizzadrop.js" "$root/build-wasm/pizzadrop.wasm" \
  "$root/data/background.bmp" "$root/data/pizza.bmp" "$icons"/icon-*.png "$site/"
echo "== the site is in build-web/ ($(du -sh "$site" | cut -f1)); serve it, for example:"
echo "   cd build-web && python3 -m http.server"
