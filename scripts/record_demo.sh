#!/usr/bin/env bash
# Records the real program in Xvfb while clicks drop a few pizzas, and writes
# the README's animated picture (docs/pizzadrop.gif). Needs Xvfb, xdotool and
# ImageMagick; builds the program first if needed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/pizzadrop.gif}
"$root/scripts/install-deps.sh" measure
for tool in Xvfb xdotool convert import; do
  command -v "$tool" >/dev/null || { echo "record_demo: needs $tool (xvfb, xdotool, imagemagick)" >&2; exit 1; }
done
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target pizzadrop >/dev/null

work=$(mktemp -d)
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $program $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
sleep 1
(cd "$root/data" && exec "$root/build/pizzadrop") &
program=$!

window=""
for _ in $(seq 50); do
  window=$(xdotool search --name '^pizzadrop$' 2>/dev/null | head -1) && [[ -n "$window" ]] && break
  sleep 0.1
done
[[ -n "$window" ]] || { echo "record_demo: no window" >&2; exit 1; }
read -r left top < <(xdotool getwindowgeometry "$window" | awk '/Position/ {split($2, p, ","); print p[1], p[2]}')

click() {  # x y inside the window; the button is held across a frame
  xdotool mousemove $((left + $1)) $((top + $2)) mousedown 1
  sleep 0.06
  xdotool mouseup 1
}

sleep 1.5  # the table fades in from black
# Raw captures are quick (about 10 ms each); they become the GIF afterwards.
clicks=("80 120" "300 60" "200 250" "120 380" "330 200" "220 90" "60 300" "360 420")
for i in $(seq 0 119); do
  if ((i % 12 == 0 && i / 12 < ${#clicks[@]})); then click ${clicks[$((i / 12))]}; fi
  import -silent -window "$window" -depth 8 "rgb:$work/$(printf %03d "$i").rgb"
  sleep 0.02
done
xdotool key Escape
wait $program || true

mkdir -p "$(dirname "$out")"
# Every other frame, half size and 64 colours keep the file near a megabyte.
convert -size 415x600 -depth 8 -delay 8 -loop 0 $(ls "$work"/*.rgb | awk "NR % 2") -resize 50% \
  -fuzz 3% -colors 64 -layers OptimizeTransparency "$out"
echo "wrote $out"
