#!/usr/bin/env bash
# usage: bench/compare.sh REVISION [qiv_compare options...]
#
# Builds the plugin library of an earlier revision (any git revision: a
# commit, a tag, main~3) into build-compare/, builds this tree's library and
# bench/qiv_compare into build/, then runs old and new side by side in one
# process twice: frame times, state queries, output and analysis-field
# differences, then the GPU time of each section (FX_PASS_TIMES). Run it on a
# quiet machine; see BENCHMARKS.md. Example: bench/compare.sh main~1 --cases Defaults,Sparks
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { sed -n '2,9p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
rev=$(git rev-parse --verify --quiet "$1^{commit}") || { echo "compare: no revision $1" >&2; exit 2; }
shift
short=$(git rev-parse --short "$rev")

old_src="build-compare/src-$short"
old_build="build-compare/build-$short"
if [ ! -f "$old_src/CMakeLists.txt" ]; then
  rm -rf "$old_src"
  mkdir -p "$old_src"
  git archive "$rev" | tar -x -C "$old_src"
fi
cmake -S "$old_src" -B "$old_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQIV_BUILD_TESTS=OFF -DQIV_BUILD_TOOLS=OFF >/dev/null
cmake --build "$old_build" --target QivGlorp >/dev/null

build="${QIV_BUILD_DIR:-build}"
[ -f "$build/build.ninja" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target QivGlorp qiv_compare >/dev/null

old_lib="$old_build/QivGlorp.so"
new_lib="$build/QivGlorp.so"
echo "old: $short ($(git log -1 --format=%s "$rev"))"
echo "new: working tree at $(git rev-parse --short HEAD)$(git diff --quiet HEAD -- . || echo ' with changes')"
FX_DEMO_CLOCK=1 "$build/bench/qiv_compare" "$old_lib" "$new_lib" "$@"
echo
FX_DEMO_CLOCK=1 FX_PASS_TIMES=1 "$build/bench/qiv_compare" "$old_lib" "$new_lib" --sections "$@"
