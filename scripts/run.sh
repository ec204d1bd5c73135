#!/usr/bin/env bash
# Builds the program if needed, then runs it with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
exec "${BUILD_DIR:-$root/build}/RovivuzoRudez" "$@"
