#!/usr/bin/env bash
# The web page's tests: the shared modules' unit tests, built with Emscripten
# and run under node through ctest, then the page itself in three engines
# (tests/web/): Debian's Chromium, headless, driven by Playwright, with the
# phone and tablet emulation; Debian's Firefox ESR through puppeteer-core
# over WebDriver BiDi, and WebKitGTK's MiniBrowser through WebKitWebDriver,
# both with real windows in an Xvfb of their own. The program and the site
# must keep within their byte budgets (tests/web/weight.mjs). Installs what
# it needs, builds build-web/ first. Given engine names (chromium, firefox,
# webkit) it runs the page in those alone, without the unit tests and the
# budget.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build-web.sh"
source "$root/scripts/web-env.sh"

engines=("$@")
if ((${#engines[@]} == 0)); then
  engines=(chromium firefox webkit)
  echo "== building the unit tests for node"
  cmake --build "$root/build-wasm" -j"$(nproc)"
  echo "== unit tests under node"
  ctest --test-dir "$root/build-wasm" --output-on-failure -j"$(nproc)"
fi

cd "$root/tests/web"
npm ci --no-audit --no-fund --loglevel=error
# Each engine runs them all, and reports them all, even after another failed.
failed=()
if (($# == 0)); then
  echo "== the site's weight with gzip, against its budget"
  node weight.mjs || failed+=("the byte budget")
fi
for engine in "${engines[@]}"; do
  echo "== the page in $engine"
  tests=(page.test.mjs)
  [[ $engine == chromium ]] && tests+=(phone.test.mjs)
  PIZZADROP_ENGINE=$engine node --test --test-concurrency=1 "${tests[@]}" || failed+=("$engine")
done
if ((${#failed[@]})); then
  echo "== failed: ${failed[*]}" >&2
  exit 1
fi
