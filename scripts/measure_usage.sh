#!/usr/bin/env bash
# Measures the real program as a user runs it, in Xvfb: CPU in % of one core,
# frames per second and peak RSS over a window of seconds, first at rest, then
# with a click on the top row every other frame (as many pizzas as clicks can
# keep falling: a new one needs a frame without a button first). Frames are
# counted from the scene's 18 ms pauses with strace, in a window of their own. Needs Xvfb, xdotool,
# strace; builds the program first.
#   scripts/measure_usage.sh [seconds] [build-dir]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
build=${2:-$root/build}
for tool in Xvfb xdotool strace; do
  command -v "$tool" >/dev/null || { echo "measure_usage: needs $tool" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target pizzadrop >/dev/null

display=:$((190 + RANDOM % 50))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
program=""
clicker=""
trap 'kill $clicker $program $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
sleep 1
(cd "$root/data" && exec "$build/pizzadrop") &
program=$!
sleep 2
window=$(xdotool search --name '^pizzadrop$' | head -1)
read -r left top < <(xdotool getwindowgeometry "$window" | awk '/Position/ {split($2, p, ","); print p[1], p[2]}')

ticks() { awk '{print $14 + $15}' "/proc/$program/stat"; }

# CPU over the whole window first, untraced; then frames over a further
# window with strace attached, since tracing costs the program time itself.
measure() {  # label
  local trace before after frames
  before=$(ticks)
  sleep "$seconds"
  after=$(ticks)
  trace=$(mktemp)
  timeout "$seconds" strace -f -qq -e trace=clock_nanosleep -o "$trace" -p "$program" || true
  frames=$(grep -c 'tv_nsec=18000000' "$trace" || true)
  rm -f "$trace"
  awk -v l="$1" -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" -v f="$frames" \
    -v rss="$(awk '/VmHWM/ {print $2}' "/proc/$program/status")" \
    'BEGIN { printf "%-24s CPU %5.1f %% of a core   %5.1f frames/s   peak RSS %6.1f MB\n", l, 100 * t / hz / s, f / s, rss / 1024 }'
}

measure "at rest"

# A click on the top row about every other frame, alternating columns.
(
  while :; do
    for x in 30 120 210 300 390; do
      xdotool mousemove $((left + x)) $((top + 1)) mousedown 1
      sleep 0.02
      xdotool mouseup 1
      sleep 0.02
    done
  done
) &
clicker=$!
sleep 3  # the table fills up
measure "with pizzas falling"
kill $clicker
wait $clicker 2>/dev/null || true
clicker=""
xdotool key --window "$window" Escape
wait $program
echo "exit code $?"
