#!/usr/bin/env bash
# Typing latency of the editor page against a plain contenteditable element in
# the same web view (see bench/editor-latency.mjs). Uses the test build:
# build-test/zorvi or $ZORVI_BIN. BENCH_KEYS sets the keys typed per case;
# BENCH_TYPING_CASES=1000,10000,200 picks documents by the start of their names.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${ZORVI_BIN:-}" ]; then
  cmake -S . -B build-test -G Ninja -DZORVI_BUILD_KIND=test >/dev/null
  cmake --build build-test --target zorvi >/dev/null
  export ZORVI_BIN="$PWD/build-test/zorvi"
fi
WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x1024x24" node bench/editor-latency.mjs
