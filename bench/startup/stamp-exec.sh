#!/bin/bash
# Notes the moment a benchmarked program is started, then becomes it: writes
# "<pid> <seconds since the epoch, microseconds>" to $BENCH_STAMP_FILE and execs
# its arguments in this same process, so the time counted starts at the exec.
printf '%s %s\n' "$$" "${EPOCHREALTIME/,/.}" >"$BENCH_STAMP_FILE"
exec "$@"
