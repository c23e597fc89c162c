#!/usr/bin/env bash
# Sets up, builds the test build and runs every check and test: the format,
# clang-tidy and eslint checks, native (CTest), the front end's unit tests (vitest) and the end-to-end tests of the real program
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
# The checks that read the sources: the include fences (scripts/check-includes.sh), the native tree's layout (.clang-format),
# clang-tidy's bugprone and performance checks (.clang-tidy, over the test
# build's compile commands) and the front end's lint rules and layout (web/eslint.config.js, web/.prettierrc.json),
# which the scripts beside it (the end-to-end tests, the stand-ins, the benchmarks' drivers) follow too: those are
# checked from the top with web/'s configs named, so that the config's paths are taken from the top (replace --check
# by --write to lay them out).
echo "== format, static analysis and lint"
bash scripts/check-includes.sh || status=1
git ls-files 'shell/*.cpp' 'shell/*.h' 'src/*.cpp' 'src/*.h' 'tests/native/*.cpp' 'tests/native/*.h' \
  'tests/fuzz/*.cpp' 'bench/*.cpp' | xargs clang-format --dry-run --Werror || status=1
run-clang-tidy -p build-test -j "$jobs" -quiet $(git ls-files 'shell/*.cpp' 'src/*.cpp') >build-test/clang-tidy.log 2>&1 ||
  { grep -E "error:" build-test/clang-tidy.log | head -40; status=1; }
(cd web && npx eslint . && npx prettier --check . --log-level warn) || status=1
scripts=(tests/e2e standins bench)
{ npx --prefix web eslint -c web/eslint.config.js "${scripts[@]}" &&
  npx --prefix web prettier --config web/.prettierrc.json --check "${scripts[@]}" --log-level warn; } || status=1

echo "== native tests"
(cd build-test && ctest --output-on-failure -j "$jobs") || status=1

echo "== fuzzing (bounded)"
for target in sse:sse bridge:bridge manifest:manifest frame:frame; do
  name=${target%%:*}_fuzz corpus=${target##*:}
  [ -x "build-test/tests/fuzz/$name" ] || continue
  fuzz_dir=$(mktemp -d)
  "build-test/tests/fuzz/$name" -max_total_time=30 -max_len=4096 "$fuzz_dir" "tests/fuzz/corpus/$corpus" \
    >"$fuzz_dir.log" 2>&1 || { echo "$name failed:"; tail -40 "$fuzz_dir.log"; status=1; }
  rm -rf "$fuzz_dir" "$fuzz_dir.log"
done

# The native suite once more, built with the address and undefined-behaviour
# sanitizers (the front end of the test build is reused). The application
# object is kept for the life of the process on purpose: the suppression file
# names it and nothing else.
echo "== native tests under the address and undefined-behaviour sanitizers"
sanitize="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-asan -G Ninja -DZORVI_BUILD_KIND=test -DZORVI_BUILD_WEB=OFF -DZORVI_DIST_DIR="$PWD/build-test/web-dist" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_C_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DZORVI_UPDATE_PUBKEY_FILE="$PWD/build-test/update-test.pub" >/dev/null
if cmake --build build-asan -j "$jobs" --target native_tests; then
  (cd build-asan &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS="suppressions=$PWD/../tests/native/lsan.supp:print_suppressions=0" \
    ctest --output-on-failure -j "$jobs" -E '_fuzz_short$') || status=1
else
  status=1
fi

echo "== front-end unit tests"
(cd web && npx vitest run) || status=1

echo "== end-to-end tests"
mkdir -p test-artifacts
ZORVI_BIN="$PWD/build-test/zorvi" ZORVI_ARTIFACTS="$PWD/test-artifacts" \
  ZORVI_NEXT_BIN="$PWD/build-test-next/zorvi" ZORVI_UPDATE_TEST_KEY="$PWD/build-test/update-test.key" \
  xvfb-run -a -s "-screen 0 1280x1024x24" node --test --test-concurrency=1 tests/e2e/ || status=1

exit $status
