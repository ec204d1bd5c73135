#!/usr/bin/env bash
# Builds the package of the last commit, then checks it with scripts/verify-package.sh,
# which rebuilds it in a clean clone of its own from what the package's record names;
# the two builds run in different folders under different conditions and must give the
# same bytes, package and record:
#   build:   <tmp>/clone/of/rr-other, umask 0002, TZ=Pacific/Kiritimati, LC_ALL=C.UTF-8,
#            its files dated 2001 (times in the future would confuse ninja)
#   rebuild: verify-package.sh's temporary clone, umask 0022, TZ=UTC, LC_ALL=C, minutes later
# Prints both SHA-256 and the verification's last line ("identical <sha256>"); on a
# difference shows what differs (diffoscope's whole report where installed, else the
# files that verify-package.sh names) and fails. Arguments go to scripts/package.sh (for example --arch arm64)
# for the first build; the rebuild takes them from the record. Uncommitted changes are
# not in the clones.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/rr-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT
commit=$(git -C "$root" rev-parse HEAD)
git -C "$root" diff --quiet HEAD || echo "reproducible.sh: uncommitted changes are left out: building $commit" >&2

clone=$work/clone/of/rr-other
mkdir -p "$(dirname "$clone")"
git clone --quiet --no-checkout "$root" "$clone"
git -C "$clone" checkout --quiet "$commit"
find "$clone" -path "$clone/.git" -prune -o -type f -exec touch -d '2001-02-03 04:05:06' {} +
built=$(umask 0002 && cd "$clone" && TZ=Pacific/Kiritimati LC_ALL=C.UTF-8 scripts/package.sh "$@" | sed -n 1p)
record=${built%.deb}.buildinfo

kept=$work/rebuilt
status=0
(umask 0022 && TZ=UTC LC_ALL=C "$root/scripts/verify-package.sh" --keep "$kept" "$built" "$record") \
  > "$work/verify.out" || status=$?
rebuilt=$kept/$(basename "$built")
echo "built:   $(sha256sum "$built")"
[ ! -f "$rebuilt" ] || echo "rebuilt: $(sha256sum "$rebuilt")"
echo "verify-package.sh: $(tail -n 1 "$work/verify.out")"
if [ "$status" -eq 0 ] && [ "$(tail -n 1 "$work/verify.out")" = "identical $(sha256sum "$built" | cut -d' ' -f1)" ] &&
   cmp -s "$record" "${rebuilt%.deb}.buildinfo"; then
  echo "reproducible.sh: the two packages and their records are the same, byte for byte"
  exit 0
fi
[ -f "$rebuilt" ] || { echo "reproducible.sh: the verification rebuilt nothing (status $status)" >&2; exit 1; }
if ! cmp -s "$record" "${rebuilt%.deb}.buildinfo"; then
  echo "reproducible.sh: the two records differ:" >&2
  diff -u "$record" "${rebuilt%.deb}.buildinfo" >&2 || true
fi
cmp -s "$built" "$rebuilt" && exit 1
echo "reproducible.sh: the two packages differ:" >&2
if command -v diffoscope >/dev/null; then
  diffoscope --text - --max-report-size 200000 "$built" "$rebuilt" >&2 || true
else
  cat "$work/verify.out" >&2
fi
exit 1
