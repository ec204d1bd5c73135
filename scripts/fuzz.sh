#!/usr/bin/env bash
# Builds the fuzz targets with clang into build-fuzz/ and runs each one for a bounded
# time (seconds per target: the first argument, default 60) on a copy of its seed
# corpus. Any crash or violated property fails the run, after every target has run;
# the input that caused it is left in build-fuzz/findings/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build_dir=$root/build-fuzz

"$root/scripts/install-deps.sh" --fuzz
# The release's clang, as install-deps.sh names it (clang-14 on Debian 12, clang-19 on 13).
clang=$("$root/scripts/install-deps.sh" --print --fuzz 2>/dev/null | grep -x 'clang-[0-9]*')
BUILD_DIR=$build_dir "$root/scripts/build.sh" -DRR_FUZZ=ON -DRR_WERROR=ON -DBUILD_TESTING=OFF \
  -DCMAKE_C_COMPILER="$clang" -DCMAKE_CXX_COMPILER="${clang/clang/clang++}" -DCMAKE_BUILD_TYPE=RelWithDebInfo

mkdir -p "$build_dir/findings"
found=()
for corpus in "$root"/fuzz/corpus/*/; do
  target=$(basename "$corpus")
  work=$(mktemp -d)
  cp -r "$corpus". "$work/"
  echo "fuzzing $target for ${seconds}s" >&2
  "$build_dir/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$build_dir/findings/${target}-" -print_final_stats=1 "$work" 2> "$build_dir/findings/$target.log" \
    || { tail -n 40 "$build_dir/findings/$target.log" >&2; found+=("$target"); }
  grep -E 'stat::number_of_executed_units' "$build_dir/findings/$target.log" | sed "s/^/$target: /" >&2
  rm -rf "$work"
done
if ((${#found[@]})); then
  echo "fuzz: a finding in ${found[*]} (inputs in $build_dir/findings/)" >&2
  exit 1
fi
echo "fuzz: every target ran ${seconds}s without a finding" >&2
