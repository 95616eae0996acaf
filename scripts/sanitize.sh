#!/usr/bin/env bash
# The suite under the sanitizers, in build folders of their own:
#   build-asan  every subsystem with AddressSanitizer and UndefinedBehaviorSanitizer
#               (-DHX_SANITIZE=address,undefined); every test is run.
#   build-tsan  the chart with ThreadSanitizer (-DHX_SANITIZE=thread); only
#               the frame-loop and height-source tests are built and run.
# Not run by CI: the two instrumented builds share no compiled objects with
# the Release build and, with the runs, take well over an hour, past CI's
# budget. Run it by hand after changes to threads, buffers or file readers.
#
#   bash scripts/sanitize.sh            both
#   bash scripts/sanitize.sh asan       only the AddressSanitizer/UBSan run
#   bash scripts/sanitize.sh tsan       only the ThreadSanitizer run
#
# Extra arguments go to ctest (e.g. -R Name). HX_SANITIZE_JOBS sets the
# build's and the run's parallelism (default 3); HX_SKIP_BUILD=1 runs the
# tests of an existing build without configuring or building first (so the
# tests built so far can run while the rest of the build goes on).
# Suppressions (third-party code only) are in scripts/sanitizers/. A report
# stops its test, so ctest lists it as failed; the reports are in each test's
# output (build-*/Testing/Temporary/LastTest.log).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sup="$root/scripts/sanitizers"
jobs="${HX_SANITIZE_JOBS:-3}"
what="${1:-all}"
case "$what" in
  asan|tsan|all) [ $# -gt 0 ] && shift ;;
  *) what=all ;;
esac

bash "$root/scripts/install-deps.sh"

# Leaks are not looked for: the test programs keep their one QApplication,
# and Qt, fontconfig, Mesa and Firebird keep process-long allocations that
# cannot be told apart from ours by suppressions without hiding ours too.
export ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=0:strict_init_order=1:check_initialization_order=1:suppressions=$sup/asan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$sup/ubsan.supp"
# The longest history, so the earlier access of a race keeps its stack (and
# a suppression can see whether Qt's frames made it).
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:history_size=7:suppressions=$sup/tsan.supp"

run_tests() {  # BUILD-DIR CTEST-ARGS...
  local build="$1"
  shift
  HALVORIX_PREFIX="$(mktemp -d /tmp/hx-san-prefix.XXXXXX)"
  export HALVORIX_PREFIX
  export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
  local rc=0
  bash "$root/scripts/firebird-server.sh" || echo "Firebird server not started: its test will be skipped"
  (cd "$build" && xvfb-run -a -s "-screen 0 1280x1024x24" \
     ctest --output-on-failure --timeout 1500 -j "$jobs" "$@") || rc=$?
  rm -rf "$HALVORIX_PREFIX"
  return "$rc"
}

status=0
if [ "$what" != tsan ]; then
  if [ "${HX_SKIP_BUILD:-0}" != 1 ]; then
    cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHX_SUBSYSTEMS= \
      -DHX_BUILD_BENCH=OFF -DHX_SANITIZE=address,undefined
    cmake --build "$root/build-asan" -j "$jobs"
  fi
  run_tests "$root/build-asan" "$@" || status=1
fi
if [ "$what" != asan ]; then
  if [ "${HX_SKIP_BUILD:-0}" != 1 ]; then
    cmake -S "$root" -B "$root/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHX_SUBSYSTEMS=chart \
      -DHX_BUILD_BENCH=OFF -DHX_SANITIZE=thread
    # Only the programs of the tests run below.
    cmake --build "$root/build-tsan" -j "$jobs" --target chart_window_gl_tests chart_terrain_gl_tests \
      chart_views_gl_tests chart_session_gl_tests chart_frames_gl_tests store_terrain_tests
  fi
  # The frame loop with the height source's loader thread: the chart window
  # tests, the terrain's height events, the map that follows the loop, and
  # the height source's own loader-thread tests, and the close that a
  # termination signal asks for in the middle of a build, and frames drawn
  # while builds run.
  run_tests "$root/build-tsan" -L '^(chart|store)$' \
    -R '^(ChartWindowTest\.|TerrainDisplayTest\.HeightEvents|ChartViewsTest\.(TheMapFollows|DockedMapShows)|LoaderTest\.|ChartSessionTest\.ATerminationDuringABuild|ChartFramesTest\.TwentyRefreshes)' \
    "$@" || status=1
fi
exit "$status"
