#!/bin/sh
# Runs the window's tests on a Wayland compositor: weston's headless backend,
# with the toolkit's Wayland platform plugin (qt6-wayland).
#   tests/wayland/run-wayland-tests.sh <build folder>
set -e
BUILD=$(cd "${1:-build}" && pwd)
if ! command -v weston >/dev/null 2>&1; then
  echo "Wayland tests skipped: weston is not installed (apt-get install weston qt6-wayland)."
  exit 0
fi
WORK=$(mktemp -d)
chmod 700 "$WORK"
WESTON=""
cleanup() {
  [ -n "$WESTON" ] && kill "$WESTON" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT INT TERM

export XDG_RUNTIME_DIR="$WORK"
weston --backend=headless-backend.so --socket=axiscope-wayland --width=1920 --height=1080 \
  --idle-time=0 >"$WORK/weston.log" 2>&1 </dev/null &
WESTON=$!
for _ in $(seq 100); do [ -S "$WORK/axiscope-wayland" ] && break; sleep 0.1; done
[ -S "$WORK/axiscope-wayland" ] || { echo "weston did not start" >&2; cat "$WORK/weston.log" >&2; exit 1; }

WAYLAND_DISPLAY=axiscope-wayland QT_QPA_PLATFORM=wayland DISPLAY= "$BUILD/tests/test_wayland" --gtest_brief=1
echo "Wayland tests passed."
