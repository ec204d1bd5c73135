#!/usr/bin/env bash
# Installs what building needs, configures build/ (or $BUILD_DIR) when it is new or
# when arguments are given (they go to the CMake configure step), and builds. A new
# build folder builds the program alone (-DBUILD_TESTING=OFF; scripts/test.sh turns
# the tests on). Configuring and building write to configure.log and build.log in the
# build folder, shown when a step fails; on a terminal the build shows its progress
# line. Everything goes to standard error, so that the program's own output stays
# alone on standard output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}

# logged LOG COMMAND...: runs COMMAND with its output in LOG; shows the end of LOG if it fails.
logged() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "build.sh: failed: $*; the whole output is in $log"
    return 1
  fi
}

{
  "$root/scripts/install-deps.sh"
  mkdir -p "$build_dir"
  if [ ! -f "$build_dir/build.ninja" ] || [ $# -gt 0 ]; then
    echo "Configuring $build_dir"
    logged "$build_dir/configure.log" cmake -S "$root" -B "$build_dir" -G Ninja -DBUILD_TESTING=OFF "$@"
  fi
  if [ -t 2 ]; then
    cmake --build "$build_dir"
  else
    echo "Building in $build_dir (compiler output: $build_dir/build.log)"
    logged "$build_dir/build.log" cmake --build "$build_dir"
  fi
} >&2
