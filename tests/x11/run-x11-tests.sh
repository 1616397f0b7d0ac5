#!/bin/sh
# Runs the tests that need a real desktop: an X server (Xvfb) with a
# reparenting window manager (openbox), so windows get frames and title bars,
# placement and focus as on a user's desktop. The offscreen platform has none
# of them.
#   tests/x11/run-x11-tests.sh <build folder>
set -e
BUILD=$(cd "${1:-build}" && pwd)
WORK=$(mktemp -d)
cleanup() {
  [ -n "$WM" ] && kill "$WM" 2>/dev/null || true
  [ -n "$XVFB" ] && kill "$XVFB" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

# A display number of the server's own choosing, so parallel runs never clash.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
XVFB=$!
for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.1; done
[ -s "$WORK/display" ] || { echo "Xvfb did not start" >&2; cat "$WORK/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$WORK/display")"

# openbox with its defaults: a title bar and a border on every window.
HOME="$WORK" openbox --sm-disable >"$WORK/openbox.log" 2>&1 &
WM=$!
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' ||
  { echo "openbox did not start" >&2; cat "$WORK/openbox.log" >&2; exit 1; }

export QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$WORK"
# The window tests whose subject a desktop can change, now with frames and a
# window manager; then what only a desktop shows.
"$BUILD/tests/test_window" --gtest_brief=1 --gtest_filter='*FitsTheDesktop*:*TracesOfAbsentAxes*:*LogMemoFollows*:*TabLeavesTheMemos*:*GroupFrames*:*MemosKeep*:*StandAsDesigned*'
"$BUILD/tests/test_x11" --gtest_brief=1
echo "X11 tests passed."
