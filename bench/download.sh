#!/usr/bin/env bash
# Download-path benchmark: a large file (2 GiB by default, BENCH_SIZE_MIB to change)
# served on loopback by nginx, fetched by a build of the program whose Hub endpoint
# is that nginx, side by side with `curl -o` and `curl -o` + `sha256sum`; then the
# peak resident memory of a fetch and a run with both models cached against the
# no-option start-up. Prints Markdown tables; everything lives in a scratch folder
# that is removed at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
size_mib=${BENCH_SIZE_MIB:-2048}
runs=${BENCH_RUNS:-3}

"$root/scripts/install-deps.sh" --bench >&2
work=$(mktemp -d /var/tmp/rr-bench-XXXXXX)
chmod 755 "$work"  # readable by the nginx worker
nginx_pid=
cleanup() {
  if [ -n "$nginx_pid" ]; then kill "$nginx_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
endpoint="http://127.0.0.1:$port"
commit=0f1e2d3c4b5a69788796a5b4c3d2e1f00f1e2d3c

echo "Building with the endpoint $endpoint..." >&2
cmake -S "$root" -B "$work/build" -G Ninja -DBUILD_TESTING=OFF -DRR_HUB_ENDPOINT="$endpoint" >&2
cmake --build "$work/build" -j2 >&2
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
cat >"$work/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events {}
http {
  access_log off;
  sendfile on;
  etag off;
  client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;
  server {
    listen 127.0.0.1:$port;
    root $www;
    add_header x-repo-commit $commit always;
    location /bench/checked/ { add_header x-repo-commit $commit always; add_header ETag '"$sha"' always; }
    location / { add_header x-repo-commit $commit always; add_header ETag '"${sha:0:40}"' always; }
  }
}
CONF
mkdir -p "$work/tmp"
nginx -c "$work/nginx.conf" -g 'daemon off;' &
nginx_pid=$!
for _ in $(seq 50); do curl -s -o /dev/null "$endpoint/" && break; sleep 0.1; done

url=$endpoint/bench/checked/resolve/main/big.gguf
fetch() { echo "$program --hf-repo bench/$1 --hf-model-name big.gguf --model-cache $work/cache-$1"; }
mkdir -p "$work/cache-checked" "$work/cache-unchecked"

for kind in checked unchecked; do  # one checked fetch each, so that the timings below are of working downloads
  $(fetch $kind) >&2
  cmp "$work/cache-$kind/models--bench--$kind/snapshots/$commit/big.gguf" "$www/bench/checked/resolve/main/big.gguf"
done

echo "## Download of ${size_mib} MiB on loopback ($runs runs each)"
hyperfine --style basic --runs "$runs" --export-markdown "$work/download.md" \
  --prepare "rm -rf $work/cache-checked/* $work/cache-unchecked/* $work/curl.out; sync" \
  -n "program, SHA-256 verified" "$(fetch checked)" \
  -n "program, no checksum" "$(fetch unchecked)" \
  -n "curl -o" "curl -s -o $work/curl.out $url" \
  -n "curl -o + sha256sum" "curl -s -o $work/curl.out $url && sha256sum $work/curl.out" >&2
cat "$work/download.md"

echo
echo "## Peak resident memory"
rm -rf "$work/cache-checked"/*
program_rss=$(/usr/bin/time -f %M $(fetch checked) 2>&1 >/dev/null | tail -1)
curl_rss=$(/usr/bin/time -f %M curl -s -o "$work/curl.out" "$url" 2>&1 | tail -1)
echo "| command | peak RSS |"
echo "|---|---|"
echo "| program, SHA-256 verified | $program_rss KiB |"
echo "| curl -o | $curl_rss KiB |"

echo
echo "## Both models cached against the no-option start-up"
hyperfine --style basic -N --warmup 20 --runs 300 --export-markdown "$work/startup.md" \
  -n "no option" "$program" -n "both cached" "$(fetch checked)" >&2
cat "$work/startup.md"
