#!/usr/bin/env bash
# Builds the Debian package rovivuzorudez_<version>_<arch>.deb into the package/ folder
# of the build, and prints the package's path and SHA-256.
#
#   scripts/package.sh [--arch amd64|arm64] [CMAKE-ARGUMENTS...]
#
# --arch: amd64 (the default) builds in build/ (or $BUILD_DIR); arm64 cross-builds in
# build-arm64/ (or $BUILD_DIR) with Debian's cross toolchain (install-deps.sh --arm64).
# The build is made first if needed, extra arguments going to its CMake configure step.
#
# The package is reproducible: the same commit gives the same bytes whatever the
# clone's folder, the time, the umask, the locale and the time zone. Every time in it
# is SOURCE_DATE_EPOCH (the last commit's time unless set); the binary carries no build
# path (see CMakeLists.txt); the files are staged with fixed modes and times and packed
# by dpkg-deb, which sorts them and gives them to root.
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
package_dir=$build_dir/package
stage=$package_dir/stage
deb=$package_dir/rovivuzorudez_${version}_$arch.deb
log=$build_dir/package.log
rm -rf "$stage" "$package_dir"/rovivuzorudez_*.deb
mkdir -p "$stage/DEBIAN" "$package_dir/shlibdeps/debian"

{
  DESTDIR=$stage cmake --install "$build_dir" --prefix /usr --strip
  chmod -R u=rwX,go=rX "$stage"
  # dpkg-deb clamps later times only; a checkout's files may be older than the commit.
  find "$stage" -exec touch --no-dereference --date="@$SOURCE_DATE_EPOCH" {} +

  # Depends: the packages of the libraries that the binary needs, for its architecture.
  printf 'Source: rovivuzorudez\n\nPackage: rovivuzorudez\nArchitecture: any\n' \
    > "$package_dir/shlibdeps/debian/control"
  (cd "$package_dir/shlibdeps" &&
    DEB_HOST_ARCH=$arch dpkg-shlibdeps -O -e"$stage/usr/bin/RovivuzoRudez") > "$package_dir/shlibdeps.out"
} >"$log" 2>&1 || { tail -n 40 "$log" >&2; echo "package.sh: staging failed; the whole output is in $log" >&2; exit 1; }
depends=$(sed -n 's/^shlibs:Depends=//p' "$package_dir/shlibdeps.out")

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
rm -rf "$stage" "$package_dir/shlibdeps" "$package_dir/shlibdeps.out"
echo "$deb"
sha256sum "$deb" | cut -d' ' -f1 | sed 's/^/SHA-256: /'
