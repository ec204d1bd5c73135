#!/usr/bin/env bash
# Builds the Debian package rovivuzorudez_<version>_<arch>.deb into the package/ folder
# of the build, with its build record rovivuzorudez_<version>_<arch>.buildinfo beside
# it, and prints the package's path, its SHA-256 and the record's path. The version is
# the project's with the Debian release of the build environment after it,
# <version>+deb<N> (+deb12 on Debian 12, +deb13 on 13): one package for each release and
# processor, never taken for another (see CMakeLists.txt).
#
#   scripts/package.sh [--arch amd64|arm64] [CMAKE-ARGUMENTS...]
#
# --arch: amd64 (the default) builds in build/ (or $BUILD_DIR); arm64 cross-builds in
# build-arm64/ (or $BUILD_DIR) with Debian's cross toolchain (install-deps.sh --arm64), in
# a root of its own.
# The build is made first if needed, extra arguments going to its CMake configure step.
#
# The package is reproducible: the same commit gives the same bytes whatever the
# clone's folder, the time, the umask, the locale and the time zone. Every time in it
# is SOURCE_DATE_EPOCH (the last commit's time unless set); the binary carries no build
# path (see CMakeLists.txt); the files are staged with fixed modes and times and packed
# by dpkg-deb, which sorts them and gives them to root.
#
# What the package was made from is in /usr/share/doc/rovivuzorudez/provenance inside
# it: the source commit ("<commit>-dirty" when the tree held uncommitted changes or
# untracked files, "unknown" outside a git clone), the Debian release it was built on
# (Build-Release: its code name, such as bookworm or trixie), every CMake setting of the
# build and SOURCE_DATE_EPOCH. The record holds the same and, in Debian's .buildinfo form,
# the package's checksum and the exact versions of the Debian packages of the build
# environment. Both hold nothing that differs between two builds of one commit on one
# machine, so that they stay reproducible too: no build date (the time of the build
# is no input; the source's time is SOURCE_DATE_EPOCH), no build path, and of the
# environment only SOURCE_DATE_EPOCH (locale, time zone and umask do not change the
# output: scripts/reproducible.sh builds under different ones). scripts/verify-package.sh
# rebuilds a package from these and compares.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
arch=amd64
if [ "${1:-}" = --arch ]; then
  arch=${2:?package.sh: --arch needs amd64 or arm64}
  shift 2
fi
case $arch in
  amd64) build_dir=${BUILD_DIR:-$root/build} configure=() deps=() ;;
  arm64) build_dir=${BUILD_DIR:-$root/build-arm64} deps=(--arm64)
         configure=(-DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake") ;;
  *) echo "package.sh: unknown architecture $arch (amd64, arm64)" >&2; exit 2 ;;
esac
build_dir=$(realpath -m "$build_dir")
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null) ||
    { echo "package.sh: not a git clone: set SOURCE_DATE_EPOCH to the source's time" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH
# arm64 is built in the cross build's root (scripts/in-root.sh), kept in build-arm64-root/
# for later builds, with the checkout and the build folder at their own paths.
if [ "$arch" = arm64 ] && [ ! -e /etc/rovivuzorudez-cross-arm64 ]; then
  mkdir -p "$build_dir"
  exec "$root/scripts/in-root.sh" --make-cross --bind "$root" --bind "$build_dir" "$root/build-arm64-root" \
    env BUILD_DIR="$build_dir" SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" "$root/scripts/package.sh" --arch arm64 "$@"
fi

# The commit is claimed only for a tree that is exactly that commit; the build folder,
# when it lies inside the tree, is no part of the source.
commit=unknown
tree=$(cd "$root" && pwd -P)
if [ "$(git -C "$root" rev-parse --show-toplevel 2>/dev/null)" = "$tree" ]; then
  commit=$(git -C "$root" rev-parse HEAD)
  exclude=()
  case $build_dir/ in "$tree"/*) exclude=(":(exclude)${build_dir#"$tree"/}") ;; esac
  [ -z "$(git -C "$root" status --porcelain -- . "${exclude[@]}")" ] || commit+=-dirty
fi

"$root/scripts/install-deps.sh" --package "${deps[@]}"
if [ ! -f "$build_dir/build.ninja" ] && [ ${#configure[@]} -gt 0 ]; then
  set -- "${configure[@]}" "$@"
fi
BUILD_DIR=$build_dir "$root/scripts/build.sh" "$@"

# cache_value NAME: a setting of the build's CMake cache.
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build_dir/CMakeCache.txt"; }
built_arch=$(cache_value RR_DEBIAN_ARCH)
if [ "$built_arch" != "$arch" ]; then
  echo "package.sh: $build_dir builds for $built_arch, not $arch" >&2
  exit 1
fi
version=$(cache_value RR_PACKAGE_VERSION)
release=$(cache_value RR_DEBIAN_RELEASE)
if [ -z "$version" ] || [ -z "$release" ]; then
  echo "package.sh: /etc/os-release names no Debian release (VERSION_ID, VERSION_CODENAME) for the package's version" >&2
  exit 1
fi
package_dir=$build_dir/package
stage=$package_dir/stage
deb=$package_dir/rovivuzorudez_${version}_$arch.deb
log=$build_dir/package.log
record=$package_dir/rovivuzorudez_${version}_$arch.buildinfo
source_dir=$package_dir/source  # a Debian source skeleton for dpkg-shlibdeps and dpkg-genbuildinfo
rm -rf "$stage" "$source_dir" "$package_dir"/rovivuzorudez_*.deb "$package_dir"/rovivuzorudez_*.buildinfo
mkdir -p "$stage/DEBIAN" "$source_dir/debian"

# Every setting of the CMake cache that one gives, as NAME:TYPE=VALUE: the options and
# strings of the project, of CMake (the build type and flags among them) and of the
# pkg-config lookup, BUILD_TESTING, any -D of a name that none of them knows, the
# compilers and the installation folders. Left out: what CTest's module derives from
# the machine (SITE is the host name), the programs and libraries that configuring
# finds (their packages are in the record), and the toolchain file, which --arch names
# and whose path is the clone's. CMake keeps a compiler that it found as a FILEPATH and
# one given with -D as a STRING: both are named FILEPATH, so that a rebuild given the
# recorded compilers records them as the first build did.
mapfile -t settings < <(
  grep -E '^((RR|CMAKE|PKG_CONFIG)_[A-Za-z0-9_]*|BUILD_TESTING):(BOOL|STRING)=|^[^#/][^:]*:UNINITIALIZED=|^CMAKE_(C|CXX)_COMPILER:FILEPATH=|^CMAKE_INSTALL_[A-Z_]*:PATH=' \
    "$build_dir/CMakeCache.txt" | sed -E 's/^(CMAKE_(C|CXX)_COMPILER):STRING=/\1:FILEPATH=/' | LC_ALL=C sort)
# made_of, environment: the fields of what the package is made from, in the package
# and in the record.
made_of() {
  echo "Source-Commit: $commit"
  echo "Build-Release: $release"
  echo "CMake-Settings:"
  printf ' %s\n' "${settings[@]}"
}
environment() { echo "Environment:"; echo " SOURCE_DATE_EPOCH=\"$SOURCE_DATE_EPOCH\""; }
provenance=$(printf 'Source: rovivuzorudez\nVersion: %s\nArchitecture: %s\n' "$version" "$arch"; made_of; environment)

{
  DESTDIR=$stage cmake --install "$build_dir" --prefix /usr --strip
  echo "$provenance" > "$stage/usr/share/doc/rovivuzorudez/provenance"
  chmod -R u=rwX,go=rX "$stage"
  # dpkg-deb clamps later times only; a checkout's files may be older than the commit.
  find "$stage" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +

  # Build-Depends: what install-deps.sh installs for this build, from which
  # dpkg-genbuildinfo finds the build environment's packages.
  build_depends=$("$root/scripts/install-deps.sh" --print --package "${deps[@]}" | paste -sd, | sed 's/,/, /g')
  printf 'Source: rovivuzorudez\nBuild-Depends: %s\n\nPackage: rovivuzorudez\nArchitecture: any\n' \
    "$build_depends" > "$source_dir/debian/control"
  # Depends: the packages of the libraries that the binary needs, for its architecture.
  (cd "$source_dir" &&
    DEB_HOST_ARCH=$arch dpkg-shlibdeps -O -e"$stage/usr/bin/RovivuzoRudez") > "$source_dir/shlibdeps.out"
} >"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "package.sh: staging failed; the whole output is in $log" >&2; exit 1; }
depends=$(sed -n 's/^shlibs:Depends=//p' "$source_dir/shlibdeps.out")

(cd "$stage" && find usr -type f | LC_ALL=C sort | xargs md5sum) > "$stage/DEBIAN/md5sums"
installed_size=$(find "$stage/usr" -type f -printf '%s\n' | awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')
{
  echo "Package: rovivuzorudez"
  echo "Version: $version"
  echo "Architecture: $arch"
  echo "Maintainer: $(cache_value RR_PACKAGE_MAINTAINER)"
  echo "Installed-Size: $installed_size"
  echo "Depends: $depends"
  echo "Section: utils"
  echo "Priority: optional"
  echo "Description: set-up utility for a network node: models, wallet, airdrop"
  sed 's/^/ /' "$root/doc/package-description"
} > "$stage/DEBIAN/control"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
chmod 0755 "$stage/DEBIAN"

if ! dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >>"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "package.sh: dpkg-deb failed; the whole output is in $log" >&2
  exit 1
fi

# The record: dpkg-genbuildinfo's closure of the essential packages and the
# Build-Depends over what is installed (Installed-Build-Depends, ":arm64" for the
# packages of the other architecture) and the state it found the system in
# (Build-Tainted-By), around the fields above.
echo "$(basename "$deb") utils optional" > "$source_dir/debian/files"
if ! (cd "$source_dir" && DEB_HOST_ARCH=$arch dpkg-genbuildinfo --build=any -l"$root/doc/changelog" \
        -f"$source_dir/debian/files" -u"$package_dir" -O"$source_dir/genbuildinfo.out") >>"$log" 2>&1; then
  tail -n 20 "$log" >&2
  echo "package.sh: dpkg-genbuildinfo failed; the whole output is in $log" >&2
  exit 1
fi
# generated FIELD: a field of dpkg-genbuildinfo's output, with its continuation lines;
# nothing when it has none.
generated() {
  awk -v name="$1" 'index($0, name ":") == 1 { on = 1; next }
                    on && /^ / { if (on == 1) print name ":"; on = 2; print; next } { on = 0 }' \
    "$source_dir/genbuildinfo.out"
}
{
  echo "Format: 1.0"
  echo "Source: rovivuzorudez"
  echo "Binary: rovivuzorudez"
  echo "Architecture: $arch"
  echo "Version: $version"
  made_of
  echo "Checksums-Sha256:"
  echo " $(sha256sum "$deb" | cut -d' ' -f1) $(stat -c %s "$deb") $(basename "$deb")"
  echo "Build-Origin: $(dpkg-vendor --query Vendor)"
  echo "Build-Architecture: $(dpkg --print-architecture)"
  generated Build-Tainted-By
  generated Installed-Build-Depends
  environment
} > "$record"
rm -rf "$stage" "$source_dir"
echo "$deb"
sha256sum "$deb" | cut -d' ' -f1 | sed 's/^/SHA-256: /'
echo "Record: $record"
