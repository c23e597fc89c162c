#!/usr/bin/env bash
# Latency of records from the suggestion stand-in to the page listener (see
# bench/page-latency.mjs). Uses the test build: build-test/zorvi or $ZORVI_BIN.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${ZORVI_BIN:-}" ]; then
  cmake -S . -B build-test -G Ninja -DZORVI_BUILD_KIND=test >/dev/null
  cmake --build build-test --target zorvi >/dev/null
  export ZORVI_BIN="$PWD/build-test/zorvi"
fi
# The native-only figure comes from bench/stream_latency (built like the parser bench).
bench_build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZORVI_BUILD_KIND=test -DZORVI_BUILD_WEB=OFF \
  -DZORVI_DIST_DIR="$PWD/bench/empty-dist" -DBUILD_TESTING=OFF >/dev/null
mkdir -p bench/empty-dist
[ -f bench/empty-dist/index.html ] || echo '<!doctype html><title>bench</title>' > bench/empty-dist/index.html
cmake --build "$bench_build" --target stream_latency >/dev/null
export STREAM_LATENCY_BIN="$PWD/$bench_build/bench/stream_latency"
WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x1024x24" node bench/page-latency.mjs
