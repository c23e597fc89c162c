#!/usr/bin/env bash
# Sets up, builds and starts the program against the local stand-ins of the
# hosted services (started here, stopped when the program ends).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DZORVI_BUILD_KIND=local -DBUILD_TESTING=OFF >/dev/null
cmake --build build
if [ -x scripts/install-desktop-entry.sh ]; then bash scripts/install-desktop-entry.sh "$PWD/build/zorvi"; fi

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
# The stand-ins listen where the local build's default settings point
# (cmake/settings.cmake): the suggestion service and product API on 8787, the
# hosted back end (sign-in, release storage) on 8788.
start_standin() {
  [ -e "standins/$1" ] || return 0
  PORT=$2 node "standins/$1" >/dev/null &
  pids+=($!)
}
start_standin suggestion-server.mjs 8787
start_standin manifest-server.mjs 8788

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting the program under Xvfb." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./build/zorvi "$@"
fi
./build/zorvi "$@"
