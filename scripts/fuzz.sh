#!/usr/bin/env bash
# Fuzzes the picture reader: builds the libFuzzer target with clang under
# AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz, replays the
# seed corpus and every earlier finding, then fuzzes for the given number of
# seconds (default 60). New inputs and crashes go to a scratch folder, never
# into the repository; the exit code is non-zero when anything crashed or hung.
#
#   scripts/fuzz.sh [seconds]
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-fuzz
corpus=$root/tests/fuzz/corpus
regressions=$root/tests/fuzz/regressions
# clang and its sanitizer runtimes, with the tests' packages.
"$root/scripts/install-deps.sh" test

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DPIZZADROP_FUZZ=ON -DPIZZADROP_TESTS=ON -DPIZZADROP_BENCH=OFF \
  -DPIZZADROP_SANITIZE=address,undefined >/dev/null
cmake --build "$build" -j2 --target load_image_fuzzer
fuzzer=$build/tests/load_image_fuzzer

export SDL_VIDEODRIVER=dummy
if [[ -f $root/tests/lsan.supp ]]; then
  export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/pizzadrop-fuzz.XXXXXX")
echo "== fuzz findings and new inputs go to $scratch"

# Pictures up to a few kilobytes reach every header and row path; a second
# per input is far more than any of them needs.
options=(-max_len=4096 -timeout=2 -rss_limit_mb=2048 "-artifact_prefix=$scratch/")

echo "== replaying the seed corpus and earlier findings"
replay=("$corpus"/*)
if compgen -G "$regressions/*" >/dev/null; then
  replay+=("$regressions"/*)
fi
if ! "$fuzzer" "${options[@]}" "${replay[@]}" 2>"$scratch/replay.log"; then
  tail -n 60 "$scratch/replay.log"
  exit 1
fi
echo "== ${#replay[@]} inputs replayed clean"

echo "== fuzzing for $seconds seconds"
mkdir -p "$scratch/corpus"
# New inputs land in the first folder; the seed corpus is only read.
# libFuzzer reports every new input; its log is shown only when something
# went wrong, and its final figures always.
if ! "$fuzzer" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    "$scratch/corpus" "$corpus" 2>"$scratch/fuzz.log"; then
  tail -n 60 "$scratch/fuzz.log"
  echo "== the fuzzer found a crash or hang; the input is in $scratch" >&2
  exit 1
fi
grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|^#[0-9]+ +DONE' "$scratch/fuzz.log" || true
echo "== no crash or hang; findings folder $scratch"
