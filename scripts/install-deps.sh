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
#   --fuzz           clang and libFuzzer (scripts/fuzz.sh takes the compiler's name from
#                    --print --fuzz)
#   --local-hub      a stand-in for the Hub on loopback (scripts/local_hub.sh: nginx,
#                    curl), for scripts/try-model-job.sh and the download benchmark
#   --bench          the benchmarks: the local Hub's packages, hyperfine, Node.js, Python
#   --print          print the packages of the purposes given, one a line, and install
#                    nothing (scripts/package.sh records their versions)
# Package names that differ between Debian releases are picked from the release that
# /etc/os-release names (VERSION_CODENAME, else VERSION_ID); on a release not known
# here, the script says so in one line and tries the newest known release's names.
# scripts/test.sh installs each stage's purposes as the stage starts. Only missing
# packages are fetched, and the package lists are refreshed first only when something
# is missing. apt and dpkg write to build/install-deps.log; the script itself says in
# one line what it installs. When an install fails half-way, the packages it had added
# are removed again, so that apt works as before for the next caller.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
log=$root/build/install-deps.log

# The releases known here, oldest first, and the version of clang (with its libFuzzer)
# that each one ships.
known_releases=(bookworm trixie)
declare -A release_of_version_id=([12]=bookworm [13]=trixie)
declare -A clang_of_release=([bookworm]=14 [trixie]=19)

# os_release_field NAME: the value of NAME in /etc/os-release, quotes removed; the file
# is read as data.
os_release_field() {
  local line
  [ -r /etc/os-release ] || return 0
  while IFS= read -r line; do
    case $line in "$1"=*) line=${line#*=}; line=${line//\"/}; echo "$line"; return ;; esac
  done < /etc/os-release
}

# known RELEASE: whether RELEASE is one of known_releases.
known() {
  local each
  for each in "${known_releases[@]}"; do [ "$each" != "$1" ] || return 0; done
  return 1
}

release=$(os_release_field VERSION_CODENAME)
if ! known "$release"; then
  version_id=$(os_release_field VERSION_ID)
  for each in "${!release_of_version_id[@]}"; do
    [ "$each" != "$version_id" ] || release=${release_of_version_id[$each]}
  done
fi
if ! known "$release"; then
  newest=${known_releases[-1]}
  echo "install-deps.sh: this machine's release (${release:-none named in /etc/os-release}) is not one known here (${known_releases[*]}); trying $newest's package names" >&2
  release=$newest
fi
clang=${clang_of_release[$release]}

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
local_hub=(nginx-light curl)  # scripts/local_hub.sh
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
    --local-hub) packages+=("${local_hub[@]}") ;;
    --bench) packages+=("${local_hub[@]}" hyperfine nodejs python3) ;;  # wallet_jobs.sh compares with ethers on Node.js
    --fuzz) packages+=("clang-$clang" "libfuzzer-$clang-dev" "libclang-rt-$clang-dev") ;;
    --arm64) packages+=("${arm64[@]}") ;;
    *) echo "install-deps.sh: unknown option $purpose (--suite, --package, --package-tests, --reproducible, --arm64, --fuzz, --local-hub, --bench, --print)" >&2; exit 2 ;;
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
# The lock lives where no other user can put anything: /run for root, the caller's own
# runtime folder (or build/) otherwise. It is opened to read and write, which never
# waits for a FIFO, and used only when it is a regular file of the caller's; anything
# else there (or a folder that others may write to) skips the lock with one line.
if [ "$(id -u)" -eq 0 ]; then lock_folder=/run; else lock_folder=${XDG_RUNTIME_DIR:-$root/build}; fi
lock=$lock_folder/rovivuzorudez-install-deps.lock
mkdir -p "$(dirname "$log")"
# private FOLDER: FOLDER is a folder of the caller's that no one else may write to.
private() { [ -d "$1" ] && [ ! -L "$1" ] && [ -O "$1" ] && [ -z "$(find "$1" -maxdepth 0 -perm /022)" ]; }
if ! private "$lock_folder"; then
  echo "install-deps.sh: not locking: $lock_folder is not a folder of this user's that only it may write to" >&2
elif [ -L "$lock" ] || ! { exec 9<>"$lock"; } 2>/dev/null; then
  echo "install-deps.sh: not locking: $lock is a link or cannot be opened" >&2
elif [ ! -f /proc/self/fd/9 ] || [ ! -O /proc/self/fd/9 ]; then
  exec 9>&-
  echo "install-deps.sh: not locking: $lock is not a regular file of this user's" >&2
elif ! flock -w 1800 9; then
  echo "install-deps.sh: another install held $lock for 30 minutes" >&2
  exit 1
fi
find_missing
((${#missing[@]})) || exit 0

# present: the packages that dpkg holds in any state but not installed and config
# files only, sorted, one a line.
present() {
  dpkg-query -W -f='${db:Status-Abbrev} ${binary:Package}\n' 2>/dev/null | awk '$1 !~ /^.[nc]/ { print $2 }' |
    LC_ALL=C sort
}

echo "Installing ${#missing[@]} Debian packages for $purposes (apt's output: $log): ${missing[*]}" >&2
if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
wait_for_apt=(-o DPkg::Lock::Timeout=600)
before=$(present)
if ! { $sudo apt-get "${wait_for_apt[@]}" update &&
       DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_for_apt[@]}" install -y --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
  tail -n 20 "$log" >&2
  # dpkg can fail after apt has unpacked part of what it planned (two architectures'
  # copies of one file, say); what was added then is purged again, what was upgraded is
  # configured, and apt mends the dependencies that this leaves.
  mapfile -t added < <(LC_ALL=C comm -13 <(printf '%s\n' "$before") <(present))
  if ((${#added[@]})) && ! {
    echo "install-deps.sh: removing the ${#added[@]} packages that the failed install added: ${added[*]}"
    $sudo dpkg --purge --force-depends --force-remove-protected "${added[@]}" &&
      $sudo dpkg --configure -a &&
      DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_for_apt[@]}" install -f -y --no-install-recommends
  } >>"$log" 2>&1; then
    echo "install-deps.sh: installing failed, and so did removing the ${#added[@]} packages that it had added; apt's output is in $log" >&2
  else
    echo "install-deps.sh: installing failed; the ${#added[@]} packages that it had added are removed again; apt's output is in $log" >&2
  fi
  exit 1
fi
