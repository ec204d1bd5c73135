#!/usr/bin/env bash
# Runs a command as root inside a Debian root, making the root first when it is new.
#
#   scripts/in-root.sh [--make CODENAME | --make-cross] [--bind FOLDER]... ROOT COMMAND...
#
# --make CODENAME: when ROOT is not yet a root that this script made, scripts/debian-root.sh
#   makes it there: Debian CODENAME from this machine's apt sources, with git and
#   ca-certificates, trusting the certificate authorities added to this machine.
# --make-cross: the same, for the arm64 cross build: a root of this machine's own release
#   and processor, marked so that scripts/install-deps.sh installs the libraries'
#   development packages for arm64 alone there (Debian 13 will not install some of them
#   for two processors side by side).
# --bind FOLDER: FOLDER is seen at its own path inside (the checkout, for a build whose
#   output stays in it).
#
# COMMAND runs in a mount and a PID namespace of its own, with a fresh /proc, the
# machine's /sys and /dev (with /dev/pts), an empty /run and /tmp, the machine's network
# and a plain environment (PATH, HOME, CI and NODE_EXTRA_CA_CERTS). Nothing mounted
# outlives it: when it ends, or when this script is stopped, every process in the
# namespace is killed and its mounts go with it, so ROOT can then be removed as a plain
# folder. Ends with COMMAND's status; a root that cannot be made or entered gives
# status 1.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
usage="usage: scripts/in-root.sh [--make CODENAME | --make-cross] [--bind FOLDER]... ROOT COMMAND..."
made_mark=etc/rovivuzorudez-root
make=
binds=()
while (($#)); do
  case $1 in
    --make) [[ ${2:-} =~ ^[a-z]+$ ]] || { echo "$usage" >&2; exit 2; }; make=$2; shift 2 ;;
    --make-cross) make=cross; shift ;;
    --bind) [ -d "${2:-}" ] || { echo "in-root.sh: no folder ${2:-} to bind" >&2; exit 2; }
            binds+=("$(cd "$2" && pwd)"); shift 2 ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) break ;;
  esac
done
(($# >= 2)) || { echo "$usage" >&2; exit 2; }
target=$1
shift

if [ -n "$make" ] && [ ! -e "$target/$made_mark" ]; then
  # Only a folder that is missing or empty is made into a root: whatever else stands
  # there is not this script's to remove.
  if [ -e "$target" ] && [ -n "$(ls -A "$target" 2>/dev/null || echo unreadable)" ]; then
    echo "in-root.sh: $target holds something other than a root that in-root.sh made; remove it first" >&2
    exit 1
  fi
  mkdir -p "$target"
  hooks=(--customize-hook="touch \"\$1/$made_mark\"")
  # The certificate authorities added to this machine (Debian's folder for them) are
  # trusted in the root too.
  if [ -n "$(ls -A /usr/local/share/ca-certificates 2>/dev/null)" ]; then
    hooks+=(--customize-hook='cp -R /usr/local/share/ca-certificates/. "$1/usr/local/share/ca-certificates/" &&
                              chroot "$1" update-ca-certificates >/dev/null')
  fi
  codename=$make
  if [ "$make" = cross ]; then
    codename=$("$root/scripts/debian-root.sh" --release) || exit 1
    hooks+=(--customize-hook='touch "$1/etc/rovivuzorudez-cross-arm64"')
  fi
  command -v mmdebstrap >/dev/null || "$root/scripts/install-deps.sh" --package-tests
  echo "in-root.sh: making a Debian $codename root in $target" >&2
  if ! "$root/scripts/debian-root.sh" "$codename" "$target" --quiet --include=git,ca-certificates "${hooks[@]}"; then
    rm -rf --one-file-system "$target"  # made here, and left half done
    echo "in-root.sh: making the root in $target failed" >&2
    exit 1
  fi
fi
[ -e "$target/$made_mark" ] || { echo "in-root.sh: $target is no root that in-root.sh made" >&2; exit 1; }
target=$(cd "$target" && pwd -P)

# enter ROOT FOLDER... -- COMMAND...: in the new namespaces, mounts what the command
# needs and changes into the root.
enter() {
  set -e
  local target=$1 folder
  shift
  # The root is a mount of its own, so that a mount namespace made inside can change it.
  mount --bind "$target" "$target"
  mount -t proc proc "$target/proc"
  mount --rbind /sys "$target/sys"
  mount --rbind /dev "$target/dev"
  mount -t tmpfs -o mode=0755 run "$target/run"
  mkdir -m 1777 "$target/run/lock"
  mount -t tmpfs -o mode=1777 tmp "$target/tmp"
  while [ "$1" != -- ]; do
    folder=$1
    shift
    mkdir -p "$target$folder"
    mount --rbind "$folder" "$target$folder"
  done
  shift
  exec chroot "$target" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
    ${CI:+CI="$CI"} ${NODE_EXTRA_CA_CERTS:+NODE_EXTRA_CA_CERTS="$NODE_EXTRA_CA_CERTS"} "$@"
}
exec unshare --mount --propagation private --pid --fork --kill-child \
  bash -c "$(declare -f enter); enter \"\$@\"" in-root "$target" "${binds[@]}" -- "$@"
