#!/usr/bin/env bash
# Builds the program if needed (installing only what building needs), then runs it
# with the given arguments. The program lands in build/RovivuzoRudez (or
# $BUILD_DIR/RovivuzoRudez).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
exec "${BUILD_DIR:-$root/build}/RovivuzoRudez" "$@"
