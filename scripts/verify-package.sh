#!/usr/bin/env bash
# Rebuilds a package from the source that it names and compares the two, byte for byte.
#
#   scripts/verify-package.sh [--keep FOLDER | --reuse FOLDER] PACKAGE.deb [RECORD]
#
# The commit, the CMake settings, the architecture and SOURCE_DATE_EPOCH come from
# RECORD (the .buildinfo that scripts/package.sh writes beside the package) or, without
# one, from the package's own /usr/share/doc/rovivuzorudez/provenance; given both, they
# must agree. A clean clone of the repository this script lives in is checked out at
# that commit in a temporary folder and packaged there by its own scripts/package.sh
# with those settings, under the same SOURCE_DATE_EPOCH. Each Debian package of the
# record's build environment whose installed version differs from the record is named
# first (the usual reason for a difference).
#
# Ends with one line on standard output:
#   identical <sha256>  status 0: the rebuild is the same bytes
#   differs             status 1: after diffoscope's list of the members that differ
# A package that cannot be rebuilt (no commit, uncommitted changes, a commit that the
# repository does not hold, a failed build) ends with one line on standard error saying
# why, status 2.
#
# --keep FOLDER puts the rebuilt package and its record in FOLDER as well, for a closer
# look (diffoscope PACKAGE.deb FOLDER/<package>); --reuse FOLDER compares with the
# rebuild kept there by an earlier --keep, made from the same commit and settings,
# instead of building again. Nothing else is left behind: the temporary folder goes
# whatever way the script ends.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: scripts/verify-package.sh [--keep FOLDER | --reuse FOLDER] PACKAGE.deb [RECORD]"

# fail MESSAGE: the one-line failure of a package that cannot be rebuilt.
fail() { echo "verify-package.sh: $*" >&2; exit 2; }

keep='' reuse=''
case ${1:-} in
  --keep | --reuse)
    if [ $# -lt 2 ]; then fail "$usage"; fi
    if [ "$1" = --keep ]; then keep=$2; else reuse=$2; fi
    shift 2 ;;
esac
if [ $# -lt 1 ] || [ $# -gt 2 ]; then fail "$usage"; fi
package=$(realpath -e -- "$1" 2>/dev/null) || fail "no such package: $1"
record=''
if [ $# -eq 2 ]; then
  record=$(realpath -e -- "$2" 2>/dev/null) || fail "no such record: $2"
fi

# dpkg-dev and diffoscope, when missing (the rebuild's own package.sh installs what
# building needs).
"$root/scripts/install-deps.sh" --reproducible || fail "the packages that verifying needs cannot be installed"

work=$(mktemp -d "${TMPDIR:-/tmp}/rr-verify.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# field NAME FILE: the value of a field of a control file, a line for each of its lines
# (continuation lines without their leading space).
field() {
  awk -v name="$1" 'index($0, name ":") == 1 { on = 1; value = substr($0, length(name) + 2)
                                               sub(/^ /, "", value); if (value != "") print value; next }
                    on && /^ / { print substr($0, 2); next } { on = 0 }' "$2"
}

[ "$(dpkg-deb --field "$package" Package 2>/dev/null)" = rovivuzorudez ] ||
  fail "$1 is not a package of rovivuzorudez"
provenance=$work/provenance
dpkg-deb --fsys-tarfile "$package" 2>/dev/null |
  tar -xOf - ./usr/share/doc/rovivuzorudez/provenance > "$provenance" 2>/dev/null || : > "$provenance"
inputs_fields=(Architecture Version Source-Commit CMake-Settings Environment)
if [ -n "$record" ]; then
  inputs=$record
  if [ -s "$provenance" ]; then
    for name in "${inputs_fields[@]}"; do
      [ "$(field "$name" "$record")" = "$(field "$name" "$provenance")" ] ||
        fail "the record is not this package's: their $name fields differ"
    done
  fi
elif [ -s "$provenance" ]; then
  inputs=$provenance
else
  fail "$1 names no source commit (it holds no provenance; give its record)"
fi

commit=$(field Source-Commit "$inputs")
arch=$(field Architecture "$inputs")
epoch=$(field Environment "$inputs" | sed -n 's/^SOURCE_DATE_EPOCH="\([0-9]*\)"$/\1/p')
mapfile -t settings < <(field CMake-Settings "$inputs" | sed 's/^/-D/')
case $commit in
  *-dirty) fail "built from uncommitted changes on ${commit%-dirty}: no commit holds its source" ;;
esac
[[ $commit =~ ^[0-9a-f]{40}$ ]] || fail "names no source commit (Source-Commit: ${commit:-none})"
[ -n "$epoch" ] || fail "names no SOURCE_DATE_EPOCH"
case $arch in
  amd64 | arm64) ;;
  *) fail "architecture ${arch:-none} cannot be rebuilt here (amd64, arm64)" ;;
esac
[ "$(dpkg-deb --field "$package" Architecture)" = "$arch" ] || fail "the package is not of architecture $arch"
git -C "$root" cat-file -e "$commit^{commit}" 2>/dev/null ||
  fail "commit $commit is not in the repository $root (fetch it, or verify in a clone that holds it)"
if [ -n "$record" ]; then
  recorded_sum=$(field Checksums-Sha256 "$record" | awk -v name="$(basename "$package")" '$3 == name { print $1 }')
  [ -z "$recorded_sum" ] || [ "$recorded_sum" = "$(sha256sum "$package" | cut -d' ' -f1)" ] ||
    echo "verify-package.sh: note: the package is not the one whose SHA-256 the record holds" >&2
fi

# Each package of the record's build environment installed in another version here,
# or not at all. A name without ":<arch>" is of this machine's architecture (or all).
if [ -n "$record" ]; then
  dpkg-query -W -f '${db:Status-Abbrev} ${Package} ${Architecture} ${Version}\n' > "$work/installed"
  field Installed-Build-Depends "$record" |
    awk -v native="$(dpkg --print-architecture)" '
      NR == FNR { if ($1 == "ii") { version[$2 ":" $3] = $4; any[$2] = $4 } next }
      { sub(/,$/, ""); name = $1; recorded = $3; sub(/\)$/, "", recorded)
        if (name ~ /:/) here = version[name]
        else if ((name ":" native) in version) here = version[name ":" native]
        else if ((name ":all") in version) here = version[name ":all"]
        else here = any[name]
        if (here == "") printf "verify-package.sh: %s is not installed here, %s in the record\n", name, recorded
        else if (here != recorded) printf "verify-package.sh: %s is %s here, %s in the record\n", name, here, recorded }' \
      "$work/installed" - >&2
else
  echo "verify-package.sh: no record given: the build packages' versions are not compared" >&2
fi

if [ -n "$reuse" ]; then
  rebuilt=$(find "$reuse" -maxdepth 1 -name "rovivuzorudez_*_$arch.deb" -print -quit 2>/dev/null)
  kept_record=${rebuilt%.deb}.buildinfo
  if [ -z "$rebuilt" ] || [ ! -f "$kept_record" ]; then fail "$reuse holds no kept $arch rebuild and its record"; fi
  for name in "${inputs_fields[@]}"; do
    [ "$(field "$name" "$kept_record")" = "$(field "$name" "$inputs")" ] ||
      fail "the rebuild kept in $reuse is of other inputs: their $name fields differ"
  done
else
  echo "verify-package.sh: rebuilding $commit for $arch in $work (a whole build: minutes)" >&2
  if ! { git clone --quiet --no-checkout "$root" "$work/source" &&
         git -C "$work/source" checkout --quiet "$commit"; } 2>/dev/null; then
    fail "commit $commit cannot be checked out in a clone of $root"
  fi
  log=$work/rebuild.log
  if ! (cd "$work/source" && SOURCE_DATE_EPOCH=$epoch BUILD_DIR=$work/build \
          scripts/package.sh --arch "$arch" "${settings[@]}") > "$work/rebuilt" 2> "$log"; then
    tail -n 30 "$log" >&2
    fail "the rebuild of $commit failed"
  fi
  rebuilt=$(sed -n 1p "$work/rebuilt")
  if [ -n "$keep" ]; then
    mkdir -p "$keep"
    cp -- "$rebuilt" "$keep/"
    [ ! -f "${rebuilt%.deb}.buildinfo" ] || cp -- "${rebuilt%.deb}.buildinfo" "$keep/"
  fi
fi

if cmp -s "$package" "$rebuilt"; then
  echo "identical $(sha256sum "$package" | cut -d' ' -f1)"
  exit 0
fi
echo "given:   $(sha256sum "$package" | cut -d' ' -f1)"
echo "rebuilt: $(sha256sum "$rebuilt" | cut -d' ' -f1)"
# The members that differ, in content or in mode, owner or time, found here: diffoscope
# trusts the md5sums file, so it does not see a member changed behind it.
for part in package rebuilt; do
  mkdir "$work/$part.x"
  dpkg-deb --raw-extract "${!part}" "$work/$part.x" 2>/dev/null || echo "($part: cannot be unpacked)"
  (cd "$work/$part.x" && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs -d '\n' sha256sum) > "$work/$part.sums"
  dpkg-deb --contents "${!part}" > "$work/$part.list"
done
{
  diff "$work/package.sums" "$work/rebuilt.sums" | sed -n 's/^[<>] [0-9a-f]*  //p' || true
  diff "$work/package.list" "$work/rebuilt.list" | sed -n 's/^[<>] \([^ ]*  *\)\{5\}//p' | sed 's|^\./\(.\)|\1|; s|/$||' || true
} | LC_ALL=C sort -u > "$work/members"
if [ -s "$work/members" ]; then
  echo "members that differ:"
  sed 's/^/  /' "$work/members"
else
  echo "members that differ: none (the archive around them differs)"
fi
# diffoscope's summary: the headings of its report, down to the sections that differ.
echo "diffoscope:"
diffoscope --text "$work/report" --text-color never "$package" "$rebuilt" > /dev/null 2>&1 || true
grep -E '^[│ ]*├── ' "$work/report" | head -n 60 || true
echo "differs"
exit 1
