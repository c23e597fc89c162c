# Sourced by the benchmarks that drive the real window (bench/run-*.sh), from
# the top of the tree: builds the test program unless $ZORVI_BIN names one.
if [ -z "${ZORVI_BIN:-}" ]; then
  cmake -S . -B build-test -G Ninja -DZORVI_BUILD_KIND=test >/dev/null
  cmake --build build-test --target zorvi >/dev/null
  export ZORVI_BIN="$PWD/build-test/zorvi"
fi

# window_bench DRIVER.mjs ARGS...: runs a driver against the program on an X
# server of its own, drawing without the compositor as the tests do.
window_bench() {
  WEBKIT_DISABLE_COMPOSITING_MODE=1 xvfb-run -a -s "-screen 0 1280x1024x24" node "$@"
}
