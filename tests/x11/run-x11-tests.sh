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

# start_desktop WIDTHxHEIGHT [Xft.dpi]
start_desktop() {
  rm -f "$WORK/display"
  # A display number of the server's own choosing, so parallel runs never clash.
  Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
  XVFB=$!
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
  [ -s "$WORK/display" ] || { echo "Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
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
    { echo "openbox did not start" >&2; cat "$WORK/openbox.log" >&2; exit 1; }
}

export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK"
start_desktop 1920x1080
# The window tests whose subject a desktop can change, now with frames and a
# window manager; then what only a desktop shows.
"$BUILD/tests/test_window" --gtest_brief=1 --gtest_filter='*FitsTheDesktop*:*TracesOfAbsentAxes*:*LogMemoFollows*:*TabLeavesTheMemos*:*GroupFrames*:*MemosKeep*:*StandAsDesigned*'
"$BUILD/tests/test_x11" --gtest_brief=1
stop_desktop

# A small screen.
start_desktop 1024x768
"$BUILD/tests/test_x11" --gtest_brief=1 --gtest_filter='*Details*'
stop_desktop
# A 1920x1080 screen at 2x, where the details' comfortable size is too tall.
start_desktop 1920x1080
QT_SCALE_FACTOR=2 "$BUILD/tests/test_x11" --gtest_brief=1 --gtest_filter='*Details*'
stop_desktop

# A 4K screen at 2x, the usual HiDPI desktop.
start_desktop 3840x2160
QT_SCALE_FACTOR=2 "$BUILD/tests/test_x11" --gtest_brief=1 --gtest_filter='*Outer*'
stop_desktop
start_desktop 3840x2160 192
"$BUILD/tests/test_x11" --gtest_brief=1 --gtest_filter='*Outer*'
echo "X11 tests passed."
