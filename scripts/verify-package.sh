#!/usr/bin/env bash
# Rebuilds a package from the source that it names and compares the two, byte for byte.
#
#   scripts/verify-package.sh [--keep FOLDER | --reuse FOLDER] PACKAGE.deb [RECORD]
#
# The commit, the Debian release, the CMake settings, the architecture and
# SOURCE_DATE_EPOCH come from RECORD (the .buildinfo that scripts/package.sh writes
# beside the package) or, without one, from the package's own
# /usr/share/doc/rovivuzorudez/provenance; given both, they must agree. They are data:
# each setting must be one that scripts/package.sh records for a release build, with a
# value of the one form that setting takes (the table below), or the package is
# refused before anything is cloned, built or installed. A clean clone of the
# repository this script lives in is checked out at that commit in a temporary folder
# and packaged there by its own scripts/package.sh with those settings, under the same
# SOURCE_DATE_EPOCH: on this machine when the package's release (Build-Release) is this
# machine's, else inside a fresh root of that release made by scripts/debian-root.sh
# from this machine's apt sources. A record that names no release (a package of an
# older commit) is rebuilt on this machine's release, which is said first. Each Debian
# package of the record's build environment whose version where the rebuild runs
# differs from the record is named (the usual reason for a difference).
#
# Standard output ends with the settings whose values differ from the defaults of the
# commit (what its scripts/package.sh records when given no argument, read from a
# configure of the checked-out commit), so that a changed Hub endpoint or drop service
# is never hidden, and then one line:
#   identical <sha256>  status 0: the rebuild is the same bytes
#   differs             status 1: after diffoscope's list of the members that differ
# A package that cannot be rebuilt (a setting that is refused, no commit, uncommitted
# changes, a commit that the repository does not hold, a failed build) ends with one
# line on standard error saying why, status 2.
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
# shown TEXT: TEXT from a package, fit for a terminal: what is not plain becomes "?".
shown() { printf '%s' "$1" | head -c 200 | tr -c 'A-Za-z0-9._:/+=@<> -' '?'; }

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
  fail "$(shown "$1") is not a package of rovivuzorudez"
provenance=$work/provenance
dpkg-deb --fsys-tarfile "$package" 2>/dev/null |
  tar -xOf - ./usr/share/doc/rovivuzorudez/provenance > "$provenance" 2>/dev/null || : > "$provenance"
inputs_fields=(Architecture Version Source-Commit Build-Release CMake-Settings Environment)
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
  fail "$(shown "$1") names no source commit (it holds no provenance; give its record)"
fi

commit=$(field Source-Commit "$inputs")
arch=$(field Architecture "$inputs")
release=$(field Build-Release "$inputs")
epoch=$(field Environment "$inputs" | sed -n 's/^SOURCE_DATE_EPOCH="\([0-9]*\)"$/\1/p')
mapfile -t recorded < <(field CMake-Settings "$inputs")
case $commit in
  *-dirty) fail "built from uncommitted changes on $(shown "${commit%-dirty}"): no commit holds its source" ;;
esac
[[ $commit =~ ^[0-9a-f]{40}$ ]] || fail "names no source commit (Source-Commit: $(shown "${commit:-none}"))"
[[ $epoch =~ ^[0-9]+$ ]] || fail "names no SOURCE_DATE_EPOCH"
case $arch in
  amd64 | arm64) ;;
  *) fail "architecture $(shown "${arch:-none}") cannot be rebuilt here (amd64, arm64)" ;;
esac
[ -z "$release" ] || [[ $release =~ ^[a-z]+$ ]] || fail "names no Debian release (Build-Release: $(shown "$release"))"

# The settings that scripts/package.sh records for a release build, NAME:TYPE, each
# with the form of its value (an extended regular expression of the whole value). The
# compilers and flags are the ones such a build records, exactly: any other compiler
# path could be any program, and flags could load anything.
boolean='ON|OFF|On|Off|on|off|TRUE|FALSE|True|False|true|false|YES|NO|Yes|No|yes|no|Y|N|y|n|1|0|'
host='[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?(\.[A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?)*|\[[0-9A-Fa-f:.]+\]'
port='(:[1-9][0-9]{0,4})?'
folder='/?([A-Za-z0-9_+-][A-Za-z0-9_.+-]*(/[A-Za-z0-9_+-][A-Za-z0-9_.+-]*)*)?'  # no "." or ".." in it
declare -A form=(
  [BUILD_TESTING:BOOL]=$boolean [RR_WERROR:BOOL]=$boolean [RR_SANITIZE:BOOL]=$boolean [RR_FUZZ:BOOL]=$boolean
  [CMAKE_EXPORT_COMPILE_COMMANDS:BOOL]=$boolean [CMAKE_EXPORT_BUILD_DATABASE:BOOL]=$boolean
  [CMAKE_VERBOSE_MAKEFILE:BOOL]=$boolean [CMAKE_SKIP_RPATH:BOOL]=$boolean [CMAKE_SKIP_INSTALL_RPATH:BOOL]=$boolean
  [CMAKE_BUILD_TYPE:STRING]='Release|RelWithDebInfo|MinSizeRel|Debug'
  [CMAKE_C_COMPILER:FILEPATH]='/usr/bin/cc' [CMAKE_CXX_COMPILER:FILEPATH]='/usr/bin/c\+\+'
  [RR_HUB_ENDPOINT:STRING]="(https://($host)|http://(127\.0\.0\.1|localhost|\[::1\]))$port"
  [RR_DROP_SERVICE_URL:STRING]="http://($host)$port/([A-Za-z0-9._~%-]+/)*"
  [RR_PACKAGE_MAINTAINER:STRING]='[A-Za-z0-9][A-Za-z0-9 .,_-]* <[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+>'
  [PKG_CONFIG_ARGN:STRING]=''
)
for language in C CXX; do
  form[CMAKE_${language}_FLAGS:STRING]=''
  form[CMAKE_${language}_FLAGS_DEBUG:STRING]='-g'
  form[CMAKE_${language}_FLAGS_MINSIZEREL:STRING]='-Os -DNDEBUG'
  form[CMAKE_${language}_FLAGS_RELEASE:STRING]='-O3 -DNDEBUG'
  form[CMAKE_${language}_FLAGS_RELWITHDEBINFO:STRING]='-O2 -g -DNDEBUG'
done
for linker in EXE MODULE SHARED STATIC; do
  for config in '' _DEBUG _MINSIZEREL _RELEASE _RELWITHDEBINFO; do form[CMAKE_${linker}_LINKER_FLAGS$config:STRING]=''; done
done
for dir in PREFIX BINDIR SBINDIR LIBEXECDIR SYSCONFDIR SHAREDSTATEDIR LOCALSTATEDIR RUNSTATEDIR LIBDIR INCLUDEDIR \
           OLDINCLUDEDIR DATAROOTDIR DATADIR INFODIR LOCALEDIR MANDIR DOCDIR; do
  form[CMAKE_INSTALL_$dir:PATH]=$folder
done
settings=()
declare -A seen=()
for line in "${recorded[@]}"; do
  [[ $line =~ ^([A-Za-z0-9_]+):([A-Z]+)=(.*)$ ]] || fail "the package's settings hold a line that is no NAME:TYPE=VALUE"
  name=${BASH_REMATCH[1]} type=${BASH_REMATCH[2]} value=${BASH_REMATCH[3]}
  [ -n "${form[$name:$type]+set}" ] || fail "the package's settings name $name:$type, which no release build records"
  [ -z "${seen[$name]+set}" ] || fail "the package's settings name $name twice"
  seen[$name]=1
  [[ $value =~ ^(${form[$name:$type]})$ ]] || fail "the package's setting $name has a value of another form than $name takes"
  settings+=("-D$line")
done

[ "$(dpkg-deb --field "$package" Architecture)" = "$arch" ] || fail "the package is not of architecture $arch"
machine_release=$("$root/scripts/debian-root.sh" --release 2>/dev/null) ||
  fail "this machine names no Debian release (VERSION_CODENAME in /etc/os-release)"
if [ -z "$release" ]; then
  echo "verify-package.sh: the package names no Debian release: it is rebuilt on this machine's, $machine_release" >&2
  release=$machine_release
fi

# dpkg-dev and diffoscope, when missing, and mmdebstrap for a root of another release
# (the rebuild's own package.sh installs what building needs).
if [ "$release" = "$machine_release" ]; then purposes=(--reproducible); else purposes=(--package-tests); fi
[ "$arch" = amd64 ] || [ "$release" != "$machine_release" ] || purposes+=(--arm64)  # the defaults' configure
"$root/scripts/install-deps.sh" "${purposes[@]}" || fail "the packages that verifying needs cannot be installed"

git -C "$root" cat-file -e "$commit^{commit}" 2>/dev/null ||
  fail "commit $commit is not in the repository $root (fetch it, or verify in a clone that holds it)"
if [ -n "$record" ]; then
  recorded_sum=$(field Checksums-Sha256 "$record" | awk -v name="$(basename "$package")" '$3 == name { print $1 }')
  [ -z "$recorded_sum" ] || [ "$recorded_sum" = "$(sha256sum "$package" | cut -d' ' -f1)" ] ||
    echo "verify-package.sh: note: the package is not the one whose SHA-256 the record holds" >&2
fi

# compare_build_packages INSTALLED: each package of the record's build environment that
# INSTALLED (dpkg-query's list where the rebuild runs) has in another version, or not
# at all. A name without ":<arch>" is of the build machine's architecture (or all).
compare_build_packages() {
  if [ -z "$record" ]; then
    echo "verify-package.sh: no record given: the build packages' versions are not compared" >&2
    return
  fi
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
      "$1" - | tr -c 'A-Za-z0-9._:/+=~ (),\n-' '?' >&2
}
installed_packages='${db:Status-Abbrev} ${Package} ${Architecture} ${Version}\n'

git clone --quiet --no-checkout "$root" "$work/source" 2>/dev/null &&
  git -C "$work/source" checkout --quiet "$commit" 2>/dev/null ||
  fail "commit $commit cannot be checked out in a clone of $root"
# The configure that gives the commit's defaults: scripts/package.sh's own, with no
# argument (scripts/build.sh turns the tests off in a new build folder).
defaults_configure=(-G Ninja -DBUILD_TESTING=OFF)
[ "$arch" = amd64 ] || defaults_configure+=("-DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake")
mkdir "$work/out"
log=$work/rebuild.log

if [ "$release" = "$machine_release" ]; then
  dpkg-query -W -f "$installed_packages" > "$work/out/installed"
  compare_build_packages "$work/out/installed"
  if [ -z "$reuse" ]; then
    echo "verify-package.sh: rebuilding $commit for $arch in $work (a whole build: minutes)" >&2
    if ! (cd "$work/source" && SOURCE_DATE_EPOCH=$epoch BUILD_DIR=$work/build \
            scripts/package.sh --arch "$arch" "${settings[@]}") > "$work/rebuilt" 2> "$log"; then
      tail -n 30 "$log" >&2
      fail "the rebuild of $commit failed"
    fi
    rebuilt=$(sed -n 1p "$work/rebuilt")
  fi
  (cd "$work/source" && cmake -S . -B "$work/defaults" "${defaults_configure[@]}") > "$work/defaults.log" 2>&1 ||
    { tail -n 20 "$work/defaults.log" >&2; fail "the commit's defaults cannot be read: its configure failed"; }
  cp "$work/defaults/CMakeCache.txt" "$work/out/defaults"
else
  # In a fresh root of the package's release: the clone, the inputs as files (read as
  # data there, never as code) and the program below go in; the rebuilt package, its
  # record, the defaults' cache and the list of installed packages come out.
  printf '%s\n' "${settings[@]}" > "$work/settings"
  printf '%s\n' "${defaults_configure[@]}" > "$work/defaults_configure"
  { echo "$arch"; echo "$epoch"; [ -n "$reuse" ] && echo defaults-only || echo rebuild; } > "$work/inputs"
  cat > "$work/in-root.sh" <<'PROGRAM'
set -eu
cd /rr-verify/source
{ read -r arch; read -r epoch; read -r what; } < /rr-verify/inputs
mapfile -t settings < /rr-verify/settings
mapfile -t defaults_configure < /rr-verify/defaults_configure
out=/rr-verify/out
if [ "$what" = rebuild ]; then
  SOURCE_DATE_EPOCH=$epoch BUILD_DIR=/rr-verify/build scripts/package.sh --arch "$arch" "${settings[@]}" > "$out/rebuilt"
  rebuilt=$(sed -n 1p "$out/rebuilt")
  cp "$rebuilt" "${rebuilt%.deb}.buildinfo" "$out/"
else
  scripts/install-deps.sh --package $([ "$arch" = amd64 ] || echo --arm64)
fi
cmake -S . -B /rr-verify/defaults "${defaults_configure[@]}" > /rr-verify/defaults.log
cp /rr-verify/defaults/CMakeCache.txt "$out/defaults"
dpkg-query -W -f '${db:Status-Abbrev} ${Package} ${Architecture} ${Version}\n' > "$out/installed"
PROGRAM
  echo "verify-package.sh: rebuilding $commit for $arch in a fresh root of Debian $release (minutes)" >&2
  hook() { printf "%s" "$1"; shift; printf " %q" "$@"; }
  if ! unshare --mount --propagation private "$root/scripts/debian-root.sh" "$release" /dev/null --quiet --include=git \
         --customize-hook='mkdir "$1/rr-verify"' \
         --customize-hook="$(hook copy-in "$work/source" "$work/settings" "$work/defaults_configure" "$work/inputs" \
                                 "$work/in-root.sh" "$work/out" /rr-verify)" \
         --customize-hook='chroot "$1" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root bash /rr-verify/in-root.sh' \
         --customize-hook="$(hook copy-out /rr-verify/out "$work")" > "$log" 2>&1; then
    tail -n 30 "$log" >&2
    fail "the rebuild of $commit in a root of Debian $release failed"
  fi
  compare_build_packages "$work/out/installed"
  [ -n "$reuse" ] || rebuilt=$work/out/$(basename "$(sed -n 1p "$work/out/rebuilt")")
fi

if [ -n "$reuse" ]; then
  rebuilt=$(find "$reuse" -maxdepth 1 -name "rovivuzorudez_*_$arch.deb" -print -quit 2>/dev/null)
  kept_record=${rebuilt%.deb}.buildinfo
  if [ -z "$rebuilt" ] || [ ! -f "$kept_record" ]; then fail "$reuse holds no kept $arch rebuild and its record"; fi
  for name in "${inputs_fields[@]}"; do
    [ "$(field "$name" "$kept_record")" = "$(field "$name" "$inputs")" ] ||
      fail "the rebuild kept in $reuse is of other inputs: their $name fields differ"
  done
elif [ -n "$keep" ]; then
  mkdir -p "$keep"
  cp -- "$rebuilt" "$keep/"
  [ ! -f "${rebuilt%.deb}.buildinfo" ] || cp -- "${rebuilt%.deb}.buildinfo" "$keep/"
fi

# The settings whose values are not the commit's defaults: every one of them is named.
differing=()
for setting in "${settings[@]}"; do
  line=${setting#-D} name=${setting%%:*} name=${name#-D}
  value=${line#*=}
  if ! default=$(grep -m1 "^$name:[A-Z]*=" "$work/out/defaults"); then
    differing+=("  $name=$value (the commit has no such setting)")
  elif [ "${default#*=}" != "$value" ]; then
    differing+=("  $name=$value (default: ${default#*=})")
  fi
done
if [ ${#differing[@]} -gt 0 ]; then
  echo "settings other than the defaults of $commit:"
  printf '%s\n' "${differing[@]}"
else
  echo "settings: the defaults of $commit"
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
