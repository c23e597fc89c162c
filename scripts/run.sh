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
# (cmake/settings.cmake): the auth stand-in on 8788 (the hosted back end's
# sign-in API) and 8787 (the product API's token validation). It passes every
# other path on: on 8788 to the release host (8789), on 8787 to the suggestion
# service (8790).
start_standin() {
  local file=$1
  shift
  [ -e "standins/$file" ] || return 0
  env "$@" node "standins/$file" >/dev/null &
  pids+=($!)
}
start_standin suggestion-server.mjs PORT=8790
start_standin manifest-server.mjs PORT=8789
start_standin auth-server.mjs PORT=8788 UPSTREAM=http://127.0.0.1:8789 API_PORT=8787 API_UPSTREAM=http://127.0.0.1:8790

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting the program under Xvfb." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./build/zorvi "$@"
fi
./build/zorvi "$@"
