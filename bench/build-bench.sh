#!/usr/bin/env bash
# Builds one native benchmark program in an optimised build that embeds an
# empty page (the benchmarks need no interface) and prints its path.
#   bench/build-bench.sh TARGET        (build folder: $BENCH_BUILD_DIR or build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD_DIR:-build-bench}
mkdir -p bench/empty-dist
[ -f bench/empty-dist/index.html ] || echo '<!doctype html><title>bench</title>' > bench/empty-dist/index.html
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVI_BUILD_KIND=test -DZORVI_BUILD_WEB=OFF \
  -DZORVI_DIST_DIR="$PWD/bench/empty-dist" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "${BENCH_JOBS:-2}" --target "$1" >/dev/null
echo "$PWD/$build/bench/$1"
