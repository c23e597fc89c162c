#!/usr/bin/env bash
# Latency of records from the suggestion stand-in to the page listener (see
# bench/page-latency.mjs). Uses the test build: build-test/zorvi or $ZORVI_BIN;
# $ZORVI_BIN_B, when given, is run in turn with it for paired figures.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/test-program.sh
# The native-only figure comes from bench/stream_latency .
STREAM_LATENCY_BIN=$(bash bench/build-bench.sh stream_latency)
export STREAM_LATENCY_BIN
# The machine's floor: four hand-overs between idle threads, as on the road.
wake_chain=$(bash bench/build-bench.sh wake_chain)
echo "the machine's floor: a record handed over 4 times between idle threads (bench/wake_chain), ms"
echo "  placement hand-overs p50 p99 max"
for _ in 1 2 3; do "$wake_chain" 4 | sed 's/^/  /'; done
# The same road into an empty page (no page code), for comparison.
ZORVI_EMPTY_PAGE_BIN="$PWD/${BENCH_BUILD_DIR:-build-bench}/zorvi"
bash bench/build-bench.sh zorvi >/dev/null
export ZORVI_EMPTY_PAGE_BIN
# The page reads the system clock to the microsecond through this extension.
bash bench/build-bench.sh bench_page_clock >/dev/null
export ZORVI_TEST_WEB_EXTENSIONS="$PWD/${BENCH_BUILD_DIR:-build-bench}/bench/page_clock/extensions"
window_bench bench/page-latency.mjs
