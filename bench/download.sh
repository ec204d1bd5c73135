#!/usr/bin/env bash
# Download-path benchmark: a large file (2 GiB by default, BENCH_SIZE_MIB to change)
# served on loopback by nginx and fetched by a build of the program whose Hub
# endpoint is that nginx, against what does the same work with public tools:
#
#   program, no checksum (40-digit tag)  vs  curl -o, then sync --data of the file
#   program, SHA-256 verified            vs  curl -o, then sha256sum, then sync --data
#   program, no checksum                 vs  a bare curl -o (the page cache only)
#   both models cached                   vs  the program with no options
#
# The program keeps a file only once it is on storage, so the first two are like
# for like. Each comparison runs its two commands in turn, A B A B ... (BENCH_PAIRS
# pairs, 7 by default; the start-up one 200), so that a drift of this shared machine
# touches both, and prints the median of the per-pair ratios (differences for the
# start-up). Before each download the output is removed and the disk flushed. Then
# the peak resident memory of a fetch. Prints Markdown; the load average before and
# after says how busy the machine was. Everything lives in a scratch folder that is
# removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${BENCH_SIZE_MIB:-2048}
pairs=${BENCH_PAIRS:-7}

"$root/scripts/install-deps.sh" --bench >&2
# shellcheck source=scripts/local_hub.sh
. "$root/scripts/local_hub.sh"
work=$(mktemp -d /var/tmp/rr-bench-XXXXXX)
cleanup() {
  local_hub_stop
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
endpoint="http://127.0.0.1:$port"
commit=0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c

echo "Building with the endpoint $endpoint..." >&2
cmake -S "$root" -B "$work/build" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release \
  -DRR_HUB_ENDPOINT="$endpoint" >&2
cmake --build "$work/build" >&2
program=$work/build/RovivuzoRudez

echo "Making a ${size_mib} MiB file..." >&2
www=$work/www
mkdir -p "$www/bench/checked/resolve/main" "$www/bench/unchecked/resolve/main" \
  "$www/nomic-ai/nomic-embed-text-v1.5-GGUF/resolve/main"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$www/bench/checked/resolve/main/big.gguf"
ln "$www/bench/checked/resolve/main/big.gguf" "$www/bench/unchecked/resolve/main/big.gguf"
echo "embedding" >"$www/nomic-ai/nomic-embed-text-v1.5-GGUF/resolve/main/nomic-embed-text-v1.5.Q4_K_M.gguf"
sha=$(sha256sum "$www/bench/checked/resolve/main/big.gguf" | cut -d' ' -f1)

# A 64-hex-digit entity tag makes the program verify the SHA-256; a 40-digit one does not.
local_hub_start "$work" "$port" "$commit" \
  "location /bench/checked/ { add_header x-repo-commit $commit always; add_header ETag '\"$sha\"' always; }
    location / { add_header x-repo-commit $commit always; add_header ETag '\"${sha:0:40}\"' always; }"

url=$endpoint/bench/checked/resolve/main/big.gguf
out=$work/curl.out
fetch() { "$program" --hf-repo "bench/$1" --hf-model-name big.gguf --model-cache "$work/cache-$1" >/dev/null; }
program_unchecked() { fetch unchecked; }
program_checked() { fetch checked; }
curl_bare() { curl -s -o "$out" "$url"; }
curl_sync() { curl -s -o "$out" "$url" && sync --data "$out"; }
curl_sha_sync() { curl -s -o "$out" "$url" && sha256sum "$out" >/dev/null && sync --data "$out"; }
no_option() { "$program" >/dev/null; }
clean_start() {
  rm -rf "$work/cache-checked"/* "$work/cache-unchecked"/* "$out"
  sync
}
mkdir -p "$work/cache-checked" "$work/cache-unchecked"

for kind in checked unchecked; do  # one fetch each, so that the timings below are of working downloads
  fetch $kind
  cmp "$work/cache-$kind/models--bench--$kind/snapshots/$commit/big.gguf" "$www/bench/checked/resolve/main/big.gguf"
done
cat "$www/bench/checked/resolve/main/big.gguf" >/dev/null  # nginx serves from the page cache

# Runs `count` pairs of the commands `a` and `b` in turn, each after `prepare`, and
# appends one line per pair to the file `record`: when each started and ended.
run_pairs() {
  local count=$1 prepare=$2 a=$3 b=$4 record=$5 started ended
  for _ in $(seq "$count"); do
    for command in "$a" "$b"; do
      $prepare
      started=$EPOCHREALTIME
      $command
      ended=$EPOCHREALTIME
      printf '%s %s ' "$started" "$ended" >>"$record"
    done
    echo >>"$record"
  done
}

# One Markdown row from a record of pairs: medians of each side and of the
# per-pair ratios (min to max), or with `difference` of the per-pair differences.
summarize() {
  python3 - "$@" <<'PY'
import statistics, sys
label, record, mode = sys.argv[1], sys.argv[2], sys.argv[3]
times = [list(map(float, line.split())) for line in open(record) if line.strip()]
pairs = [(t[1] - t[0], t[3] - t[2]) for t in times]
a = statistics.median(p[0] for p in pairs)
b = statistics.median(p[1] for p in pairs)
if mode == "difference":
    d = sorted((p[0] - p[1]) * 1000 for p in pairs)
    print(f"| {label} | {len(pairs)} | {a * 1000:.2f} ms | {b * 1000:.2f} ms "
          f"| {statistics.median(d):+.2f} ms ({d[0]:+.2f} to {d[-1]:+.2f}) |")
else:
    r = sorted(p[0] / p[1] for p in pairs)
    print(f"| {label} | {len(pairs)} | {a:.2f} s | {b:.2f} s | {statistics.median(r):.2f} ({r[0]:.2f} to {r[-1]:.2f}) |")
PY
}

echo "## Download of ${size_mib} MiB on loopback, A and B in turn"
echo
echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| A against B | pairs | A (median) | B (median) | A/B, median of the pairs (min to max) |"
echo "|---|---:|---:|---:|---:|"
run_pairs "$pairs" clean_start program_unchecked curl_sync "$work/unchecked-sync"
summarize "program, no checksum, against curl -o + sync --data" "$work/unchecked-sync" ratio
run_pairs "$pairs" clean_start program_checked curl_sha_sync "$work/checked-sync"
summarize "program, SHA-256 verified, against curl -o + sha256sum + sync --data" "$work/checked-sync" ratio
run_pairs "$pairs" clean_start program_unchecked curl_bare "$work/unchecked-bare"
summarize "program, no checksum, against a bare curl -o" "$work/unchecked-bare" ratio
echo
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

echo
echo "## Peak resident memory"
echo
clean_start
program_rss=$(/usr/bin/time -f %M "$program" --hf-repo bench/checked --hf-model-name big.gguf \
  --model-cache "$work/cache-checked" 2>&1 >/dev/null | tail -1)
curl_rss=$(/usr/bin/time -f %M curl -s -o "$out" "$url" 2>&1 | tail -1)
echo "| command | peak RSS |"
echo "|---|---:|"
echo "| program, SHA-256 verified | $((program_rss / 1024)).$(((program_rss % 1024) * 10 / 1024)) MiB |"
echo "| curl -o | $((curl_rss / 1024)).$(((curl_rss % 1024) * 10 / 1024)) MiB |"

echo
echo "## Both models cached against the no-option start-up, A and B in turn"
echo
fetch checked
echo "| A against B | pairs | A (median) | B (median) | A - B, median of the pairs (min to max) |"
echo "|---|---:|---:|---:|---:|"
run_pairs 200 true program_checked no_option "$work/startup"
summarize "both models cached, against no options" "$work/startup" difference
