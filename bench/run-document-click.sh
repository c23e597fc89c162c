#!/usr/bin/env bash
# Opening documents of 20 to 50,000 paragraphs and of 2 kB to 1 MB of Markdown
# by a click on their row in the file tree, against a plain contenteditable
# element given the same text by a click (see bench/document-click.mjs). Uses
# the test build: build-test/zorvi or $ZORVI_BIN. BENCH_CLICK_CASES picks cases
# (json-20,md-2kb,...), BENCH_ROUNDS the rounds. It starts the auth stand-in on
# its fixed port unless something listens there: run it inside a private
# network namespace (`unshare -n`, with `ip link set lo up`) while other runs
# use the ports.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/test-program.sh
window_bench bench/document-click.mjs
