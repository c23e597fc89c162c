#!/usr/bin/env bash
# The host's resident memory after each of several floods of 200 MB of deltas
# into Ctrl+M in the real program (see bench/flood-memory.mjs). Uses the test
# build: build-test/zorvi or $ZORVI_BIN. FLOODS sets the number of floods
# (default 4), QUIET_MS the wait after each before it is measured (default
# 6000). Binds no fixed port; run it in a network namespace of its own beside
# other programs.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${ZORVI_BIN:-}" ]; then
  cmake -S . -B build-test -G Ninja -DZORVI_BUILD_KIND=test >/dev/null
  cmake --build build-test --target zorvi >/dev/null
  export ZORVI_BIN="$PWD/build-test/zorvi"
fi
WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x1024x24" node bench/flood-memory.mjs
