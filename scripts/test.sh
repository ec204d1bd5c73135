#!/usr/bin/env bash
# Builds the program and its tests, then runs the whole test suite: once as built,
# once built with AddressSanitizer and UndefinedBehaviorSanitizer, then a bounded
# run of every fuzz target (FUZZ_SECONDS each, default 60).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
sanitize_dir=$root/build-sanitize

# Runs the suite of a build folder; its test count is added to `passed`.
passed=0
run_suite() {
  (cd "$1" && ctest --output-on-failure --timeout 600 -j "$(nproc)") | tee "$1/ctest.log"
  passed=$((passed + $(grep -oP '100% tests passed, 0 tests failed out of \K[0-9]+' "$1/ctest.log")))
}

"$root/scripts/build.sh" -DRR_WERROR=ON
run_suite "$build_dir"

echo "== the same suite under AddressSanitizer and UndefinedBehaviorSanitizer" >&2
BUILD_DIR=$sanitize_dir "$root/scripts/build.sh" -DRR_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 run_suite "$sanitize_dir"

echo "== bounded fuzzing" >&2
"$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-60}"
passed=$((passed + $(find "$root/fuzz/corpus" -mindepth 1 -maxdepth 1 -type d | wc -l)))

echo "all: $passed passed, 0 failed"
