#!/bin/sh
# Runs the evdev backend's tests on real kernel input devices: boots Debian's
# kernel in a small QEMU machine (software emulation), with uinput and uhid,
# the build folder and the host's /usr and /etc shared read-only.
#   tests/vm/run-vm-tests.sh <build folder> [program inside the VM]
# Without a program it runs <build folder>/tests/test_evdev.
# The kernel and the initramfs are kept in <build folder>/vm between runs.
# AXISCOPE_VM_MEMORY sets each machine's memory (256M), AXISCOPE_VM_TIMEOUT its
# seconds (2400), AXISCOPE_VM_TEST_SECONDS each evdev test's (300).
set -e
BUILD=$(cd "${1:-build}" && pwd)
PROGRAM="$BUILD/tests/test_evdev"
[ -n "$2" ] && PROGRAM=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
CACHE="$BUILD/vm"
mkdir -p "$CACHE"

# The newest kernel that has its modules installed.
KVER=""
for m in /lib/modules/*; do
  v=$(basename "$m")
  [ -f "/boot/vmlinuz-$v" ] && KVER="$v"
done
if [ -z "$KVER" ]; then
  echo "run-vm-tests: no kernel with modules (install linux-image-amd64)" >&2
  exit 1
fi

# The uncompressed kernel boots about 5 s faster (QEMU's PVH entry).
if [ ! -s "$CACHE/vmlinux-$KVER" ]; then
  offset=$(LC_ALL=C grep -obUaP '\xfd7zXZ\x00' "/boot/vmlinuz-$KVER" | head -1 | cut -d: -f1)
  tail -c +"$((offset + 1))" "/boot/vmlinuz-$KVER" | xz -dc >"$CACHE/vmlinux-$KVER.tmp" 2>/dev/null || true
  if [ -s "$CACHE/vmlinux-$KVER.tmp" ]; then
    mv "$CACHE/vmlinux-$KVER.tmp" "$CACHE/vmlinux-$KVER"
  else
    cp "/boot/vmlinuz-$KVER" "$CACHE/vmlinux-$KVER"  # slower, but boots
  fi
fi

INITRD="$CACHE/initramfs-$KVER.cpio.gz"
if [ ! -s "$INITRD" ] || [ "$0" -nt "$INITRD" ]; then
  ROOT="$CACHE/initramfs-root"
  rm -rf "$ROOT"
  mkdir -p "$ROOT/bin" "$ROOT/modules" "$ROOT/proc" "$ROOT/sys" "$ROOT/dev" "$ROOT/newroot"
  cp "$(command -v busybox)" "$ROOT/bin/busybox"
  for applet in $("$ROOT/bin/busybox" --list); do
    [ "$applet" = busybox ] || ln -s busybox "$ROOT/bin/$applet"
  done
  i=0
  modprobe -S "$KVER" -a --show-depends evdev joydev uinput uhid hid-generic hid-playstation hid-sony hid-nintendo hid-microsoft \
      dummy_hcd libcomposite usb_f_fs xpad usbhid hid-logitech \
      virtio_pci 9pnet_virtio 9p | awk '$1 == "insmod" && !seen[$2]++ {print $2}' |
  while read -r ko; do
    i=$((i + 1))
    cp "$ko" "$ROOT/modules/$(printf %02d $i)-$(basename "$ko")"
  done
  cat >"$ROOT/init" <<'INIT'
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# Four emulated USB controllers: one device plugged into each. A module
# that does not load fails the tier: its tests would test nothing.
for m in /modules/*.ko; do
  case "$m" in
    *dummy_hcd*) args="num=4" ;;
    *) args="" ;;
  esac
  # shellcheck disable=SC2086
  err=$(insmod "$m" $args 2>&1) || echo "AXISCOPE-VM-MODULE-FAILED ${m##*/}: $err"
done
BUILD=$(sed -n 's/.*axiscope.build=\([^ ]*\).*/\1/p' /proc/cmdline)
PROGRAM=$(sed -n 's/.*axiscope.run=\([^ ]*\).*/\1/p' /proc/cmdline)
mount -t tmpfs tmpfs /newroot
mkdir -p /newroot/usr /newroot/etc /newroot/proc /newroot/sys /newroot/dev /newroot/tmp "/newroot$BUILD"
opts=trans=virtio,version=9p2000.L,msize=262144,cache=loose,ro
mount -t 9p -o $opts usr /newroot/usr
mount -t 9p -o $opts etc /newroot/etc
mount -t 9p -o $opts build "/newroot$BUILD"
for l in bin sbin lib lib64; do ln -s usr/$l /newroot/$l; done
# What udev needs when a test runs it: a writable /run, and a writable
# /etc/udev over the host's read-only one (its hwdb files and database).
mkdir -p /newroot/run
mount -t tmpfs tmpfs /newroot/run
mount -t tmpfs tmpfs /newroot/etc/udev
mkdir -p /newroot/etc/udev/hwdb.d /newroot/etc/udev/rules.d
mount -t proc proc /newroot/proc
mount -t sysfs sysfs /newroot/sys
mount -t devtmpfs devtmpfs /newroot/dev
# The tests run in a chroot, which systemd's tools (udevadm) take for an
# offline system unless told otherwise.
run() {
  chroot /newroot /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp LC_ALL=C.UTF-8 SYSTEMD_IGNORE_CHROOT=1 \
    AXISCOPE_VM=1 AXISCOPE_VM_TEST_SECONDS="$SECONDS_PER_TEST" AXISCOPE_PROGRAM="$BUILD/Tamric_Axiscope" \
    "$PROGRAM" --gtest_color=no "$@"
}
LIST=$(sed -n 's/.*axiscope.list=\([^ ]*\).*/\1/p' /proc/cmdline)
SECONDS_PER_TEST=$(sed -n 's/.*axiscope.seconds=\([^ ]*\).*/\1/p' /proc/cmdline)
if [ -z "$LIST" ]; then
  run
  echo "AXISCOPE-VM-RESULT $?"
  poweroff -f
fi
others_left() {
  for p in /proc/[0-9]*; do
    pid=${p#/proc/}
    [ "$pid" = 1 ] || [ "$pid" = $$ ] || [ ! -s "$p/cmdline" ] || return 0
  done
  return 1
}
# What a run cut short leaves: its programs, the USB gadgets it plugged in,
# and its files.
clear_machine() {
  for g in /newroot/sys/kernel/config/usb_gadget/*; do
    [ -d "$g" ] && echo "" >"$g/UDC" 2>/dev/null
  done
  for p in /proc/[0-9]*; do
    pid=${p#/proc/}
    [ "$pid" = 1 ] || [ "$pid" = $$ ] || [ ! -s "$p/cmdline" ] || kill -9 "$pid" 2>/dev/null
  done
  tries=0
  while others_left && [ "$tries" -lt 100 ]; do
    sleep 0.1
    tries=$((tries + 1))
  done
  for m in /newroot/dev/ffs-*; do
    umount "$m" 2>/dev/null
    rmdir "$m" 2>/dev/null
  done
  for g in /newroot/sys/kernel/config/usb_gadget/*; do
    [ -d "$g" ] || continue
    for l in "$g"/configs/*/*; do [ -L "$l" ] && rm -f "$l"; done
    for d in "$g"/configs/*/strings/* "$g"/configs/* "$g"/functions/* "$g"/strings/* "$g"; do
      rmdir "$d" 2>/dev/null
    done
  done
  # /tmp, but for the way to the build folder (shared read-only) when it is
  # under /tmp.
  for e in /newroot/tmp/* /newroot/tmp/.[!.]*; do
    [ -e "$e" ] || continue
    case "$BUILD/" in
      "${e#/newroot}"/*) continue ;;
    esac
    rm -rf "$e"
  done
  rm -rf /newroot/etc/udev/hwdb.d/* /newroot/etc/udev/rules.d/* /newroot/etc/udev/hwdb.bin
}
# The tests of this machine's list. A test that runs out of time, or takes
# its program down, ends that run; the tests after it run in a new one, on
# a machine cleared of what the last run started.
cp "/newroot$LIST" /left
result=0
while [ -s /left ]; do
  { run "--gtest_filter=$(tr '\n' ':' </left)"; echo $? >/rc; } | tee /out
  rc=$(cat /rc)
  [ "$rc" = 0 ] || result=$rc
  sed -nE 's/^\[ +(OK|FAILED) +\] ([^ ,]+).*/\2/p;s/^AXISCOPE-VM-TEST-TIMEOUT ([^ ]+).*/\1/p' /out >/finished
  last=$(sed -nE 's/^\[ RUN +\] ([^ ]+).*/\1/p' /out | tail -1)
  if [ -n "$last" ] && ! grep -qxF "$last" /finished; then
    echo "AXISCOPE-VM-ENDED-IN $last (result $rc)"
    echo "$last" >>/finished
  fi
  before=$(wc -l </left)
  grep -vxF -f /finished /left >/left.next || true
  mv /left.next /left
  [ -s /left ] && [ "$(wc -l </left)" -lt "$before" ] || break
  clear_machine
done
[ -s /left ] && echo "AXISCOPE-VM-NOT-RUN $(wc -l </left)"
echo "AXISCOPE-VM-RESULT $result"
poweroff -f
INIT
  chmod +x "$ROOT/init"
  (cd "$ROOT" && find . | cpio -o -H newc --quiet | gzip -1) >"$INITRD"
fi

# One machine boots and runs the given program; the evdev tests are split
# across AXISCOPE_VMS machines (2) that run side by side, one core each.
boot() {  # boot <console log> [kernel arguments]
  log=$1
  shift
  timeout "${AXISCOPE_VM_TIMEOUT:-2400}" qemu-system-x86_64 -accel tcg -m "${AXISCOPE_VM_MEMORY:-256M}" -smp 1 -nographic -no-reboot -net none \
    -kernel "$CACHE/vmlinux-$KVER" -initrd "$INITRD" \
    -append "console=ttyS0 panic=-1 quiet axiscope.build=$BUILD axiscope.run=$PROGRAM $*" \
    -virtfs local,path=/usr,mount_tag=usr,security_model=none,readonly=on \
    -virtfs local,path=/etc,mount_tag=etc,security_model=none,readonly=on \
    -virtfs "local,path=$BUILD,mount_tag=build,security_model=none,readonly=on" \
    </dev/null >"$log" 2>&1 || true
}
# The firmware's last words share a line with the program's first: the
# console is read past them.
console() { tr -d '\r' <"$1" | sed 's/^.*Booting from ROM\.\.//'; }
result_of() { tr -d '\r' <"$1" | sed -n 's/.*AXISCOPE-VM-RESULT \([0-9]*\).*/\1/p' | tail -1; }
modules_failed() {
  if grep -q "AXISCOPE-VM-MODULE-FAILED" "$1"; then
    tr -d '\r' <"$1" | grep "AXISCOPE-VM-MODULE-FAILED" >&2
    echo "VM tests failed: a kernel module did not load; console log: $1" >&2
    exit 1
  fi
}

if [ "$PROGRAM" != "$BUILD/tests/test_evdev" ]; then
  LOG="$CACHE/console.log"
  boot "$LOG"
  console "$LOG" | sed -n '/AXISCOPE-VM-RESULT/q;/^[0-9 ]/p'
  modules_failed "$LOG"
  result=$(result_of "$LOG")
  if [ "$result" != 0 ]; then
    echo "VM tests failed (result '${result:-none}'); console log: $LOG" >&2
    tail -40 "$LOG" >&2
    exit 1
  fi
  echo "VM tests passed."
  exit 0
fi

# Every test the suite lists, dealt in turn to the machines.
VMS=${AXISCOPE_VMS:-2}
"$PROGRAM" --gtest_list_tests | awk '/^[^ ]/ {suite = $1} /^  / {print suite $1}' >"$CACHE/tests.all"
listed=$(wc -l <"$CACHE/tests.all")
i=0
while [ "$i" -lt "$VMS" ]; do
  awk -v n="$VMS" -v i="$i" 'NR % n == i' "$CACHE/tests.all" >"$CACHE/tests.$i"
  boot "$CACHE/console-$i.log" "axiscope.list=$CACHE/tests.$i" \
    "axiscope.seconds=${AXISCOPE_VM_TEST_SECONDS:-300}" &
  i=$((i + 1))
done
wait
failed=0
passed=0
i=0
while [ "$i" -lt "$VMS" ]; do
  log="$CACHE/console-$i.log"
  echo "== machine $i of $VMS: $(wc -l <"$CACHE/tests.$i") tests"
  console "$log" | sed -n '/\[==========\]/p;/\[  PASSED  \]/p;/\[ *FAILED/p;/Failure/,+6p;/WATCHDOG/p;/AXISCOPE-VM-TEST-TIMEOUT/p;/AXISCOPE-VM-NOT-RUN/p;/AXISCOPE-VM-ENDED-IN/p' | head -300
  modules_failed "$log"
  n=$(tr -d '\r' <"$log" | sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' | awk '{s += $1} END {print s + 0}')
  passed=$((passed + n))
  result=$(result_of "$log")
  if [ "$result" != 0 ]; then
    echo "VM tests failed on machine $i (result '${result:-none}'); console log: $log" >&2
    tail -40 "$log" >&2
    failed=1
  fi
  i=$((i + 1))
done
[ "$failed" = 0 ] || exit 1
# The whole suite ran: every test it lists passed, none skipped or missing.
if [ "$passed" -ne "$listed" ]; then
  echo "VM tests failed: $passed of the $listed tests listed passed; console logs: $CACHE/console-*.log" >&2
  exit 1
fi
echo "VM tests passed: $passed tests on $VMS machines."
