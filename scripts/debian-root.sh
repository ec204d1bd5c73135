#!/usr/bin/env bash
# Makes a fresh Debian root of another (or the same) release from this machine's own
# apt sources, with only the release name changed.
#
#   scripts/debian-root.sh --release
#   scripts/debian-root.sh --sources CODENAME
#   scripts/debian-root.sh CODENAME TARGET [MMDEBSTRAP-OPTIONS...]
#
# --release prints this machine's release name (VERSION_CODENAME of /etc/os-release,
# read as data), or fails in one line where it names none.
# --sources prints the sources that a root of CODENAME gets, in apt's deb822 form:
# every source of this machine whose suites name this machine's release (bookworm,
# bookworm-updates, bookworm-security, ...), each such suite with its release name
# replaced by CODENAME; sources that name no release of this machine's (another
# vendor's, "stable") are left out, since they say nothing of another release.
# The second form runs mmdebstrap (variant apt, mode root) with those sources to make
# TARGET (a folder or a tarball, as mmdebstrap takes it); the options go before the
# release name, so --include, --customize-hook and the like work as usual.
# The sources' files are read as data: nothing in them is run.
set -euo pipefail
usage="usage: scripts/debian-root.sh --release | --sources CODENAME | CODENAME TARGET [MMDEBSTRAP-OPTIONS...]"

# valid_codename NAME: a Debian release name, lower-case letters only.
valid_codename() { [[ $1 =~ ^[a-z]+$ ]]; }

machine_codename() {
  local line
  while IFS= read -r line; do
    case $line in VERSION_CODENAME=*) line=${line#*=}; line=${line//\"/}; echo "$line"; return ;; esac
  done < /etc/os-release
}

# machine_release: this machine's release name, or a failure in one line.
machine_release() {
  local from
  from=$(machine_codename)
  valid_codename "$from" || { echo "debian-root.sh: this machine names no Debian release in /etc/os-release" >&2; return 1; }
  echo "$from"
}

# sources CODENAME: the deb822 stanzas of every source of this machine that names its
# release, the release renamed.
sources() {
  local to=$1 from
  from=$(machine_release) || return 1
  local files=()
  [ ! -s /etc/apt/sources.list ] || files+=(/etc/apt/sources.list)
  local file
  for file in /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ ! -f "$file" ] || files+=("$file")
  done
  local printed
  printed=$(for file in "${files[@]}"; do
    case $file in
      *.sources) awk -v from="$from" -v to="$to" -f <(deb822_program) "$file" ;;
      *) awk -v from="$from" -v to="$to" -f <(one_line_program) "$file" ;;
    esac
  done)
  [ -n "$printed" ] || { echo "debian-root.sh: no apt source of this machine names its release $from" >&2; return 1; }
  printf '%s\n' "$printed"
}

# The awk programs: a suite is renamed when it is the release itself or the release
# followed by "-" and a suffix (-updates, -security, -backports).
rename_function='function renamed(suite) {
  if (suite == from) return to
  if (index(suite, from "-") == 1) return to substr(suite, length(from) + 1)
  return ""
}'

deb822_program() {
  cat <<EOF
$rename_function
function flush() {
  if (stanza != "" && kept != "" && !disabled) printf "%s\n", stanza
  stanza = ""; kept = ""; disabled = 0
}
/^[ \t]*#/ { next }
/^[ \t]*\$/ { flush(); next }
tolower(\$1) == "suites:" {
  line = "Suites:"
  for (i = 2; i <= NF; i++) { name = renamed(\$i); if (name != "") { line = line " " name; kept = 1 } }
  stanza = stanza line "\n"; next
}
tolower(\$1) == "enabled:" && tolower(\$2) == "no" { disabled = 1 }
{ stanza = stanza \$0 "\n" }
END { flush() }
EOF
}

# One-line sources ("deb [options] URI SUITE COMPONENT...") become deb822 stanzas.
one_line_program() {
  cat <<EOF
$rename_function
/^[ \t]*(#|\$)/ { next }
\$1 == "deb" || \$1 == "deb-src" {
  type = \$1; field = 2; options = ""
  if (\$2 ~ /^\[/) {
    while (field <= NF) { options = options " " \$field; if (\$field ~ /\]\$/) break; field++ }
    field++
  }
  uri = \$field; suite = renamed(\$(field + 1))
  if (suite == "") next
  components = ""
  for (i = field + 2; i <= NF; i++) components = components " " \$i
  printf "Types: %s\nURIs: %s\nSuites: %s\nComponents:%s\n", type, uri, suite, components
  gsub(/^ \[|\]\$/, "", options)
  n = split(options, pairs, " ")
  for (i = 1; i <= n; i++) {
    if (pairs[i] ~ /^signed-by=/) printf "Signed-By: %s\n", substr(pairs[i], 11)
    if (pairs[i] ~ /^arch=/) { archs = substr(pairs[i], 6); gsub(",", " ", archs); printf "Architectures: %s\n", archs }
  }
  printf "\n"
}
EOF
}

case ${1:-} in
  --release)
    [ $# -eq 1 ] || { echo "$usage" >&2; exit 2; }
    machine_release ;;
  --sources)
    [ $# -eq 2 ] && valid_codename "$2" || { echo "$usage" >&2; exit 2; }
    sources "$2" ;;
  '' | -*) echo "$usage" >&2; exit 2 ;;
  *)
    [ $# -ge 2 ] && valid_codename "$1" || { echo "$usage" >&2; exit 2; }
    codename=$1 target=$2
    shift 2
    list=$(mktemp "${TMPDIR:-/tmp}/rr-root-sources.XXXXXX")
    trap 'rm -f "$list"' EXIT
    sources "$codename" > "$list"
    mv "$list" "$list.sources"
    list=$list.sources
    mmdebstrap --variant=apt --mode=root "$@" "$codename" "$target" "$list" ;;
esac
