#!/bin/sh
# Installs what is missing, builds and runs every test: the normal build, the
# AddressSanitizer/UndefinedBehaviorSanitizer build (leaks included), the tier
# on a real X server with a window manager, and the tier against real kernel
# input devices in a small virtual machine.
set -e
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages $TEST_PACKAGES $VM_PACKAGES
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(jobs)"
(cd build && ctest --output-on-failure -j "$(jobs)")

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DAXISCOPE_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j "$(jobs)"
# Leaks are errors; the suppressions name only the toolkit's and fontconfig's
# own allocations that live until the process ends.
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS="suppressions=$(pwd)/../tests/lsan.supp:print_suppressions=0" \
  ctest --output-on-failure -j "$(jobs)")

tests/x11/run-x11-tests.sh build

if [ -x tests/vm/run-vm-tests.sh ]; then
  tests/vm/run-vm-tests.sh build
fi
echo "All tests passed."
