#!/bin/sh
# Installs what is missing, builds and starts Tamric axiscope.
#   scripts/run.sh --demo     adds a simulated controller
set -e
cd "$(dirname "$0")/.."
. scripts/packages.sh
ensure_packages $BUILD_PACKAGES
# Configured once: the build itself configures again when a CMakeLists.txt
# changed, so an unchanged tree starts at once.
[ -f build/CMakeCache.txt ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(jobs)" --target Tamric_Axiscope
exec build/Tamric_Axiscope "$@"
