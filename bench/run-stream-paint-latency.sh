#!/usr/bin/env bash
# Records from the suggestion stand-in to painted text in real editors (see
# bench/stream-paint-latency.mjs). Uses the test build: build-test/zorvi or $ZORVI_BIN.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/test-program.sh
window_bench bench/stream-paint-latency.mjs
