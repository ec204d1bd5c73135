#!/usr/bin/env bash
# Builds the program and its tests, then runs the whole test suite: once as built,
# once built with AddressSanitizer and UndefinedBehaviorSanitizer, then a bounded
# run of every fuzz target (FUZZ_SECONDS each, default 60).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
sanitize_dir=$root/build-sanitize

run_suite() {
  (cd "$1" && ctest --output-on-failure --timeout 600 -j "$(nproc)")
}

"$root/scripts/build.sh"
run_suite "$build_dir"

echo "== the same suite under AddressSanitizer and UndefinedBehaviorSanitizer" >&2
BUILD_DIR=$sanitize_dir "$root/scripts/build.sh" -DRR_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 run_suite "$sanitize_dir"

echo "== bounded fuzzing" >&2
"$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-60}"
