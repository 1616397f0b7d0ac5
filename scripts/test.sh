#!/bin/sh
# Installs what is missing, builds and runs every test: the normal build, the
# AddressSanitizer/UndefinedBehaviorSanitizer build, and the tier against real
# kernel input devices in a small virtual machine.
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
(cd build-sanitize && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j "$(jobs)")

if [ -x tests/vm/run-vm-tests.sh ]; then
  tests/vm/run-vm-tests.sh build
fi
echo "All tests passed."
