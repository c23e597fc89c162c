#!/usr/bin/env bash
# Parser throughput: the native parser against the npm eventsource-parser on
# the same bytes, printed side by side with their ratio. The x4 rows (four
# times larger) and long_quarter (a 2 MiB line against the 8 MiB one): similar
# MB/s across sizes means time linear in input size.
set -euo pipefail
cd "$(dirname "$0")/.."
sse_bench=$(bash bench/build-bench.sh sse_bench)
[ -d bench/node_modules/eventsource-parser ] || (cd bench && npm install --no-audit --no-fund --no-package-lock >/dev/null)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$sse_bench" --write "$work"
"$sse_bench" "$work" > "$work/native.txt"
node bench/sse-eventsource-parser.mjs "$work" > "$work/node.txt"

echo "Parser throughput (MB/s of processor time, best run; node = eventsource-parser + JSON.parse per event)"
printf '%-12s %10s %10s %12s %10s %8s\n' input MiB native_MB/s node_MB/s ratio records
join <(sort "$work/native.txt") <(sort "$work/node.txt") | sort -k1,1 |
  awk '{ printf "%-12s %10.1f %10.1f %12.1f %9.1fx %8s\n", $1, $2/1048576, $4, $8, $4/$8, $5 }'
