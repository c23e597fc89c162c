#!/usr/bin/env bash
# The file tree's paint, rename and new-file latency at 1, 100, 600 and 2,000
# documents against a plain list in the same web view (see bench/tree-latency.mjs).
# Uses the test build: build-test/zorvi or $ZORVI_BIN. BENCH_SIZES (comma-separated)
# and BENCH_ROUNDS change the sizes and rounds. It starts the auth stand-in on its
# fixed port unless something already listens there.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${ZORVI_BIN:-}" ]; then
  cmake -S . -B build-test -G Ninja -DZORVI_BUILD_KIND=test >/dev/null
  cmake --build build-test --target zorvi >/dev/null
  export ZORVI_BIN="$PWD/build-test/zorvi"
fi
WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x1024x24" node bench/tree-latency.mjs
