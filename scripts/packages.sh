# Shared by run.sh and test.sh: installs the Debian 12 packages that are
# missing (as root), or says the one sudo line that would.
ensure_packages() {
  # One question to dpkg for all of them.
  installed=$(dpkg-query -W -f='${Package} ${Status}\n' "$@" 2>/dev/null |
    awk '/ install ok installed$/ { print $1 }')
  missing=""
  for p in "$@"; do
    echo "$installed" | grep -qx "$p" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  if [ "$(id -u)" = 0 ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
  else
    echo "Missing packages. Install them with:"
    echo "  sudo apt-get install -y$missing"
    exit 1
  fi
}

BUILD_PACKAGES="build-essential cmake pkg-config qt6-base-dev libgl-dev libevdev-dev libxcb1-dev libjpeg62-turbo-dev fonts-dejavu-core fonts-dejavu-extra"
TEST_PACKAGES="$BUILD_PACKAGES libsdl2-2.0-0 googletest libgtest-dev libjpeg-turbo-progs xvfb xauth openbox x11-utils weston qt6-wayland desktop-file-utils appstream lintian mandoc file clang libclang-rt-14-dev chromium"
VM_PACKAGES="qemu-system-x86 linux-image-amd64 busybox-static cpio kmod xz-utils udev evtest evemu-tools"

jobs() { nproc 2>/dev/null || echo 2; }
