#!/usr/bin/env bash
# Records from the suggestion stand-in to painted text in real editors (see
# bench/stream-paint-latency.mjs). Uses the test build: build-test/zorvi or $ZORVI_BIN.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${ZORVI_BIN:-}" ]; then
  cmake -S . -B build-test -G Ninja -DZORVI_BUILD_KIND=test >/dev/null
  cmake --build build-test --target zorvi >/dev/null
  export ZORVI_BIN="$PWD/build-test/zorvi"
fi
WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x1024x24" node bench/stream-paint-latency.mjs
