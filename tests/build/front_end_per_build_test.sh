#!/usr/bin/env bash
# Each build folder builds the front end into a folder of its own: building a
# release-kind folder leaves this (test) build's front end as it was, and the
# release front end carries none of the test hooks.
#   front_end_per_build_test.sh SOURCE_DIR WORK_DIR THIS_BUILD_DIST THIS_BUILD_KIND
set -uo pipefail
src=$1 work=$2 own_dist=$3 own_kind=$4
hook_marker="__ZORVI_TEST__"
fail=0
check() { if ! eval "$2"; then echo "FAIL: $1"; fail=1; fi; }

[[ $own_kind == test ]] || { echo "this check runs in a test build"; exit 0; }
check "this build's front end carries the test hooks" "grep -rqF '$hook_marker' '$own_dist'"
before=$(cd "$own_dist" && find . -type f -exec sha256sum {} + | sort)

rm -rf "$work"
cmake -S "$src" -B "$work" -G Ninja -DZORVI_BUILD_KIND=release -DBUILD_TESTING=OFF \
  -DZORVI_PRODUCT_API_URL=https://api.example.test -DZORVI_BACKEND_URL=https://backend.example.test \
  -DZORVI_AUTH_CALLBACK_URL=https://www.example.test/auth/callback -DZORVI_GUIDES_URL=https://www.example.test/guides \
  -DZORVI_ANALYTICS_HOST=https://analytics.example.test \
  -DZORVI_UPDATE_ENDPOINT=https://backend.example.test/storage/v1/object/public/releases//latest.json >/dev/null ||
  { echo "FAIL: the release build does not configure"; exit 1; }
cmake --build "$work" --target zorvi_assets >"$work.log" 2>&1 ||
  { echo "FAIL: the release front end does not build"; tail -30 "$work.log"; exit 1; }
release_dist=$(sed -n 's/^ZORVI_DIST_DIR:[A-Z]*=//p' "$work/CMakeCache.txt")

check "the release front end is inside its build folder ($release_dist)" "[[ '$release_dist' == '$work'/* ]]"
check "the release front end was built" "[[ -f '$release_dist/index.html' ]]"
check "the release front end carries no test hooks" "! grep -rqF '$hook_marker' '$release_dist'"
after=$(cd "$own_dist" && find . -type f -exec sha256sum {} + | sort)
check "this build's front end is unchanged" "[[ \"\$before\" == \"\$after\" ]]"
check "this build's front end still carries the test hooks" "grep -rqF '$hook_marker' '$own_dist'"

rm -rf "$work" "$work.log"
[[ $fail -eq 0 ]] && echo "all checks passed"
exit $fail
