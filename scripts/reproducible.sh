#!/usr/bin/env bash
# Builds the package of the last commit twice, from two clones in different folders
# under different conditions, and requires the same bytes:
#   first:  <tmp>/a/rovivuzorudez,          umask 0022, TZ=UTC,               LC_ALL=C
#   second: <tmp>/second/clone/of/rr-other, umask 0002, TZ=Pacific/Kiritimati, LC_ALL=C.UTF-8,
#           minutes later, its files dated 2001 (times in the future would confuse ninja)
# Prints both SHA-256; on a difference shows what differs (diffoscope where installed,
# else the members and files that differ) and fails. Arguments go to scripts/package.sh
# (for example --arch arm64). Uncommitted changes are not in the clones.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/rr-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
commit=$(git -C "$root" rev-parse HEAD)
git -C "$root" diff --quiet HEAD || echo "reproducible.sh: uncommitted changes are left out: building $commit" >&2

# build CLONE UMASK TZ LC_ALL TOUCH ARGS...: clones the commit to CLONE (with its files'
# times set to TOUCH when not empty) and packages it there; prints the package's path.
build() {
  local clone=$1 mask=$2 zone=$3 locale=$4 touch=$5
  shift 5
  mkdir -p "$(dirname "$clone")"
  git clone --quiet --no-checkout "$root" "$clone"
  git -C "$clone" checkout --quiet "$commit"
  [ -z "$touch" ] || find "$clone" -path "$clone/.git" -prune -o -type f -exec touch -d "$touch" {} +
  (umask "$mask" && cd "$clone" && TZ=$zone LC_ALL=$locale scripts/package.sh "$@") | sed -n 1p
}

first=$(build "$work/a/rovivuzorudez" 0022 UTC C "" "$@")
second=$(build "$work/second/clone/of/rr-other" 0002 Pacific/Kiritimati C.UTF-8 '2001-02-03 04:05:06' "$@")
echo "first:  $(sha256sum "$first")"
echo "second: $(sha256sum "$second")"
if cmp -s "$first" "$second"; then
  echo "reproducible.sh: the two packages are the same, byte for byte"
  exit 0
fi
echo "reproducible.sh: the two packages differ:" >&2
if command -v diffoscope >/dev/null; then
  diffoscope --text - --max-report-size 200000 "$first" "$second" >&2 || true
else
  for part in first second; do
    mkdir -p "$work/$part.x"
    dpkg-deb --raw-extract "${!part}" "$work/$part.x"
    (cd "$work/$part.x" && find . -type f | LC_ALL=C sort | xargs sha256sum) > "$work/$part.sums"
    dpkg-deb --contents "${!part}" > "$work/$part.contents"
  done
  diff "$work/first.contents" "$work/second.contents" >&2 || true
  diff "$work/first.sums" "$work/second.sums" >&2 || true
fi
exit 1
