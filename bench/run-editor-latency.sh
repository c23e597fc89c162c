#!/usr/bin/env bash
# Typing latency of the editor page against a plain contenteditable element in
# the same web view (see bench/editor-latency.mjs). Uses the test build:
# build-test/zorvi or $ZORVI_BIN. BENCH_KEYS sets the keys typed per case;
# BENCH_TYPING_CASES=1000,10000,200,1 picks documents by the start of their names
# (the table runs in the fresh program and again after the long documents).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/test-program.sh
window_bench bench/editor-latency.mjs
