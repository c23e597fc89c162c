#!/usr/bin/env bash
# Sets up, builds the test build and runs every check and test: the format,
# clang-tidy and eslint checks, native (CTest), the front end's unit tests (vitest) and the end-to-end tests of the real program
# under Xvfb. Artifacts (screenshots, logs) go to test-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."

# Each stage ends with a line "== stage NAME: SECONDS s", the run with its total.
stage_name="" stage_started=$SECONDS
stage() {
  [ -z "$stage_name" ] || echo "== stage $stage_name: $((SECONDS - stage_started)) s"
  stage_name=$1 stage_started=$SECONDS
  [ -z "$stage_name" ] || echo "== $stage_name"
}

stage "setup"
bash scripts/setup.sh

jobs=$(nproc)
# Most native tests wait on servers and programs they start rather than
# compute, so they run at least four at a time, also on a machine of fewer cores.
test_jobs=$((jobs < 4 ? 4 : jobs))
# The test builds are made by clang, which compiles this tree in about two
# thirds of GCC's time (the sanitizer build in about half), and the test build
# carries no debugging tables (-O2 alone): it is compiled on every run and
# read by no debugger. The program a user builds (scripts/run.sh) keeps the
# default compiler and build type.
clang=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
# The test builds compile their sources a few files at a time, each batch as
# one unit (a unity build): the headers every file includes (the JSON library,
# GLib, the test framework) are read and their templates compiled once a batch
# rather than once a file, which takes about half the time. clang-tidy, which
# reads each file on its own, shows that each file still compiles alone.
unity=(-DCMAKE_UNITY_BUILD=ON)
stage "test build"
# The test build trusts a key made here once (never committed); the update
# test signs with it the same program built at 0.8.0.
mkdir -p build-test
[ -f build-test/update-test.key ] ||
  minisign -G -W -f -p build-test/update-test.pub -s build-test/update-test.key >/dev/null
cmake -S . -B build-test -G Ninja -DZORVI_BUILD_KIND=test "${clang[@]}" "${unity[@]}" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" \
  -DZORVI_UPDATE_PUBKEY_FILE="$PWD/build-test/update-test.pub" >/dev/null
# Also builds next/zorvi: the same program at 0.8.0, for the update tests.
cmake --build build-test -j "$jobs"

status=0
# The checks that read the sources: the include fences (scripts/check-includes.sh), the native tree's layout (.clang-format),
# clang-tidy's bugprone and performance checks (.clang-tidy, over the test
# build's compile commands) and the front end's lint rules and layout (web/eslint.config.js, web/.prettierrc.json),
# which the scripts beside it (the end-to-end tests, the stand-ins, the benchmarks' drivers) follow too: those are
# checked from the top with web/'s configs named, so that the config's paths are taken from the top (replace --check
# by --write to lay them out).
#
# clang-tidy is the one long check (seconds a file, all of them CPU): it starts
# here at the lowest priority and runs beside the later stages, taking only the
# time their tests leave idle while they wait on the programs and servers they
# start; on a machine that other work keeps busy that is little, so what is
# left of it runs at the usual priority at the end, where its verdict and time
# are printed. It reads the files one by one, by the compile commands of a
# build tree configured file by file (only configured: the unity build's
# commands name its batches).
stage "format and lint"
cmake -S . -B build-tidy -G Ninja -DZORVI_BUILD_KIND=test "${clang[@]}" -DZORVI_BUILD_WEB=OFF \
  -DZORVI_DIST_DIR="$PWD/build-test/web-dist" -DZORVI_UPDATE_PUBKEY_FILE="$PWD/build-test/update-test.pub" >/dev/null
(
  started=$SECONDS
  # A process group of its own (in this session, so the lowest priority holds
  # against this run's other work), so that all of it can be given its priority back.
  set -m
  nice -n 19 run-clang-tidy -p build-tidy -j "$jobs" -quiet $(git ls-files 'shell/*.cpp' 'src/*.cpp') \
    >build-test/clang-tidy.log 2>&1 &
  echo $! >build-test/clang-tidy.pid
  wait $! && rc=0 || rc=$?
  echo "$rc $((SECONDS - started))" >build-test/clang-tidy.status
) &
tidy_pid=$!
trap 'kill -- -"$(cat build-test/clang-tidy.pid 2>/dev/null)" 2>/dev/null || true' EXIT
bash scripts/check-includes.sh || status=1
git ls-files 'shell/*.cpp' 'shell/*.h' 'src/*.cpp' 'src/*.h' 'tests/native/*.cpp' 'tests/native/*.h' \
  'tests/fuzz/*.cpp' 'bench/*.cpp' | xargs clang-format --dry-run --Werror || status=1
(cd web && npx eslint . && npx prettier --check . --log-level warn) || status=1
scripts=(tests/e2e standins bench)
{ npx --prefix web eslint -c web/eslint.config.js "${scripts[@]}" &&
  npx --prefix web prettier --config web/.prettierrc.json --check "${scripts[@]}" --log-level warn; } || status=1

stage "native tests"
(cd build-test && ctest --output-on-failure -j "$test_jobs") || status=1

# Each fuzz target for 30 s, all four side by side (each is bounded by its time, not its work).
stage "fuzzing (bounded)"
fuzz_one() {
  local name=$1_fuzz corpus=$1 fuzz_dir
  [ -x "build-test/tests/fuzz/$name" ] || return 0
  fuzz_dir=$(mktemp -d)
  if ! "build-test/tests/fuzz/$name" -max_total_time=30 -max_len=4096 "$fuzz_dir" "tests/fuzz/corpus/$corpus" \
    >"$fuzz_dir.log" 2>&1; then
    echo "$name failed:"
    tail -40 "$fuzz_dir.log"
    rm -rf "$fuzz_dir" "$fuzz_dir.log"
    return 1
  fi
  rm -rf "$fuzz_dir" "$fuzz_dir.log"
}
export -f fuzz_one
printf '%s\n' sse bridge manifest frame | xargs -P 4 -I{} bash -c 'fuzz_one {}' || status=1

# The native suite once more, built with the address and undefined-behaviour
# sanitizers (the front end of the test build is reused): only the test program
# and what it runs are built, and the tests of the build itself (build.*), which
# run no code of ours under the sanitizers, were run above. The application
# object is kept for the life of the process on purpose: the suppression file
# names it and nothing else.
stage "native tests under the address and undefined-behaviour sanitizers"
sanitize="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B build-asan -G Ninja -DZORVI_BUILD_KIND=test "${clang[@]}" "${unity[@]}" -DZORVI_BUILD_WEB=OFF -DZORVI_DIST_DIR="$PWD/build-test/web-dist" \
  -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_C_FLAGS="$sanitize" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DZORVI_UPDATE_PUBKEY_FILE="$PWD/build-test/update-test.pub" >/dev/null
if cmake --build build-asan -j "$jobs" --target native_tests; then
  (cd build-asan &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS="suppressions=$PWD/../tests/native/lsan.supp:print_suppressions=0" \
    ctest --output-on-failure -j "$test_jobs" -E '(_fuzz_short$|^build\.)') || status=1
else
  status=1
fi

stage "front-end unit tests"
(cd web && npx vitest run) || status=1

# The end-to-end files that start their stand-ins on free ports run side by
# side. Those that use the fixed ports 8787-8790 (the test build's own service
# addresses: the ports themselves, the frame helpers' services or the start
# script) or the display's one clipboard (read back by clipboard_probe) run
# after them, each in a network of its own (its own 127.0.0.1, so its own
# ports) on a display of its own (so its own clipboard), side by side too; where
# no network of its own can be made (no right to, no ip(8)) they run one at a
# time, so that no program of another file reaches their stand-ins or their
# clipboard.
stage "end-to-end tests"
mkdir -p test-artifacts
fixed=() free=()
for f in tests/e2e/*.test.mjs; do
  if grep -qE 'frame-helpers|start\.sh|\b(878[7-9]|8790)\b|clipboard_probe' "$f"; then fixed+=("$f"); else free+=("$f"); fi
done
# Side by side, each file draws on an X server of its own (tests/e2e/harness.mjs).
e2e_jobs=$((jobs < 2 ? 2 : jobs > 4 ? 4 : jobs))
e2e() {
  ZORVI_BIN="$PWD/build-test/zorvi" ZORVI_ARTIFACTS="$PWD/test-artifacts" \
    ZORVI_NEXT_BIN="$PWD/build-test/next/zorvi" ZORVI_UPDATE_TEST_KEY="$PWD/build-test/update-test.key" \
    xvfb-run -a -s "-screen 0 1280x1024x24" node --test "$@"
}
ZORVI_E2E_OWN_DISPLAY=1 e2e --test-concurrency="$e2e_jobs" "${free[@]}" || status=1
# One fixed-port file in a network of its own; its report is printed whole once it ends.
e2e_alone() {
  local report
  report=$(mktemp)
  unshare -n bash -c 'ip link set lo up && ZORVI_E2E_OWN_DISPLAY=1 e2e "$1"' _ "$1" >"$report" 2>&1
  local rc=$?
  cat "$report"
  rm -f "$report"
  return $rc
}
if unshare -n ip link set lo up 2>/dev/null; then
  export -f e2e e2e_alone
  printf '%s\n' "${fixed[@]}" | xargs -P "$e2e_jobs" -I{} bash -c 'e2e_alone {}' || status=1
else
  e2e --test-concurrency=1 "${fixed[@]}" || status=1
fi

stage "static analysis (clang-tidy, the rest of it)"
renice -n 0 -g "$(cat build-test/clang-tidy.pid)" >/dev/null 2>&1 || true
wait "$tidy_pid"
read -r tidy_rc tidy_seconds <build-test/clang-tidy.status
echo "clang-tidy ran $tidy_seconds s in all"
[ "$tidy_rc" = 0 ] || { grep -E "error:" build-test/clang-tidy.log | head -40; status=1; }

stage ""
echo "== total: $SECONDS s"
exit $status
