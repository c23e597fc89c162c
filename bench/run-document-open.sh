#!/usr/bin/env bash
# Opening a 10,000-paragraph JSON document and a 1 MB Markdown file in the
# editor page against a plain contenteditable element given the same text, with
# the memory each adds (see bench/document-open.mjs). Uses the test build:
# build-test/zorvi or $ZORVI_BIN. BENCH_OPEN_LIMIT_S caps the wait for one open
# (default 120 s); BENCH_OPEN_CASES=json-10000,md-1mb picks cases.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${ZORVI_BIN:-}" ]; then
  cmake -S . -B build-test -G Ninja -DZORVI_BUILD_KIND=test >/dev/null
  cmake --build build-test --target zorvi >/dev/null
  export ZORVI_BIN="$PWD/build-test/zorvi"
fi
WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x1024x24" node bench/document-open.mjs
