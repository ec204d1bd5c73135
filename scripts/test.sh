#!/usr/bin/env bash
# Runs every stage, or the stages named (scripts/test.sh suite other-release), each one
# even when an earlier one failed, each installing the Debian packages it needs as it
# starts (scripts/install-deps.sh):
#   suite         the program and its tests built as released, in build-test/ (or $BUILD_DIR)
#   package       the Debian package built from that build, lintian, and an install on a
#                 fresh Debian root
#   reproducible  the package built, then checked by scripts/verify-package.sh, whose
#                 rebuild in a clone of its own under other conditions must give the same
#                 bytes (scripts/reproducible.sh)
#   other-release suite, package and reproducible again, in a fresh root of the other
#                 Debian release (13 on a Debian 12 machine, 12 on a Debian 13 one), on a
#                 clone of the checkout's last commit; then a release package built
#                 there is verified here, rebuilt by scripts/verify-package.sh in a
#                 fresh root of that release
#   arm64         the program and its tests cross-built for arm64 in build-test-arm64/, run
#                 under user-mode emulation, and the arm64 package checked, in a fresh root
#                 of this machine's release made for the cross build
#   sanitizers    the suite built with AddressSanitizer and UndefinedBehaviorSanitizer
#   fuzz          every fuzz target for FUZZ_SECONDS seconds (default 60)
# Every build is in a folder of its own, so build/ stays the program's alone (scripts/run.sh).
# The roots (scripts/in-root.sh) are made once a run in a temporary folder, removed at
# the end however the run ends.
# A test case that cannot run on this machine is skipped and named with its reason;
# those of a root are named with the root's release or arm64.
# Ends with how long each stage took, the failed stages if any, and one line
# "all: N passed, N failed, N skipped", which counts the roots' cases too.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build-test}
arm64_dir=$root/build-test-arm64
sanitize_dir=$root/build-sanitize
all_stages=(suite package reproducible other-release arm64 sanitizers fuzz)
stages=("$@")
((${#stages[@]})) || stages=("${all_stages[@]}")
for name in "${stages[@]}"; do
  [[ " ${all_stages[*]} " == *" $name "* ]] ||
    { echo "test.sh: unknown stage $name (${all_stages[*]})" >&2; exit 2; }
done
# A stage in a root is stopped after this many seconds.
root_timeout=2400
# Set in the root that scripts/in-root.sh makes for the cross build.
cross_mark=/etc/rovivuzorudez-cross-arm64
roots=
trap '[ -z "$roots" ] || rm -rf --one-file-system "$roots"' EXIT
trap 'exit 1' INT TERM HUP

passed=0 failed=0 skipped=0
failed_stages=() timings=()

# ctest_counts DIR CTEST-ARGUMENTS...: runs CTest in DIR and adds its counts, naming
# each skipped case with the reason its output gives (what follows a Python case's
# "skipped", or the line after a GoogleTest case's "Skipped").
ctest_counts() {
  local dir=$1
  shift
  local log=$dir/ctest.log status
  (cd "$dir" && ctest --output-on-failure --timeout 900 -j "$(nproc)" "$@") | tee "$log"
  status=${PIPESTATUS[0]}
  local total fails skips
  total=$(grep -oP 'tests failed out of \K[0-9]+' "$log" || echo 0)
  fails=$(grep -oP '[0-9]+(?= tests failed out of)' "$log" || echo 0)
  skips=$(grep -c '(Skipped)$' "$log")
  passed=$((passed + total - fails - skips)) failed=$((failed + fails)) skipped=$((skipped + skips))
  awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3; reason = "" }
       /skipped ['\''"]/ && reason == "" { reason = $0; sub(/^.*skipped ['\''"]/, "", reason); sub(/['\''"]$/, "", reason) }
       /: Skipped$/ && reason == "" { if ((getline line) > 0) reason = line }
       /^Skip regular expression found in output/ { printf "skipped: %s: %s\n", name, reason }' \
    "$dir/Testing/Temporary/LastTest.log"
  return "$status"
}

# stage NAME COMMAND...: runs one stage and times it; a command that fails without
# counting its own tests counts as one failure.
stage() {
  local name=$1 start=$SECONDS failed_before=$failed
  shift
  echo "== $name" >&2
  if ! "$@"; then
    failed_stages+=("$name")
    ((failed > failed_before)) || failed=$((failed + 1))
  fi
  timings+=("$name $((SECONDS - start))s")
}

# in_root LABEL IN-ROOT-ARGUMENTS...: runs scripts/in-root.sh, whose command is a
# scripts/test.sh, and adds the counts of its closing line. Its lines that name skipped
# cases, failed stages, stage times and its counts are shown with LABEL.
in_root() {
  local label=$1 status counts
  shift
  local log=$roots/$label.log
  timeout --kill-after=60 "$root_timeout" "$root/scripts/in-root.sh" "$@" 2>&1 |
    sed -u -E "s/^(skipped|failed stage|stage times|all): /$label \1: /" | tee "$log"
  status=${PIPESTATUS[0]}
  ((status != 124)) || echo "test.sh: the $label root ran over $root_timeout seconds and was stopped" >&2
  counts=$(sed -nE "s/^$label all: ([0-9]+) passed, ([0-9]+) failed, ([0-9]+) skipped$/\1 \2 \3/p" "$log")
  if [ -n "$counts" ]; then
    set -- $counts
    passed=$((passed + $1)) failed=$((failed + $2)) skipped=$((skipped + $3))
  fi
  return "$status"
}

# make_roots: the temporary folder of this run's roots.
make_roots() {
  [ -n "$roots" ] || roots=$(mktemp -d "${TMPDIR:-/tmp}/rr-test-roots.XXXXXX")
}

# deps PURPOSES...: installs what a stage needs.
deps() {
  "$root/scripts/install-deps.sh" "$@"
}

suite() {
  deps --suite && BUILD_DIR=$build_dir "$root/scripts/build.sh" -DBUILD_TESTING=ON -DRR_WERROR=ON && ctest_counts "$build_dir" -LE package
}
package() {
  deps --package-tests && ctest_counts "$build_dir" -L package
}
reproducible() {
  deps --reproducible && "$root/scripts/reproducible.sh" && passed=$((passed + 1))
}
# other_release: the suite, package and reproducible stages in a fresh root of the other
# release, on a clone of the last commit (uncommitted changes are left out).
other_release() {
  local release other
  release=$("$root/scripts/debian-root.sh" --release 2>/dev/null)
  case $release in
    bookworm) other=trixie ;;
    trixie) other=bookworm ;;
    *) echo "skipped: other-release: this machine is Debian ${release:-of no release name}, and the stage knows only bookworm (12) and trixie (13)"
       skipped=$((skipped + 1))
       return 0 ;;
  esac
  make_roots
  local target=$roots/$other commit
  commit=$(git -C "$root" rev-parse HEAD) || return 1
  git -C "$root" diff --quiet HEAD || echo "test.sh: uncommitted changes are left out of the $other root: testing $commit" >&2
  deps --package-tests && "$root/scripts/in-root.sh" --make "$other" "$target" true &&
    git clone --quiet --no-checkout "$root" "$target/src" && git -C "$target/src" checkout --quiet "$commit" &&
    in_root "$other" "$target" /src/scripts/test.sh suite package reproducible &&
    verify_other_release "$other" "$target"
}
# verify_other_release RELEASE ROOT: the package of a release build made in ROOT, then
# checked here by scripts/verify-package.sh, which rebuilds it in a fresh root of that
# release: it must say "identical" with the package's SHA-256.
verify_other_release() {
  local built verdict
  "$root/scripts/in-root.sh" "$2" /src/scripts/package.sh > "$roots/$1-package.log" 2>&1 ||
    { tail -n 20 "$roots/$1-package.log" >&2; echo "test.sh: packaging in the $1 root failed" >&2; return 1; }
  built=$(find "$2/src/build/package" -maxdepth 1 -name 'rovivuzorudez_*_amd64.deb' -print -quit)
  [ -n "$built" ] || { echo "test.sh: the $1 root left no package in $2/src/build/package" >&2; return 1; }
  echo "test.sh: verifying the $1 package $(basename "$built") here" >&2
  verdict=$("$root/scripts/verify-package.sh" "$built" "${built%.deb}.buildinfo" | tail -n 1) || true
  echo "verify-package.sh: $verdict"
  if [ "$verdict" = "identical $(sha256sum "$built" | cut -d' ' -f1)" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    return 1
  fi
}
# arm64: in the cross build's root, with the checkout at its own path; there, the cross
# build and its tests.
arm64() {
  if [ ! -e "$cross_mark" ]; then
    make_roots
    deps --package-tests && in_root arm64 --make-cross --bind "$root" "$roots/cross" "$root/scripts/test.sh" arm64
    return
  fi
  deps --suite --arm64 --package-tests && BUILD_DIR=$arm64_dir "$root/scripts/build.sh" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
    -DBUILD_TESTING=ON -DRR_WERROR=ON && ctest_counts "$arm64_dir"
}
sanitizers() {
  deps --suite && BUILD_DIR=$sanitize_dir "$root/scripts/build.sh" -DBUILD_TESTING=ON -DRR_SANITIZE=ON -DRR_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 ctest_counts "$sanitize_dir"
}
fuzz() {
  "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-60}" &&
    passed=$((passed + $(find "$root/fuzz/corpus" -mindepth 1 -maxdepth 1 -type d | wc -l)))
}

for name in "${stages[@]}"; do
  stage "$name" "${name//-/_}"
done

echo "stage times: ${timings[*]}"
if ((${#failed_stages[@]})); then
  echo "failed stage: ${failed_stages[*]}"
fi
echo "all: $passed passed, $failed failed, $skipped skipped"
((${#failed_stages[@]} == 0))
