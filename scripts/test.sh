#!/usr/bin/env bash
# Sets up, builds the test build and runs every test: native (CTest), the
# front end's unit tests (vitest) and the end-to-end tests of the real program
# under Xvfb. Artifacts (screenshots, logs) go to test-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)
# The test build trusts a key made here once (never committed); the update
# test signs with it the same program built at 0.8.0.
mkdir -p build-test
[ -f build-test/update-test.key ] ||
  minisign -G -W -f -p build-test/update-test.pub -s build-test/update-test.key >/dev/null
cmake -S . -B build-test -G Ninja -DZORVI_BUILD_KIND=test \
  -DZORVI_UPDATE_PUBKEY_FILE="$PWD/build-test/update-test.pub" >/dev/null
cmake --build build-test -j "$jobs"
cmake -S . -B build-test-next -G Ninja -DZORVI_BUILD_KIND=test -DZORVI_VERSION=0.8.0 \
  -DZORVI_BUILD_WEB=OFF -DZORVI_DIST_DIR="$PWD/build-test/web-dist" \
  -DZORVI_UPDATE_PUBKEY_FILE="$PWD/build-test/update-test.pub" >/dev/null
cmake --build build-test-next -j "$jobs" --target zorvi

status=0
echo "== native tests"
(cd build-test && ctest --output-on-failure -j "$jobs") || status=1

if [ -x build-test/tests/fuzz/sse_fuzz ]; then
  echo "== parser fuzzing (bounded)"
  fuzz_dir=$(mktemp -d)
  build-test/tests/fuzz/sse_fuzz -max_total_time=30 -max_len=4096 "$fuzz_dir" tests/fuzz/corpus/sse \
    >"$fuzz_dir.log" 2>&1 || { tail -40 "$fuzz_dir.log"; status=1; }
  rm -rf "$fuzz_dir" "$fuzz_dir.log"
fi

echo "== front-end unit tests"
(cd web && npx vitest run) || status=1

echo "== end-to-end tests"
mkdir -p test-artifacts
ZORVI_BIN="$PWD/build-test/zorvi" ZORVI_ARTIFACTS="$PWD/test-artifacts" \
  ZORVI_NEXT_BIN="$PWD/build-test-next/zorvi" ZORVI_UPDATE_TEST_KEY="$PWD/build-test/update-test.key" \
  xvfb-run -a -s "-screen 0 1280x1024x24" node --test --test-concurrency=1 tests/e2e/ || status=1

exit $status
