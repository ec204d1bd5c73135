#!/usr/bin/env bash
# Runs every stage, each one even when an earlier one failed, each installing the
# Debian packages it needs as it starts (scripts/install-deps.sh):
#   suite        the program and its tests built as released, in build-test/ (or $BUILD_DIR)
#   package      the Debian package built from that build, lintian, and an install on a
#                fresh Debian root
#   reproducible the package built, then checked by scripts/verify-package.sh, whose
#                rebuild in a clone of its own under other conditions must give the same
#                bytes (scripts/reproducible.sh)
#   arm64        the program and its tests cross-built for arm64 in build-test-arm64/, run
#                under user-mode emulation, and the arm64 package checked
#   sanitizers   the suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#   fuzz         every fuzz target for FUZZ_SECONDS seconds (default 60)
# Every build is in a folder of its own, so build/ stays the program's alone (scripts/run.sh).
# A test case that cannot run on this machine is skipped and named with its reason.
# Ends with how long each stage took, the failed stages if any, and one line
# "all: N passed, N failed, N skipped".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build-test}
arm64_dir=$root/build-test-arm64
sanitize_dir=$root/build-sanitize

passed=0 failed=0 skipped=0
failed_stages=() timings=()

# ctest_counts DIR CTEST-ARGUMENTS...: runs CTest in DIR and adds its counts, naming
# each skipped case with the reason its output gives (what follows a Python case's
# "skipped", or the line after a GoogleTest case's "Skipped").
ctest_counts() {
  local dir=$1
  shift
  local log=$dir/ctest.log status
  (cd "$dir" && ctest --output-on-failure --timeout 900 -j "$(nproc)" "$@") | tee "$log"
  status=${PIPESTATUS[0]}
  local total fails skips
  total=$(grep -oP 'tests failed out of \K[0-9]+' "$log" || echo 0)
  fails=$(grep -oP '[0-9]+(?= tests failed out of)' "$log" || echo 0)
  skips=$(grep -c '(Skipped)$' "$log")
  passed=$((passed + total - fails - skips)) failed=$((failed + fails)) skipped=$((skipped + skips))
  awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3; reason = "" }
       /skipped ['\''"]/ && reason == "" { reason = $0; sub(/^.*skipped ['\''"]/, "", reason); sub(/['\''"]$/, "", reason) }
       /: Skipped$/ && reason == "" { if ((getline line) > 0) reason = line }
       /^Skip regular expression found in output/ { printf "skipped: %s: %s\n", name, reason }' \
    "$dir/Testing/Temporary/LastTest.log"
  return "$status"
}

# stage NAME COMMAND...: runs one stage and times it; a command that fails without
# counting its own tests counts as one failure.
stage() {
  local name=$1 start=$SECONDS failed_before=$failed
  shift
  echo "== $name" >&2
  if ! "$@"; then
    failed_stages+=("$name")
    ((failed > failed_before)) || failed=$((failed + 1))
  fi
  timings+=("$name $((SECONDS - start))s")
}

# deps PURPOSES...: installs what a stage needs.
deps() {
  "$root/scripts/install-deps.sh" "$@"
}

suite() {
  deps --suite && BUILD_DIR=$build_dir "$root/scripts/build.sh" -DBUILD_TESTING=ON -DRR_WERROR=ON && ctest_counts "$build_dir" -LE package
}
package() {
  deps --package-tests && ctest_counts "$build_dir" -L package
}
reproducible() {
  deps --reproducible && "$root/scripts/reproducible.sh" && passed=$((passed + 1))
}
arm64() {
  deps --suite --arm64 --package-tests && BUILD_DIR=$arm64_dir "$root/scripts/build.sh" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DBUILD_TESTING=ON -DRR_WERROR=ON && ctest_counts "$arm64_dir"
}
sanitizers() {
  deps --suite && BUILD_DIR=$sanitize_dir "$root/scripts/build.sh" -DBUILD_TESTING=ON -DRR_SANITIZE=ON -DRR_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 ctest_counts "$sanitize_dir"
}
fuzz() {
  "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-60}" &&
    passed=$((passed + $(find "$root/fuzz/corpus" -mindepth 1 -maxdepth 1 -type d | wc -l)))
}

stage suite suite
stage package package
stage reproducible reproducible
stage arm64 arm64
stage sanitizers sanitizers
stage fuzz fuzz

echo "stage times: ${timings[*]}"
if ((${#failed_stages[@]})); then
  echo "failed stage: ${failed_stages[*]}"
fi
echo "all: $passed passed, $failed failed, $skipped skipped"
((${#failed_stages[@]} == 0))
