#!/usr/bin/env bash
# Sets up, builds the test build and runs every test: native (CTest), the
# front end's unit tests (vitest) and the end-to-end tests of the real program
# under Xvfb. Artifacts (screenshots, logs) go to test-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DZORVI_BUILD_KIND=test >/dev/null
cmake --build build-test -j "$jobs"

status=0
echo "== native tests"
(cd build-test && ctest --output-on-failure -j "$jobs") || status=1

echo "== front-end unit tests"
(cd web && npx vitest run) || status=1

echo "== end-to-end tests"
mkdir -p test-artifacts
ZORVI_BIN="$PWD/build-test/zorvi" ZORVI_ARTIFACTS="$PWD/test-artifacts" \
  xvfb-run -a -s "-screen 0 1280x1024x24" node --test --test-concurrency=1 tests/e2e/ || status=1

exit $status
