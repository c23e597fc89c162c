#!/usr/bin/env bash
# Starts the built program against the local stand-ins of the hosted services
# and stops the stand-ins when the program ends: when its window closes, when
# it is killed, when this script is interrupted or killed, and also under Xvfb.
# A program that restarts itself (after an update) counts as still running.
#
#   scripts/start.sh <program> [arguments...]
set -euo pipefail
cd "$(dirname "$0")/.."
program=$(realpath "$1")
shift

logs=$(mktemp -d)
pids=()
program_pid=
cleanup() {
  trap - EXIT INT TERM HUP
  [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  rm -rf "$logs"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Each stand-in gets SIGTERM when this script ends, however it ends (also
# SIGKILL, which no trap sees).
deathsig=()
if setpriv --help 2>/dev/null | grep -q -- --pdeathsig; then deathsig=(setpriv --pdeathsig TERM --); fi

# Without a display the program runs on an Xvfb of its own, started here
# (not through xvfb-run, so that signals to this script reach everything).
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting the program under Xvfb." >&2
  "${deathsig[@]}" Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$logs/display" 2>"$logs/xvfb.log" &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$logs/display" ] && break; sleep 0.1; done
  if ! [ -s "$logs/display" ]; then
    echo "Xvfb did not start:" >&2
    cat "$logs/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n1 "$logs/display")"
fi

start_standin() {
  local file=$1
  shift
  env "$@" "${deathsig[@]}" node "standins/$file" >"$logs/$file.log" 2>&1 &
  pids+=($!)
  local pid=$!
  for _ in $(seq 100); do
    grep -q '^listening' "$logs/$file.log" && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      echo "The stand-in $file did not start:" >&2
      cat "$logs/$file.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "The stand-in $file did not start in time." >&2
  exit 1
}
# The stand-ins listen where the local build's default settings point
# (cmake/settings.cmake): the auth stand-in on 8788 (the hosted back end's
# sign-in API) and 8787 (the product API's token validation). It passes every
# other path on: on 8788 to the release host (8789), on 8787 to the suggestion
# service (8790).
start_standin suggestion-server.mjs PORT=8790
# The release host answers with a manifest of the running program's own version: a local run behaves like a
# published release that has nothing newer (the updater's path under the back end's address).
start_standin manifest-server.mjs PORT=8789 RELEASED_PROGRAM="$program" \
  RELEASE_MANIFEST_PATH=/storage/v1/object/public/releases//latest.json
start_standin auth-server.mjs PORT=8788 UPSTREAM=http://127.0.0.1:8789 API_PORT=8787 API_UPSTREAM=http://127.0.0.1:8790

# Processes of this user that run the program's file (a replaced file shows as
# "<path> (deleted)").
others_running() {
  local exe
  for d in /proc/[0-9]*; do
    exe=$(readlink "$d/exe" 2>/dev/null) || continue
    if [ "$exe" = "$program" ] || [ "$exe" = "$program (deleted)" ]; then return 0; fi
  done
  return 1
}

status=0
"$program" "$@" &
program_pid=$!
wait "$program_pid" || status=$?
program_pid=
# A restart (after an update) starts the program again before the old process
# ends: keep the stand-ins while the new one runs.
while others_running; do sleep 1; done
exit "$status"
