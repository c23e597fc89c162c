#!/usr/bin/env bash
# Parser throughput: the native parser against the npm eventsource-parser on
# the same bytes, side by side: MB/s of processor time as min/median/max over
# the rounds, and the ratio of the medians (and of native's slowest round to
# node's fastest, the least favourable pairing). The x4 rows (four times
# larger) and long_quarter (a 2 MiB line against the 8 MiB one): similar MB/s
# across sizes means time linear in input size.
#
# The native side runs twice: with the C library's default heap and with a heap
# that hands memory back at once (trim and mmap thresholds fixed low), so a
# figure that depends on the state of the heap shows up as a difference.
#   bench/run-sse.sh [ROUNDS_OF_THE_WHOLE_COMPARISON]   (default 1)
set -euo pipefail
cd "$(dirname "$0")/.."
sse_bench=$(bash bench/build-bench.sh sse_bench)
[ -d bench/node_modules/eventsource-parser ] || (cd bench && npm install --no-audit --no-fund --no-package-lock >/dev/null)
repeat=${1:-1}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$sse_bench" --write "$work"

for ((r = 1; r <= repeat; r++)); do
  "$sse_bench" "$work" > "$work/native.txt"
  GLIBC_TUNABLES=glibc.malloc.trim_threshold=0:glibc.malloc.mmap_threshold=65536 \
    "$sse_bench" "$work" > "$work/native-lean.txt"
  node bench/sse-eventsource-parser.mjs "$work" > "$work/node.txt"

  echo "Parser throughput, comparison $r of $repeat (MB/s of processor time, min/median/max over rounds;"
  echo "node = eventsource-parser + JSON.parse per event; lean = native with a heap that trims at once)"
  printf '%-12s %6s %7s %-20s %-20s %-20s %8s %8s\n' input MiB records native lean node ratio worst
  join <(sort "$work/native.txt") <(sort "$work/native-lean.txt") | join - <(sort "$work/node.txt") |
    awk '{ printf "%-12s %6.1f %7s %-20s %-20s %-20s %7.1fx %7.1fx\n", $1, $2/1048576, $3,
             sprintf("%.0f/%.0f/%.0f", $4, $5, $6), sprintf("%.0f/%.0f/%.0f", $10, $11, $12),
             sprintf("%.1f/%.1f/%.1f", $16, $17, $18), $5/$17, ($4 < $10 ? $4 : $10)/$18 }'
done
