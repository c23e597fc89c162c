#!/usr/bin/env bash
# The host's resident memory after each of several floods of 200 MB of deltas
# into Ctrl+M in the real program (see bench/flood-memory.mjs). Uses the test
# build: build-test/zorvi or $ZORVI_BIN. FLOODS sets the number of floods
# (default 4), QUIET_MS the wait after each before it is measured (default
# 6000). Binds no fixed port; run it in a network namespace of its own beside
# other programs.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/test-program.sh
window_bench bench/flood-memory.mjs
