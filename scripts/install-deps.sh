#!/usr/bin/env bash
# Installs the Debian packages that a purpose needs; this is the one list of the
# project's dependencies. Without arguments: what building the program needs. Each
# option adds a purpose:
#   --suite          the unit and end-to-end tests (GoogleTest, Python, the tools of the
#                    fake services, the fault, documentation and differential tests)
#   --package        building the Debian package
#   --package-tests  checking the package: lintian, an install on a fresh Debian root, and
#                    scripts/verify-package.sh (diffoscope)
#   --reproducible   comparing two builds of the package (diffoscope)
#   --arm64          cross-building for arm64 and running its tests under emulation: Debian's
#                    cross toolchain, qemu-user and the arm64 development packages (multiarch;
#                    the arm64 architecture is added to dpkg first)
#   --fuzz           clang and libFuzzer
#   --bench          the benchmarks
#   --print          print the packages of the purposes given, one a line, and install
#                    nothing (scripts/package.sh records their versions)
# scripts/test.sh installs each stage's purposes as the stage starts. Only missing
# packages are fetched, and the package lists are refreshed first only when something
# is missing. apt and dpkg write to build/install-deps.log; the script itself says in
# one line what it installs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
log=$root/build/install-deps.log

build=(
  g++ cmake ninja-build pkg-config   # toolchain
  libssl-dev                         # OpenSSL 3: hashes, PBKDF2, random source, TLS
  libcurl4-openssl-dev               # HTTP client (OpenSSL flavour)
  libsecp256k1-dev                   # secp256k1 arithmetic
  nlohmann-json3-dev                 # JSON reader
)
package=(dpkg-dev)                   # dpkg-deb, dpkg-shlibdeps
reproducible=(diffoscope-minimal "${package[@]}")   # what differs between two builds of a package
package_tests=(lintian mmdebstrap "${reproducible[@]}")  # lintian, an install on a fresh Debian root, verify-package.sh
arm64=(
  crossbuild-essential-arm64 qemu-user-static pkgconf:arm64 libstdc++6:arm64
  libssl-dev:arm64 libcurl4-openssl-dev:arm64 libsecp256k1-dev:arm64 libgtest-dev:arm64
)
suite=(
  libgtest-dev                       # unit tests
  python3 openssl iproute2 util-linux # end-to-end tests: fake services, test CA, loopback-only namespace
  iptables                           # end-to-end tests: a Hub whose packets stop arriving
  nodejs                             # differential tests against independent implementations
  strace mount gdb                   # where secrets go and stay; small file systems
  man-db zsh                         # manual page and completion tests
  unicode-data                       # the invisible-character table against Unicode's data
  clang-format                       # the C++ sources as .clang-format formats them
)
purposes=building
packages=("${build[@]}")
print=false
for purpose in "$@"; do
  case $purpose in
    --print) print=true; continue ;;
    --suite) packages+=("${suite[@]}") ;;
    --package) packages+=("${package[@]}") ;;
    --package-tests) packages+=("${package_tests[@]}") ;;
    --reproducible) packages+=("${reproducible[@]}") ;;
    --bench) packages+=(hyperfine nginx-light curl nodejs python3) ;;  # wallet_jobs.sh compares with ethers on Node.js
    --fuzz) packages+=(clang-14 libfuzzer-14-dev libclang-rt-14-dev) ;;
    --arm64) packages+=("${arm64[@]}") ;;
    *) echo "install-deps.sh: unknown option $purpose (--suite, --package, --package-tests, --reproducible, --arm64, --fuzz, --bench, --print)" >&2; exit 2 ;;
  esac
  purposes+=", ${purpose#--}"
done
# In the root that scripts/in-root.sh makes for the cross build, a library's development
# package is arm64's alone: Debian 13 will not install some of them for both processors.
if [ -e /etc/rovivuzorudez-cross-arm64 ]; then
  native=("${packages[@]}") packages=()
  for package in "${native[@]}"; do
    [[ " ${arm64[*]} " == *" $package:arm64 "* ]] || packages+=("$package")
  done
fi
if $print; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

# The arm64 packages are installed beside the amd64 ones once dpkg knows the architecture.
if [[ " ${packages[*]} " == *":arm64 "* ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  if [ "$(id -u)" -ne 0 ]; then sudo dpkg --add-architecture arm64; else dpkg --add-architecture arm64; fi
fi

# find_missing: the packages of the purposes given that are not installed, in `missing`.
find_missing() {
  missing=()
  for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$package")
    fi
  done
  # Node.js builds from other sources bundle npm; Debian's nodejs needs the npm package.
  if [[ " ${packages[*]} " == *" nodejs "* ]] && ! command -v npm >/dev/null 2>&1; then
    missing+=(npm)
  fi
}

find_missing
((${#missing[@]})) || exit 0
# Callers at once (the package tests run verify-package.sh side by side) take turns here
# instead of meeting at apt's own lock, where all but one would fail; each then looks
# again, and finds what an earlier one installed. Another program's apt run is waited
# for by apt itself.
# Where another user's file stands there, it is opened to read, which locks as well.
lock=/run/lock/rovivuzorudez-install-deps.lock
[ -d /run/lock ] || lock=/tmp/rovivuzorudez-install-deps.lock
if { exec 9>>"$lock"; } 2>/dev/null || { exec 9<"$lock"; } 2>/dev/null; then
  if ! flock -w 1800 9; then
    echo "install-deps.sh: another install held $lock for 30 minutes" >&2
    exit 1
  fi
fi
find_missing
((${#missing[@]})) || exit 0

mkdir -p "$(dirname "$log")"
echo "Installing ${#missing[@]} Debian packages for $purposes (apt's output: $log): ${missing[*]}" >&2
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
wait_for_apt=(-o DPkg::Lock::Timeout=600)
if ! { $sudo apt-get "${wait_for_apt[@]}" update &&
       DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_for_apt[@]}" install -y --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "install-deps.sh: installing failed; the whole output is in $log" >&2
  exit 1
fi
