#!/usr/bin/env bash
# Measures the Windows program under Wine at two desktop scales side by side,
# over the same seconds: at 100 % (LogPixels 96, a 1920 × 1080 Xvfb, f = 1)
# and at 200 % (LogPixels 192, a 3840 × 2160 Xvfb, f = 2), each with openbox
# and a Wine prefix of its own. What counts is what the toy costs the
# machine: the program's threads, its Wine server and its X server, in % of
# one core; first at rest, then with a click on the top row every other
# frame. Each phase is measured in a few windows and says the ratio of 200 %
# to 100 % in each, and over all of them. Needs Wine, Xvfb, openbox, xdotool,
# xwininfo;
# builds build-windows/pizzadrop.exe first.
#   scripts/measure_windows_scale.sh [seconds a window] [windows]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
rounds=${2:-3}
"$root/scripts/install-deps.sh" measure-windows
for tool in wine Xvfb openbox xdotool xwininfo; do
  command -v "$tool" >/dev/null || { echo "measure_windows_scale: needs $tool" >&2; exit 1; }
done
if [[ -f $root/build-windows/CMakeCache.txt ]]; then
  cmake --build "$root/build-windows" -j"$(nproc)" --target pizzadrop >/dev/null
else
  "$root/scripts/cross-build.sh" windows >/dev/null
fi
export WINEDLLOVERRIDES="mscoree=;mshtml=" WINEDEBUG=-all

pids=()
prefixes=()
finish() {
  local prefix
  for prefix in "${prefixes[@]}"; do WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1 || true; done
  kill "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  for prefix in "${prefixes[@]}"; do rm -rf "$prefix"; done
}
trap finish EXIT

free_display() {  # the first display number from $1 on that no X server holds
  local n=$1
  while [[ -e /tmp/.X$n-lock || -e /tmp/.X11-unix/X$n ]]; do n=$((n + 1)); done
  echo "$n"
}

# One toy: label, LogPixels, screen size. Sets display_<label>, xserver_<label>
# and prefix_<label>.
start_toy() {
  local label=$1 dpi=$2 size=$3 display prefix
  prefix=$(mktemp -d -t pizzadrop-wine-XXXXXX)
  prefixes+=("$prefix")
  (unset DISPLAY; WINEPREFIX=$prefix wineboot --init && WINEPREFIX=$prefix wineserver -w) >/dev/null 2>&1
  WINEPREFIX=$prefix wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  WINEPREFIX=$prefix wineserver -w
  display=$(free_display $((250 + RANDOM % 50)))
  Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  pids+=($!)
  eval "xserver_$label=$!"
  sleep 1
  DISPLAY=:$display openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  (cd "$root/data" && DISPLAY=:$display WINEPREFIX=$prefix exec wine "$root/build-windows/pizzadrop.exe") \
    >/dev/null 2>&1 &
  pids+=($!)
  eval "display_$label=:$display prefix_$label=$prefix"
}

# The processes a toy costs: its X server, and the program and Wine server
# of its prefix.
processes() {  # label
  local prefix xserver p out
  eval "prefix=\$prefix_$1 xserver=\$xserver_$1"
  out=$xserver
  for p in $(pgrep -x pizzadrop.exe) $(pgrep -x wineserver); do
    if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$prefix"; then out="$out $p"; fi
  done
  echo "$out"
}

# Nanoseconds on a processor, all threads of all the processes.
cpu_ns() { for p in "$@"; do cat "/proc/$p/task/"*/schedstat 2>/dev/null; done | awk '{ ns += $1 } END { printf "%.0f\n", ns }'; }

start_toy one 96 1920x1080
start_toy two 192 3840x2160
sleep 8  # both windows up and at rest
one=$(processes one)
two=$(processes two)
for label in one two; do
  eval "display=\$display_$label"
  window=$(DISPLAY=$display xdotool search --name '^pizzadrop$' | head -1)
  DISPLAY=$display xwininfo -id "$window" | awk -v l="$label" '/Width/ {w = $2} /Height/ {h = $2} END {print l ": client area " w " x " h}'
  eval "window_$label=$window"
done

measure() {  # phase
  local a0 b0 a1 b1 total_a=0 total_b=0 round
  for ((round = 1; round <= rounds; round++)); do
    a0=$(cpu_ns $one); b0=$(cpu_ns $two)
    sleep "$seconds"
    a1=$(cpu_ns $one); b1=$(cpu_ns $two)
    total_a=$((total_a + a1 - a0)); total_b=$((total_b + b1 - b0))
    awk -v p="$1" -v r="$round" -v a=$((a1 - a0)) -v b=$((b1 - b0)) -v s="$seconds" \
      'BEGIN { printf "%-20s window %d: 100 %% %6.3f %%, 200 %% %6.3f %% of a core: %.3f x\n", p, r, 100 * a / 1e9 / s, 100 * b / 1e9 / s, b / a }'
  done
  awk -v p="$1" -v a=$total_a -v b=$total_b 'BEGIN { printf "%-20s all windows: 200 %% costs %.3f x what 100 %% costs\n", p, b / a }'
}

measure "at rest"

# A click on the top row about every other frame, alternating columns, at
# the same Screen pixels in both windows.
clickers=()
for label in one two; do
  eval "display=\$display_$label window=\$window_$label"
  f=1
  [[ $label == two ]] && f=2
  # The client area's corner: openbox frames the window around it.
  read -r left top < <(DISPLAY=$display xwininfo -id "$window" |
    awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4} END {print x, y}')
  (
    export DISPLAY=$display
    while :; do
      for x in 30 120 210 300 390; do
        xdotool mousemove $((left + x * f)) $((top + 1)) mousedown 1
        sleep 0.02
        xdotool mouseup 1
        sleep 0.02
      done
    done
  ) &
  pids+=($!)
  clickers+=($!)
done
sleep 3  # the tables fill up
one=$(processes one)
two=$(processes two)
measure "with pizzas falling"
kill "${clickers[@]}" 2>/dev/null || true
