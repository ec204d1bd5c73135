#!/usr/bin/env bash
# Tries the model job against a stand-in for the Hub on this machine: builds the
# program with its Hub endpoint at http://127.0.0.1:PORT (LOCAL_HUB_PORT, default
# 8377) in build-local-hub/, serves a split model of two shards (repository try/model)
# and the embedding model with nginx (scripts/local_hub.sh), fetches them into a cache
# folder of its own, and shows the program's output and the cache it left. Arguments
# are added to the program's command line, after --hf-repo try/model --hf-model-name
# model-00001-of-00002.gguf --model-cache <its cache>. Nothing leaves this machine;
# the scratch folder, in $TMPDIR (else /var/tmp), is removed at the end unless KEEP=1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
port=${LOCAL_HUB_PORT:-8377}
build_dir=$root/build-local-hub

"$root/scripts/install-deps.sh" --local-hub >&2
# shellcheck source=scripts/local_hub.sh
. "$root/scripts/local_hub.sh"
BUILD_DIR=$build_dir "$root/scripts/build.sh" -DRR_HUB_ENDPOINT="http://127.0.0.1:$port"

work=$(mktemp -d "${TMPDIR:-/var/tmp}/rr-try-XXXXXX")
cleanup() {
  local_hub_stop
  if [ "${KEEP:-0}" = 1 ]; then echo "kept: $work" >&2; else rm -rf "$work"; fi
}
trap cleanup EXIT

# Two shards of random bytes and the embedding model, each named by its SHA-256, as
# the Hub names its large files, so that the program checks every byte.
commit=5a1e0c0ffee5a1e0c0ffee5a1e0c0ffee5a1e0c0
locations=
add_file() {
  local path=$1 size=$2 sha
  mkdir -p "$work/www/$(dirname "$path")"
  head -c "$size" /dev/urandom >"$work/www/$path"
  sha=$(sha256sum "$work/www/$path" | cut -d' ' -f1)
  locations+="location = /$path { add_header x-repo-commit $commit always; add_header ETag '\"$sha\"' always; }
    "
}
add_file try/model/resolve/main/model-00001-of-00002.gguf $((3 << 20))
add_file try/model/resolve/main/model-00002-of-00002.gguf $((2 << 20))
add_file nomic-ai/nomic-embed-text-v1.5-GGUF/resolve/main/nomic-embed-text-v1.5.Q4_K_M.gguf $((1 << 20))
local_hub_start "$work" "$port" "$commit" "$locations"

mkdir "$work/cache"
echo "\$ RovivuzoRudez --hf-repo try/model --hf-model-name model-00001-of-00002.gguf --model-cache $work/cache $*" >&2
status=0
"$build_dir/RovivuzoRudez" --hf-repo try/model --hf-model-name model-00001-of-00002.gguf \
  --model-cache "$work/cache" "$@" || status=$?
echo "status $status; the cache:" >&2
(cd "$work/cache" && find . -mindepth 1 \( -type l -printf '%P -> %l\n' \) -o -printf '%P\n' | LC_ALL=C sort) >&2
exit "$status"
