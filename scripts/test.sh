#!/bin/sh
# Installs what is missing, builds and runs every test: the normal build, the
# AddressSanitizer/UndefinedBehaviorSanitizer build (leaks included), the
# ThreadSanitizer build of what the reading threads touch, the tier on a real
# X server with a window manager, the tier on a Wayland compositor, and the
# tier against real kernel input devices in a small virtual machine (normal
# and ThreadSanitizer builds), and the recording readers under libFuzzer.
set -e
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages $TEST_PACKAGES $VM_PACKAGES
export QT_QPA_PLATFORM=offscreen
# The report is rendered by a real browser engine: its test fails without one.
export AXISCOPE_REQUIRE_BROWSER=1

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

# The threads that read controllers, under ThreadSanitizer: the frame ring
# with the simulated controller's reporting thread here, the evdev reader
# thread on real kernel devices in the virtual machine below.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DAXISCOPE_TSAN=ON >/dev/null
cmake --build build-tsan -j "$(jobs)" --target test_details test_evdev Tamric_Axiscope
build-tsan/tests/test_details

tests/x11/run-x11-tests.sh build
tests/wayland/run-wayland-tests.sh build

if [ -x tests/vm/run-vm-tests.sh ]; then
  tests/vm/run-vm-tests.sh build
  # ThreadSanitizer makes every program there several times slower (the
  # wheels' closed loop alone takes minutes) and the window several times
  # larger.
  AXISCOPE_VM_MEMORY=1024M AXISCOPE_VM_TEST_SECONDS=900 AXISCOPE_VM_TIMEOUT=3600 \
    tests/vm/run-vm-tests.sh build-tsan
fi
# The recording readers take files from strangers: a minute of libFuzzer
# each (clang, AddressSanitizer, UndefinedBehaviorSanitizer), from the corpus
# kept in the tests; new inputs go to a scratch folder.
CC=clang CXX=clang++ cmake -S tests/fuzz -B build-fuzz -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-fuzz -j "$(jobs)"
for reader in evemu libinput; do
  rm -rf "build-fuzz/corpus-$reader" && mkdir -p "build-fuzz/corpus-$reader"
  build-fuzz/fuzz_$reader -max_total_time=60 -rss_limit_mb=2048 -max_len=65536 \
    "build-fuzz/corpus-$reader" "tests/data/fuzz/$reader" tests/data/recordings \
    >"build-fuzz/fuzz-$reader.log" 2>&1 ||
    { tail -40 "build-fuzz/fuzz-$reader.log"; echo "fuzzing the $reader reader failed" >&2; exit 1; }
done
echo "All tests passed."
