#!/usr/bin/env bash
# The web page's tests: the shared modules' unit tests, built with Emscripten
# and run under node through ctest, then the page itself in Debian's
# Chromium, headless, driven by Playwright (tests/web/). Installs what it
# needs, builds build-web/ first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build-web.sh"
source "$root/scripts/web-env.sh"

echo "== building the unit tests for node"
cmake --build "$root/build-wasm" -j"$(nproc)"
echo "== unit tests under node"
ctest --test-dir "$root/build-wasm" --output-on-failure -j"$(nproc)"

echo "== the page in headless Chromium"
cd "$root/tests/web"
npm ci --no-audit --no-fund --loglevel=error
node --test --test-concurrency=1 page.test.mjs phone.test.mjs
