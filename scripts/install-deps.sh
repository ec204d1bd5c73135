#!/usr/bin/env bash
# Installs the Debian packages that building, testing and benchmarking need.
# This is the one list of the project's dependencies; only missing packages are
# fetched, and the package lists are refreshed first only when something is missing.
# With --bench, the benchmark tools are included; with --fuzz, the fuzzing toolchain.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config   # toolchain
  libssl-dev                         # OpenSSL 3: hashes, PBKDF2, random source, TLS
  libcurl4-openssl-dev               # HTTP client (OpenSSL flavour)
  libsecp256k1-dev                   # secp256k1 arithmetic
  nlohmann-json3-dev                 # JSON reader
  libgtest-dev                       # unit tests
  python3 openssl iproute2 util-linux # end-to-end tests: fake services, test CA, loopback-only namespace
  nodejs                             # differential tests against an independent implementation
  strace mount gdb                   # end-to-end tests: where secrets go and stay; small file systems
)
case "${1:-}" in
  --bench) packages+=(hyperfine nginx-light curl) ;;
  --fuzz) packages+=(clang-14 libfuzzer-14-dev libclang-rt-14-dev) ;;
esac

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

# Node.js builds from other sources bundle npm; Debian's nodejs needs the npm package.
command -v npm >/dev/null 2>&1 || missing+=(npm)

if ((${#missing[@]})); then
  echo "Installing missing packages: ${missing[*]}" >&2
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq >&2
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
