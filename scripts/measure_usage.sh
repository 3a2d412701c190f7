#!/usr/bin/env bash
# Measures the real program as a user runs it, in Xvfb: CPU in % of one core,
# frames per second and peak RSS over a window of seconds, first at rest, then
# with a click on the top row every other frame (as many pizzas as clicks can
# keep falling: a new one needs a frame without a button first). Beside it, over
# the same seconds, runs the floor (bench/floor): a program that only keeps the
# toy's rhythm, an 18 ms pause and a 10 ms pause in two threads, which is all
# a toy at rest should cost. A second build's program may run beside them too,
# in its own Xvfb, to compare two versions in one run. Frames are counted from
# the scene's 18 ms pauses with strace, in a window of their own. Needs Xvfb,
# xdotool, strace (and xprop for the scaled toy); builds the program and the
# floor first.
#   scripts/measure_usage.sh [seconds] [build-dir] [other-build-dir]
# PIZZADROP_MEASURE_DISPLAY=N makes the Xvfb displays :N, :N+1... (default:
# the first free ones from a random start). PIZZADROP_MEASURE_SCALED=1 runs
# the same program once more beside the toy, on a desktop at 200 % (a
# 3840 x 2160 screen whose root says Xft.dpi 192, so each Screen pixel is
# 2 x 2 device pixels), and gives its CPU as a ratio to the toy's at 100 %.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
build=$(realpath -m "${2:-$root/build}")  # the toys run from data/
other=${3:+$(realpath -m "$3")}
scaled=${PIZZADROP_MEASURE_SCALED:-}
"$root/scripts/install-deps.sh" measure
for tool in Xvfb xdotool strace ${scaled:+xprop}; do
  command -v "$tool" >/dev/null || { echo "measure_usage: needs $tool" >&2; exit 1; }
done
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPIZZADROP_BENCH=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target pizzadrop rest_floor >/dev/null
if [ -n "$other" ] && [ ! -x "$other/pizzadrop" ]; then
  echo "measure_usage: no program in $other" >&2
  exit 1
fi

next_display=${PIZZADROP_MEASURE_DISPLAY:-$((190 + RANDOM % 50))}
free_display() {  # prints the first display number from next_display on that no X server holds
  while [ -e "/tmp/.X$next_display-lock" ] || [ -e "/tmp/.X11-unix/X$next_display" ]; do
    next_display=$((next_display + 1))
  done
  echo "$next_display"
  next_display=$((next_display + 1))
}

pids=()      # everything started here, ended on the way out
labels=()    # the measured processes: label, pid, and for a toy its display and window corner
measured=()
displays=()
corners=()
clickers=()
factors=()   # device pixels a Screen pixel spans in each toy's window
trap 'kill "${pids[@]}" 2>/dev/null || true' EXIT

start_toy() {  # label program [factor screen resources]
  local display
  display=:$(free_display)
  # -noreset: the resources set before the toy connects stay on the root.
  Xvfb "$display" -screen 0 "${4:-1024x768x24}" -nolisten tcp -noreset >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
  [ -z "${5:-}" ] || DISPLAY=$display xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$5"
  (cd "$root/data" && DISPLAY=$display exec "$2") &
  pids+=($!)
  labels+=("$1")
  measured+=($!)
  displays+=("$display")
  factors+=("${3:-1}")
}

start_toy "toy" "$build/pizzadrop"
[ -z "$other" ] || start_toy "other" "$other/pizzadrop"
[ -z "$scaled" ] || start_toy "toy@2x" "$build/pizzadrop" 2 3840x2160x24 "$(printf 'Xft.dpi:\t192\n')"
"$build/bench/rest_floor" &
pids+=($!)
labels+=("floor")
measured+=($!)
displays+=("")
factors+=("")
sleep 2
for i in "${!displays[@]}"; do
  if [ -z "${displays[$i]}" ]; then corners+=(""); continue; fi
  window=$(DISPLAY=${displays[$i]} xdotool search --name '^pizzadrop$' | head -1)
  corners+=("$(DISPLAY=${displays[$i]} xdotool getwindowgeometry "$window" |
    awk '/Position/ {split($2, p, ","); print p[1], p[2]}') $window")
done

# Nanoseconds on a processor, all threads: finer than the clock ticks of
# /proc/PID/stat, which a toy at rest would spend only a handful of.
cpu_ns() { cat "/proc/$1/task/"*/schedstat | awk '{ ns += $1 } END { printf "%.0f\n", ns }'; }

# CPU over the whole window first, untraced and for all at once; then frames
# over a further window with strace attached, since tracing costs the
# program time itself.
measure() {  # label
  local before=() after=() traces=() tracers=() i frames floor_cpu cpu
  for i in "${!measured[@]}"; do before+=("$(cpu_ns "${measured[$i]}")"); done
  sleep "$seconds"
  for i in "${!measured[@]}"; do after+=("$(cpu_ns "${measured[$i]}")"); done
  for i in "${!measured[@]}"; do
    traces+=("$(mktemp)")
    if [ -n "${displays[$i]}" ]; then
      timeout "$seconds" strace -f -qq -e trace=clock_nanosleep -o "${traces[$i]}" -p "${measured[$i]}" &
      tracers+=($!)
    fi
  done
  wait "${tracers[@]}" 2>/dev/null || true
  floor_cpu=""
  for i in "${!measured[@]}"; do
    frames=$(grep -c 'tv_nsec=18000000' "${traces[$i]}" || true)
    rm -f "${traces[$i]}"
    cpu=$(awk -v t=$((after[i] - before[i])) -v s="$seconds" 'BEGIN { printf "%.3f", 100 * t / 1e9 / s }')
    [ "${labels[$i]}" != floor ] || floor_cpu=$cpu
    awk -v l="$1" -v p="${labels[$i]}" -v c="$cpu" -v s="$seconds" -v f="$frames" \
      -v rss="$(awk '/VmHWM/ {print $2}' "/proc/${measured[$i]}/status")" \
      'BEGIN { printf "%-20s %-6s CPU %6.3f %% of a core   %5.1f frames/s   peak RSS %6.1f MB\n", l, p, c, f / s, rss / 1024 }'
    eval "cpu_$i=$cpu"
  done
  for i in "${!measured[@]}"; do
    [ "${labels[$i]}" != floor ] || continue
    eval "cpu=\$cpu_$i"
    awk -v l="$1" -v p="${labels[$i]}" -v c="$cpu" -v f="$floor_cpu" \
      'BEGIN { if (f > 0) printf "%-20s %-6s %.2f x the floor\n", l, p, c / f }'
  done
  # The toy at 200 % beside the toy at 100 % (measured index 0).
  for i in "${!measured[@]}"; do
    [ "${labels[$i]}" = toy@2x ] || continue
    eval "cpu=\$cpu_$i"
    awk -v l="$1" -v c="$cpu" -v t="$cpu_0" \
      'BEGIN { if (t > 0) printf "%-20s toy@2x %.2f x the toy at 100 %%\n", l, c / t }'
  done
}

measure "at rest"

# In each toy's window, a click on the top row about every other frame,
# alternating columns.
for i in "${!displays[@]}"; do
  [ -n "${displays[$i]}" ] || continue
  read -r left top window <<<"${corners[$i]}"
  (
    export DISPLAY=${displays[$i]}
    while :; do
      for x in 30 120 210 300 390; do
        xdotool mousemove $((left + x * factors[i])) $((top + factors[i])) mousedown 1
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
measure "with pizzas falling"
kill "${clickers[@]}"
wait "${clickers[@]}" 2>/dev/null || true
for i in "${!displays[@]}"; do
  [ -n "${displays[$i]}" ] || continue
  read -r left top window <<<"${corners[$i]}"
  # The toy may be gone before the key's release reaches its window.
  DISPLAY=${displays[$i]} xdotool key --window "$window" Escape 2>/dev/null || true
  status=0
  wait "${measured[$i]}" || status=$?
  echo "${labels[$i]}: exit code $status"
done
