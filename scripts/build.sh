#!/usr/bin/env bash
# Installs what is missing, configures and builds into build/ (or $BUILD_DIR).
# Everything it prints goes to standard error, so that the program's own output
# stays alone on standard output. Extra arguments go to the CMake configure step.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}

{
  "$root/scripts/install-deps.sh"
  if [ ! -f "$build_dir/build.ninja" ] || [ $# -gt 0 ]; then
    cmake -S "$root" -B "$build_dir" -G Ninja "$@"
  fi
  cmake --build "$build_dir"
} >&2
