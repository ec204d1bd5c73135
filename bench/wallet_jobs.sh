#!/usr/bin/env bash
# Start-up and run time of the wallet jobs, side by side in one hyperfine run:
#   - the program with no options (its own start-up floor),
#   - a C program with an empty main linked to the same shared libraries,
#   - --phrase (the whole key recovery),
#   - --create-wallet with --drop-code, the drop job pointed at a closed local port and
#     the key file removed before each run (a new wallet normally gets a new file); the
#     file is on tmpfs where there is one, so the figure is the program's and not the
#     disk's,
#   - the same with the key file in a folder on the disk under /tmp (or $KEY_DISK_DIR),
#     where flushing the key file and its folder to the device is paid for,
#   - the same key recovery as a one-liner on ethers v6 under Node.js.
# Prints hyperfine's report and a summary: the median wall time of each command (what
# bench/README.md records) and its mean CPU time, which a busy machine inflates less.
# Needs `scripts/install-deps.sh --bench` and a build in build/ (or $BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
binary=$build_dir/RovivuzoRudez
scratch=$(mktemp -d /tmp/rr-bench-XXXXXX)
key_dir=$(mktemp -d /dev/shm/rr-bench-XXXXXX 2>/dev/null || echo "$scratch")
disk_dir=$(mktemp -d "${KEY_DISK_DIR:-/tmp}/rr-bench-disk-XXXXXX")
trap 'rm -rf "$scratch" "$key_dir" "$disk_dir"' EXIT

"$root/tests/install_ethers.sh" "$build_dir/ethers-scratch" >&2

# The empty program, linked to every shared library the binary needs, in its order.
libraries=()
while read -r library; do libraries+=("-l:$library"); done < <(
  readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
echo 'int main(void) { return 0; }' > "$scratch/empty.c"
cc -O2 -o "$scratch/empty" "$scratch/empty.c" -Wl,--no-as-needed "${libraries[@]}"

phrase="test test test test test test test test test test test junk"
# fromPhrase derives along ethers' default path, m/44'/60'/0'/0/0.
one_liner="console.log(require('ethers').HDNodeWallet.fromPhrase('$phrase').privateKey)"

cd "$scratch"
export http_proxy=http://127.0.0.1:9 HTTP_PROXY=http://127.0.0.1:9
export NODE_PATH=$build_dir/ethers-scratch/node_modules
hyperfine -N --warmup 5 --ignore-failure --export-json "$scratch/results.json" \
  --prepare true --prepare true --prepare true --prepare "rm -f $key_dir/node.key" \
  --prepare "rm -f $disk_dir/node.key" --prepare true \
  -n "no options" "$binary" \
  -n "empty C program" "$scratch/empty" \
  -n "phrase job" "$binary --phrase '$phrase'" \
  -n "wallet creation" "$binary --create-wallet $key_dir/node.key --drop-code CODE" \
  -n "wallet creation, disk" "$binary --create-wallet $disk_dir/node.key --drop-code CODE" \
  -n "ethers one-liner" "node -e \"$one_liner\""

python3 - "$scratch/results.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
print("\n  command                    median wall   mean user+system   runs")
for r in results:
    print(f"  {r['command']:<26} {1000 * r['median']:8.2f} ms {1000 * (r['user'] + r['system']):11.2f} ms {len(r['times']):9}")
PY
