#!/usr/bin/env bash
# Start-up benchmark: zorvi against a bare WebKitGTK window that loads the same
# built page. Prints figures; it asserts nothing and is not part of the tests.
#
#   bench/run-startup.sh [--runs N] [--warmup N] [--verbose]
#
#   --runs     measured starts of each program (default 10)
#   --warmup   rounds run first and not counted (default 1)
#   --verbose  one line per start on stderr
#   ZORVI_BENCH_BUILD  build folder (default build-test; it must be a test build)
#
# What is measured, for each start, with a fresh HOME and XDG folders:
#   - the time from the exec of the program to the page's load event;
#   - resident memory after the load event, summed over the program's process
#     and every process below it (the WebKitNetworkProcess and the
#     WebKitWebProcess, where most of the memory lives), and the anonymous
#     part of that sum (heaps, JIT code, the page's own memory; not mapped
#     library and data files).
#   - the CPU time (user and system) the same processes used until they went
#     idle after the load: the work a start takes, which unlike the wall-clock
#     time hardly changes with what else keeps the machine busy.
# Both programs start alternately, the order flipping each round, under one
# xvfb-run with WEBKIT_DISABLE_COMPOSITING_MODE=1 and one D-Bus session bus
# for the whole run, as a desktop session has (without one, every start would
# launch a bus daemon of its own); the medians are printed side by side with
# the ratio zorvi/bare. The aim is a ratio of at most 1.2.
#
# The bare window is bench/startup/bare_window.c: one 800x600 GTK window with a
# web view on the default context, serving the same front-end folder (the build's web-dist) through a
# secure, CORS-enabled scheme of its own, as the program serves its embedded
# copy. It has no bridge and no plug-ins, and keeps WebKit's default data folders.
#
# How the load event is seen without changing the program: the test build
# already accepts WebDriver automation when started with --automation (the
# end-to-end tests use it), and the bare window accepts it the same way. Both
# are started directly (not by a driver) with --automation and
# WEBKIT_INSPECTOR_SERVER set to a free loopback port, so nothing talks to them
# while they start. The exec moment comes from bench/startup/stamp-exec.sh: it
# notes the wall-clock time and its process id, then execs the program in the
# same process. The process tree is then watched until it has a web process and
# has used next to no CPU time for half a second; at that moment its memory is
# sampled. Only then is a WebKitWebDriver attached (--target, the inspector
# port) to read the page's navigation timing: performance.timeOrigin +
# loadEventStart is the wall-clock moment the load event fired, as the page
# itself recorded it, so neither the idle wait nor the driver enters the time.
# A start whose tree went idle before the load event had ended is run again.
# The bare window also reports its load event itself, from a load listener,
# which checks the page's timing ("as the bare window saw it"; the gap is the
# time its message takes to reach the program).
#
# Other ways were weighed: starting each program through the driver puts the
# driver's session set-up into the start (a second here on a busy machine,
# which shrinks the ratio); an environment variable read by a benchmark build
# would need a change in the shell and a build of its own; watching for the
# window only tells when it is mapped, not when the page has loaded.
#
# The figures depend on the machine and on what else runs on it: the 1-minute
# load average before and after is printed with them.
set -euo pipefail
cd "$(dirname "$0")/.."

build="${ZORVI_BENCH_BUILD:-build-test}"
if [[ -f "$build/CMakeCache.txt" ]]; then
  kind=$(sed -n 's/^ZORVI_BUILD_KIND:[A-Z]*=//p' "$build/CMakeCache.txt")
  if [[ "$kind" != test ]]; then
    echo "run-startup.sh: $build is a '$kind' build; the benchmark needs a test build (automation)" >&2
    exit 2
  fi
fi
# Build quietly; show the build's output only when it fails.
build_log=$(mktemp)
trap 'rm -f "$build_log"' EXIT
if ! { [[ -f "$build/CMakeCache.txt" ]] || cmake -S . -B "$build" -G Ninja -DZORVI_BUILD_KIND=test; } >"$build_log" 2>&1 ||
  ! cmake --build "$build" --target zorvi bench_startup_bare >>"$build_log" 2>&1; then
  cat "$build_log" >&2
  echo "run-startup.sh: the build failed" >&2
  exit 1
fi
dist=$(sed -n 's/^ZORVI_DIST_DIR:[A-Z]*=//p' "$build/CMakeCache.txt")

export WEBKIT_DISABLE_COMPOSITING_MODE=1
# The notices of the session bus and of the services it starts (a file limit
# it may not raise in a container, the accessibility registry) are dropped.
quiet_bus() { grep --line-buffered -v -e '^dbus-daemon\[' -e 'SpiRegistry daemon is running' || true; }
{
  {
    xvfb-run -a -s "-screen 0 1280x1024x24" dbus-run-session -- \
      node bench/startup/measure.mjs --app "$build/zorvi" --bare "$build/bench/startup/bare-window" \
      --dist "${dist:-$build/web-dist}" "$@" | quiet_bus
  } 2>&1 1>&3 3>&- | quiet_bus >&2
} 3>&1
