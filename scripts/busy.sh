#!/usr/bin/env bash
# Runs one stage of the test command on a busy machine: while it runs,
# another process keeps one core busy with a plain loop, as a CI machine's
# other jobs would. A test that holds only on an idle machine fails here.
#
#   scripts/busy.sh [--repeat N] [--idle] STAGE
#
# STAGE is one of
#   windows-unit  the Windows unit tests under Wine (scripts/test-windows.sh unit)
#   windows-e2e   the Windows program's end-to-end tests under Wine
#   windows-soak  the soak's minute against the Windows program under Wine
#   linux-e2e     the end-to-end tests of the Release build (build/)
#   linux-soak    the soak's minute against the Release build
#   web-chromium, web-firefox, web-webkit  the page's tests in one engine
#
# --repeat N runs it N times in a row and stops at the first failure; each
# run's time and the count passed are printed. --idle leaves the core alone,
# for a figure beside the busy one. PIZZADROP_SOAK_SEED replays a soak's seed
# and PIZZADROP_SOAK_SECONDS sets its length. A failed run keeps its trail
# (logs, screenshots, seed) and says where.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

repeat=1
busy=true
while (($#)); do
  case $1 in
    --repeat) repeat=$2; shift 2 ;;
    --idle) busy=false; shift ;;
    *) break ;;
  esac
done
stage=${1:-}
case $stage in
  windows-unit) run=("$root/scripts/test-windows.sh" unit) ;;
  windows-e2e) run=("$root/scripts/test-windows.sh" e2e) ;;
  windows-soak) run=("$root/scripts/test-windows.sh" soak) ;;
  linux-e2e) run=(ctest --test-dir "$root/build" --output-on-failure -j"$(nproc)" -L e2e) ;;
  linux-soak)
    run=("$root/build/tests/pizzadrop_soak" --seconds "${PIZZADROP_SOAK_SECONDS:-60}"
         ${PIZZADROP_SOAK_SEED:+--seed "$PIZZADROP_SOAK_SEED"})
    ;;
  web-chromium|web-firefox|web-webkit) run=("$root/scripts/test-web.sh" "${stage#web-}") ;;
  *)
    echo "usage: $0 [--repeat N] [--idle] windows-unit|windows-e2e|windows-soak|linux-e2e|linux-soak|web-chromium|web-firefox|web-webkit" >&2
    exit 2
    ;;
esac
[[ $repeat =~ ^[1-9][0-9]*$ ]] || { echo "--repeat takes a count" >&2; exit 2; }

if [[ $stage == linux-* ]]; then
  "$root/scripts/install-deps.sh" test
  [[ -f $root/build/CMakeCache.txt ]] || cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build" -j"$(nproc)"
fi

if [[ $stage == windows-* ]]; then
  # One Wine prefix for all the runs, booted once.
  unset DISPLAY
  # shellcheck source=wine-env.sh
  source "$root/scripts/wine-env.sh"
fi

spinner=
stop_spinner() {
  [[ -z $spinner ]] && return 0
  kill "$spinner" 2>/dev/null || true
  wait "$spinner" 2>/dev/null || true
  spinner=
}
trap 'stop_spinner; [[ $stage != windows-* ]] || wine_prefix_remove' EXIT
if $busy; then
  # One core kept busy at the stage's own priority for as long as it runs.
  nice -n 0 sh -c 'while :; do :; done' &
  spinner=$!
  echo "== a loop keeps one core busy (pid $spinner)"
fi

passed=0
times=()
for ((i = 1; i <= repeat; i++)); do
  echo "== $stage, run $i of $repeat$($busy && echo ', one core busy')"
  # Each run keeps its trail only if it fails.
  trail=$(mktemp -d -t pizzadrop-trail-XXXXXX)
  started=$SECONDS
  if PIZZADROP_TRAIL_DIR=$trail "${run[@]}" >"$trail/stage.log" 2>&1; then
    took=$((SECONDS - started))
    times+=("${took}s")
    passed=$((passed + 1))
    tail -n 1 "$trail/stage.log"
    rm -rf "$trail"
    echo "   run $i passed in ${took} s"
  else
    took=$((SECONDS - started))
    times+=("${took}s(failed)")
    tail -n 60 "$trail/stage.log"
    echo "   run $i FAILED after ${took} s; its trail (the whole log, screenshots, the seed): $trail" >&2
    break
  fi
done
echo "== $stage: $passed of $repeat passed$($busy && echo ' with one core busy'); each run: ${times[*]}"
((passed == repeat))
