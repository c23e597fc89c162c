#!/usr/bin/env bash
# Sets up, builds and starts the program against the local stand-ins of the
# hosted services (started here, stopped when the program ends).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DZORVI_BUILD_KIND=local >/dev/null
cmake --build build
if [ -x scripts/install-desktop-entry.sh ]; then bash scripts/install-desktop-entry.sh "$PWD/build/zorvi"; fi

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
for s in standins/*-server.mjs; do
  [ -e "$s" ] || continue
  node "$s" &
  pids+=($!)
done

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting the program under Xvfb." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" ./build/zorvi "$@"
fi
./build/zorvi "$@"
