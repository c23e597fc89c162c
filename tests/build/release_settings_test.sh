#!/usr/bin/env bash
# A release build configured with a plain-http address fails at configure
# time, naming every setting that must use https; with https everywhere it
# configures.   release_settings_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail
src=$1 work=$2
fail=0
https=(
  -DZORVI_PRODUCT_API_URL=https://api.example.test
  -DZORVI_BACKEND_URL=https://backend.example.test
  -DZORVI_AUTH_CALLBACK_URL=https://www.example.test/auth/callback
  -DZORVI_GUIDES_URL=https://www.example.test/guides
  -DZORVI_ANALYTICS_HOST=https://analytics.example.test
  -DZORVI_UPDATE_ENDPOINT=https://backend.example.test/storage/v1/object/public/releases//latest.json
)
all=(ZORVI_PRODUCT_API_URL ZORVI_BACKEND_URL ZORVI_AUTH_CALLBACK_URL ZORVI_GUIDES_URL ZORVI_ANALYTICS_HOST
     ZORVI_UPDATE_ENDPOINT)

# configure NAME EXPECT_OK "NAMED SETTINGS" ARGS...
configure() {
  local name=$1 expect_ok=$2 named=$3
  shift 3
  rm -rf "$work"
  local out rc
  out=$(cmake -S "$src" -B "$work" -G Ninja -DZORVI_BUILD_KIND=release -DBUILD_TESTING=OFF -DZORVI_BUILD_WEB=OFF \
        -DZORVI_DIST_DIR="$work/none" "$@" 2>&1)
  rc=$?
  if [[ $expect_ok == yes ]]; then
    if [[ $rc -ne 0 ]]; then echo "FAIL $name: configure failed"; echo "$out" | tail -20; fail=1; fi
    if [[ $out == *"must use https"* ]]; then echo "FAIL $name: https settings refused"; fail=1; fi
    return
  fi
  if [[ $rc -eq 0 ]]; then echo "FAIL $name: configure succeeded"; fail=1; return; fi
  if [[ $out != *"a release build needs https addresses"* ]]; then
    echo "FAIL $name: not refused for its addresses"; echo "$out" | tail -20; fail=1; return
  fi
  for s in "${all[@]}"; do
    local listed=no
    grep -Eq "^ +$s = " <<<"$out" && listed=yes
    local want=no
    [[ " $named " == *" $s "* ]] && want=yes
    if [[ $listed != "$want" ]]; then echo "FAIL $name: $s named=$listed, expected $want"; fail=1; fi
  done
}

configure "the local defaults (all plain http)" no "${all[*]}"
configure "one plain-http page" no "ZORVI_GUIDES_URL" "${https[@]}" -DZORVI_GUIDES_URL=http://www.example.test/guides
configure "plain-http update endpoint and API" no "ZORVI_PRODUCT_API_URL ZORVI_UPDATE_ENDPOINT" "${https[@]}" \
  -DZORVI_PRODUCT_API_URL=HTTP://api.example.test -DZORVI_UPDATE_ENDPOINT=http://127.0.0.1:8788/latest.json
configure "an empty analytics host" no "ZORVI_ANALYTICS_HOST" "${https[@]}" -DZORVI_ANALYTICS_HOST=
configure "https everywhere" yes "" "${https[@]}"
configure "https in capitals" yes "" "${https[@]}" -DZORVI_GUIDES_URL=HTTPS://www.example.test/guides
rm -rf "$work"
[[ $fail -eq 0 ]] && echo "all cases passed"
exit $fail
