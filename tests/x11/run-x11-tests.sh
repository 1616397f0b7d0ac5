#!/bin/sh
# Runs the tests that need a real desktop: an X server (Xvfb) with a
# reparenting window manager (openbox), so windows get frames and title bars,
# placement and focus as on a user's desktop. The offscreen platform has none
# of them. The geometry round trip runs again on HiDPI desktops: scaled by
# QT_SCALE_FACTOR=2, and by Xft.dpi 192 as a desktop's settings scale it.
#   tests/x11/run-x11-tests.sh <build folder>
set -e
BUILD=$(cd "${1:-build}" && pwd)
WORK=$(mktemp -d)
WM=""
XVFB=""
stop_desktop() {
  [ -n "$WM" ] && kill "$WM" 2>/dev/null || true
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null || true
  [ -n "$XVFB" ] && wait "$XVFB" 2>/dev/null || true
  WM=""
  XVFB=""
}
cleanup() {
  stop_desktop
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

# start_desktop WIDTHxHEIGHT [Xft.dpi], with a second try where the first
# server went away before the window manager reached it (seen once on a
# loaded machine: openbox "Failed to open the display").
start_desktop() {
  try_desktop "$@" && return 0
  stop_desktop
  echo "the desktop did not start; trying once more" >&2
  try_desktop "$@" || exit 1
}

try_desktop() {
  rm -f "$WORK/display"
  # A display number of the server's own choosing, so parallel runs never clash.
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
  XVFB=$!
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
  [ -s "$WORK/display" ] || { echo "Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(cat "$WORK/display")"
  # The resource a desktop's settings set for its scale, read by the toolkit.
  [ -z "$2" ] || xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi:	$2
"
  # openbox with its defaults: a title bar and a border on every window.
  HOME="$WORK" openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
  WM=$!
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
    { echo "openbox did not start" >&2; cat "$WORK/openbox.log" "$WORK/xvfb.log" >&2; return 1; }
}

# run_tests BINARY [SUITES]: the tests of the suites named (gtest's filter
# of whole suites), on the desktop that runs now. A suite that selects
# nothing (a suite renamed away) fails the tier, and so does a run that passed fewer tests than it
# selected: the tier never passes empty.
run_tests() {
  bin=$1
  filter=${2:-*}
  listed=$("$bin" --gtest_list_tests --gtest_filter="$filter" 2>/dev/null | grep -c '^  ' || true)
  old_ifs=$IFS
  IFS=:
  set -f  # the patterns are gtest's, not file names
  for pattern in $filter; do
    n=$("$bin" --gtest_list_tests --gtest_filter="$pattern" 2>/dev/null | grep -c '^  ' || true)
    [ "$n" -gt 0 ] || { echo "$(basename "$bin"): no test matches $pattern" >&2; exit 1; }
  done
  set +f
  IFS=$old_ifs
  "$bin" --gtest_brief=1 --gtest_filter="$filter" >"$WORK/run.log" 2>&1 ||
    { cat "$WORK/run.log"; exit 1; }
  cat "$WORK/run.log"
  passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$WORK/run.log")
  [ "${passed:-0}" -eq "$listed" ] ||
    { echo "$(basename "$bin"): ${passed:-0} of $listed selected tests passed" >&2; exit 1; }
}

export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK"
start_desktop 1920x1080
# The window tests whose subject a desktop can change, now with frames and a
# window manager; then what only a desktop shows.
run_tests "$BUILD/tests/test_window" 'DesktopWindowTest.*:Window/Controls.*:Stored/FitsTheDesktop.*'
run_tests "$BUILD/tests/test_x11"
stop_desktop

# A small screen.
start_desktop 1024x768
run_tests "$BUILD/tests/test_x11" 'DesktopDetails.*'
stop_desktop
# A 1920x1080 screen at 2x, where the details' comfortable size is too tall.
start_desktop 1920x1080
export QT_SCALE_FACTOR=2
run_tests "$BUILD/tests/test_x11" 'DesktopDetails.*'
unset QT_SCALE_FACTOR
stop_desktop

# A 4K screen at 2x, the usual HiDPI desktop.
start_desktop 3840x2160
export QT_SCALE_FACTOR=2
run_tests "$BUILD/tests/test_x11" 'DesktopPlacement.*'
unset QT_SCALE_FACTOR
stop_desktop
start_desktop 3840x2160 192
run_tests "$BUILD/tests/test_x11" 'DesktopPlacement.*'
echo "X11 tests passed."
