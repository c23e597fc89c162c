#!/usr/bin/env bash
# Opening a 10,000-paragraph JSON document and a 1 MB Markdown file in the
# editor page against a plain contenteditable element given the same text, with
# the memory each adds (see bench/document-open.mjs). Uses the test build:
# build-test/zorvi or $ZORVI_BIN. BENCH_OPEN_LIMIT_S caps the wait for one open
# (default 120 s); BENCH_OPEN_CASES=json-10000,md-1mb picks cases.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/test-program.sh
window_bench bench/document-open.mjs
