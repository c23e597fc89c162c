#!/usr/bin/env bash
# The file tree's paint, rename and new-file latency at 1, 100, 600 and 2,000
# documents against a plain list in the same web view (see bench/tree-latency.mjs).
# Uses the test build: build-test/zorvi or $ZORVI_BIN. BENCH_SIZES (comma-separated)
# and BENCH_ROUNDS change the sizes and rounds. It starts the auth stand-in on its
# fixed port unless something already listens there.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/test-program.sh
window_bench bench/tree-latency.mjs
