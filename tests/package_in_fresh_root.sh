#!/bin/sh
# Runs inside a fresh Debian root (tests/package.py): installs the package file $1 with
# apt, its dependencies coming from the archive; checks that only dependencies came
# with it, that its version names the root's release, that the program runs and its
# files are where they belong; purges it and checks that nothing of it is left.
set -eu
package=$1
fail() { echo "FAILED: $*"; exit 1; }
packages() { dpkg-query -W -f '${db:Status-Abbrev} ${Package}\n' | sed -n 's/^ii  *//p' | sort; }

packages > /tmp/before
apt-get install -y --no-install-recommends "$package"
packages > /tmp/installed
for added in $(comm -13 /tmp/before /tmp/installed); do
  [ "$added" = rovivuzorudez ] || apt-mark showauto | grep -qx "$added" ||
    fail "$added was installed, but not as a dependency"
done

[ "$(command -v RovivuzoRudez)" = /usr/bin/RovivuzoRudez ] || fail "RovivuzoRudez is not /usr/bin/RovivuzoRudez"
# The package's version is the program's with this root's release after it: +deb<N>.
release=$(. /etc/os-release && echo "$VERSION_ID")
packaged=$(dpkg-query -W -f '${Version}' rovivuzorudez)
[ "${packaged%+deb"$release"}" != "$packaged" ] || fail "the package's version $packaged is not of Debian $release"
version=$(RovivuzoRudez --version)
[ "$version" = "RovivuzoRudez ${packaged%+deb"$release"}" ] || fail "--version printed: $version"
key=$(RovivuzoRudez --phrase "test test test test test test test test test test test junk")
[ "$key" = 0xac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80 ] || fail "--phrase printed: $key"
files="/usr/bin/RovivuzoRudez /usr/share/man/man1/RovivuzoRudez.1.gz
  /usr/share/bash-completion/completions/RovivuzoRudez /usr/share/zsh/vendor-completions/_RovivuzoRudez
  /usr/share/doc/rovivuzorudez/copyright /usr/share/doc/rovivuzorudez/changelog.gz
  /usr/share/doc/rovivuzorudez/README.md"
for file in $files; do [ -f "$file" ] || fail "$file is missing"; done
gzip -t /usr/share/man/man1/RovivuzoRudez.1.gz

# What came with it goes too, though a package of the root recommends or suggests it
# (on Debian 13 libc6 recommends and libudev1 suggests libidn2-0, which a root made
# without either lacks).
apt-get purge -y --autoremove -o APT::AutoRemove::RecommendsImportant=false \
  -o APT::AutoRemove::SuggestsImportant=false rovivuzorudez
packages > /tmp/after
cmp -s /tmp/before /tmp/after || fail "the purge left packages behind: $(comm -3 /tmp/before /tmp/after)"
for file in $files /usr/share/doc/rovivuzorudez; do
  [ ! -e "$file" ] || fail "$file is left after the purge"
done
status=$(dpkg-query -W -f '${db:Status-Abbrev}' rovivuzorudez 2>/dev/null || true)
case $status in "" | un*) ;; *) fail "dpkg still has rovivuzorudez as '$status'" ;; esac
echo "fresh root: installed, ran and purged"
