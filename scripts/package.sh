#!/usr/bin/env bash
# Builds the Debian package rovivuzorudez_<version>_<arch>.deb with CPack's DEB
# generator from the build in build/ (or $BUILD_DIR; built first if needed, extra
# arguments going to its CMake configure step) into its package/ folder, and prints
# the package's path. Install it with: apt install ./build/package/rovivuzorudez_*.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}

"$root/scripts/install-deps.sh" --package
"$root/scripts/build.sh" "$@"
rm -f "$build_dir"/package/rovivuzorudez_*.deb
if ! (cd "$build_dir" && cpack -G DEB --config CPackConfig.cmake) >"$build_dir/package.log" 2>&1; then
  tail -n 40 "$build_dir/package.log" >&2
  echo "package.sh: cpack failed; the whole output is in $build_dir/package.log" >&2
  exit 1
fi
ls "$build_dir"/package/rovivuzorudez_*.deb
