#!/usr/bin/env bash
# Sets up, builds and starts the program against the local stand-ins of the
# hosted services (started here, stopped when the program ends).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DZORVI_BUILD_KIND=local -DBUILD_TESTING=OFF >/dev/null
cmake --build build
if [ -x scripts/install-desktop-entry.sh ]; then bash scripts/install-desktop-entry.sh "$PWD/build/zorvi"; fi

exec bash scripts/start.sh build/zorvi "$@"
