#include "platform/dinput/evdev_backend.h"

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "platform/dinput/axis_scale.h"
#include "platform/dinput/native.h"
#include "platform/tick.h"

namespace dinput {
namespace {

// ---- what a node is -------------------------------------------------------

bool IsJoystickButton(unsigned code) {
  return (code >= BTN_JOYSTICK && code < BTN_DIGI) ||
         (code >= BTN_TRIGGER_HAPPY1 && code <= BTN_TRIGGER_HAPPY40) ||
         (code >= BTN_DPAD_UP && code <= BTN_DPAD_RIGHT);
}

bool IsJoystickAxis(unsigned code) {
  return code == ABS_X || code == ABS_Y || (code >= ABS_RX && code < ABS_PRESSURE);
}

// The rule of udev's input_id builtin, without a running udev: enough
// joystick buttons and axes, and not a tablet, touchpad, mouse or keyboard.
bool IsGameController(libevdev* dev) {
  // Tablets, touchpads and touchscreens carry a tool or touch button.
  if (libevdev_has_event_code(dev, EV_KEY, BTN_TOOL_PEN) ||
      libevdev_has_event_code(dev, EV_KEY, BTN_STYLUS) ||
      libevdev_has_event_code(dev, EV_KEY, BTN_TOOL_FINGER) ||
      libevdev_has_event_code(dev, EV_KEY, BTN_TOUCH))
    return false;
  if (libevdev_has_property(dev, INPUT_PROP_DIRECT) ||
      libevdev_has_property(dev, INPUT_PROP_POINTER))
    return false;
  // A mouse: the button just below the joystick range.
  if (libevdev_has_event_code(dev, EV_KEY, BTN_JOYSTICK - 1)) return false;
  int buttons = 0, axes = 0, keys = 0;
  for (unsigned code = 0; code <= KEY_MAX; ++code) {
    if (!libevdev_has_event_code(dev, EV_KEY, code)) continue;
    if (IsJoystickButton(code))
      ++buttons;
    else if (code >= KEY_ESC && code < BTN_MISC)
      ++keys;
  }
  for (unsigned code = 0; code <= ABS_MAX; ++code)
    if (libevdev_has_event_code(dev, EV_ABS, code) && IsJoystickAxis(code)) ++axes;
  // A keyboard: four or more ordinary keys and no joystick buttons.
  if (keys >= 4 && buttons == 0) return false;
  return buttons + axes >= 2;
}

// ---- how Windows types and places the axes ---------------------------------

enum class EAxisType { None, X, Y, Z, Rx, Ry, Rz, Slider };

// Linux's hid-input folds several HID usages into one code; the reverse is
// a choice: ABS_RUDDER is read as a rudder (Rz, pedals are common here, a
// dial is rare) and ABS_WHEEL as steering (X, a racing wheel's axis).
EAxisType TypeOf(unsigned code) {
  switch (code) {
    case ABS_X: return EAxisType::X;
    case ABS_Y: return EAxisType::Y;
    case ABS_Z: return EAxisType::Z;
    case ABS_RX: return EAxisType::Rx;
    case ABS_RY: return EAxisType::Ry;
    case ABS_RZ: return EAxisType::Rz;
    case ABS_THROTTLE: return EAxisType::Slider;  // GD Slider, Sim Throttle
    case ABS_RUDDER: return EAxisType::Rz;        // Sim Rudder (or GD Dial)
    case ABS_WHEEL: return EAxisType::X;          // Sim Steering (or GD Wheel)
    case ABS_GAS: return EAxisType::Y;            // Sim Accelerator
    case ABS_BRAKE: return EAxisType::Rz;         // Sim Brake
    default: return EAxisType::None;
  }
}

constexpr EAxisType kFormatOrder[8] = {EAxisType::X,      EAxisType::Y,     EAxisType::Z,
                                       EAxisType::Rx,     EAxisType::Ry,    EAxisType::Rz,
                                       EAxisType::Slider, EAxisType::Slider};

std::uint32_t HatToPov(int x, int y) {
  static constexpr std::uint32_t table[3][3] = {// y = -1 (north), 0, +1 (south); x = -1, 0, +1
                                                {31500, 0, 4500},
                                                {27000, 0xFFFFFFFFu, 9000},
                                                {22500, 18000, 13500}};
  return table[y + 1][x + 1];
}

// ---- identity --------------------------------------------------------------

std::uint64_t Fnv1a(const std::string& s, std::uint64_t seed) {
  std::uint64_t h = seed;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The USB product string of the device behind an event node, found by
// walking up sysfs to the USB device (the one with idVendor and product).
std::string UsbProductName(const std::string& node) {
  const std::string base = node.substr(node.rfind('/') + 1);
  char resolved[PATH_MAX];
  if (!realpath(("/sys/class/input/" + base + "/device").c_str(), resolved)) return {};
  std::string dir = resolved;
  for (int depth = 0; depth < 8 && dir.size() > 5; ++depth) {
    if (access((dir + "/idVendor").c_str(), F_OK) == 0) return ReadLine(dir + "/product");
    dir = dir.substr(0, dir.rfind('/'));
  }
  return {};
}

struct TNodeInfo {
  std::string Path;
  DIDEVICEINSTANCEA Instance;
  std::string Identity;  // bus, vendor, product, phys and uniq
  std::string Key;       // the identity, and "#n" for the n-th twin
};

int NodeNumber(const std::string& name) { return std::atoi(name.c_str() + 5); }

}  // namespace

// ---- the backend's shared state ---------------------------------------------

// Changes in the input folder, as one looker sees them: asking costs one
// read() when no node came or went. A new node may not be ready at once (the
// kernel creates it, then its rights are set), so for a second after a change
// the answer stays yes, at most every 50 ms. Without inotify: every 50 ms.
class TFolderWatch {
 public:
  TFolderWatch(const std::string& dir, bool changed) : FChanged(changed) {
    FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FFd >= 0 && inotify_add_watch(FFd, dir.c_str(), IN_CREATE | IN_DELETE | IN_ATTRIB) < 0) {
      close(FFd);
      FFd = -1;
    }
  }
  ~TFolderWatch() {
    if (FFd >= 0) close(FFd);
  }
  TFolderWatch(const TFolderWatch&) = delete;
  TFolderWatch& operator=(const TFolderWatch&) = delete;
  bool Watching() const { return FFd >= 0; }

  bool Look() {
    const std::int64_t now = MonotonicUs() / 1000;
    if (FFd < 0) return Due(now);
    alignas(inotify_event) char buf[4096];
    bool any = FChanged;
    FChanged = false;
    while (read(FFd, buf, sizeof(buf)) > 0) any = true;
    if (any) {
      FUntil = now + 1000;
      FLast = now;
      return true;
    }
    return now < FUntil && Due(now);
  }

 private:
  bool Due(std::int64_t now) {
    if (now - FLast < 50) return false;
    FLast = now;
    return true;
  }
  int FFd = -1;
  bool FChanged;
  std::int64_t FUntil = 0, FLast = 0;
};

struct TEvdevBackend::TImpl {
  std::string Dir;
  std::set<std::string> Reported;   // nodes already said to be unreadable
  std::vector<TNodeInfo> Found;     // what the last enumeration found
  std::multiset<std::string> Held;  // nodes the devices of this program have open
  // Two lookers, each with its own notifications: devices looking for their
  // own node again, and the look for controllers attached later (which must
  // not take the devices' notifications away).
  TFolderWatch Missing, Arrivals;

  explicit TImpl(std::string dir) : Dir(std::move(dir)), Missing(Dir, true), Arrivals(Dir, false) {}

  // Whether a missing device should be looked for now.
  bool FolderChanged() { return Missing.Look(); }
  // Without change notifications no folder is rescanned on a guess.
  bool MayHaveArrivals() { return Arrivals.Watching() && Arrivals.Look(); }

  int OpenNode(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
      fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && (errno == EACCES || errno == EPERM) && Reported.insert(path).second) {
      const int error = errno;
      Notice("cannot open " + path + " (" + std::strerror(error) +
             "); to read controllers, join the 'input' group (sudo usermod -aG input $USER, "
             "then log in again) or get a seat ACL.");
      errno = error;
    }
    return fd;
  }

  // The instance GUID: a hash of the identity, the same for the same device
  // in the same port.
  static void SetInstanceGuid(TNodeInfo& node) {
    const std::uint64_t a = Fnv1a(node.Key, 0xcbf29ce484222325ull);
    const std::uint64_t b = Fnv1a(node.Key, 0x84222325cbf29ce4ull);
    GUID& g = node.Instance.guidInstance;
    g.Data1 = static_cast<std::uint32_t>(a);
    g.Data2 = static_cast<std::uint16_t>(a >> 32);
    g.Data3 = static_cast<std::uint16_t>(a >> 48);
    std::memcpy(g.Data4, &b, 8);
  }

  bool Describe(const std::string& path, libevdev* dev, TNodeInfo& out) {
    if (!IsGameController(dev)) return false;
    out.Path = path;
    char key[1024];
    const char* phys = libevdev_get_phys(dev);
    const char* uniq = libevdev_get_uniq(dev);
    std::snprintf(key, sizeof(key), "%04x:%04x:%04x:%s:%s", libevdev_get_id_bustype(dev),
                  libevdev_get_id_vendor(dev), libevdev_get_id_product(dev), phys ? phys : "",
                  uniq ? uniq : "");
    out.Identity = out.Key = key;
    DIDEVICEINSTANCEA& info = out.Instance;
    std::memset(&info, 0, sizeof(info));
    info.dwSize = sizeof(info);
    SetInstanceGuid(out);
    info.guidProduct = MakeProductGuid(static_cast<std::uint16_t>(libevdev_get_id_vendor(dev)),
                                       static_cast<std::uint16_t>(libevdev_get_id_product(dev)));
    info.dwDevType = DI8DEVTYPE_JOYSTICK;
    const char* evname = libevdev_get_name(dev);
    std::string product = UsbProductName(path);
    if (product.empty()) product = evname ? evname : "";
    CopyName(info.tszInstanceName, evname ? evname : "");
    CopyName(info.tszProductName, product);
    info.wUsagePage = 1;
    info.wUsage = 4;
    return true;
  }

  std::vector<TNodeInfo> Scan() {
    std::vector<std::string> names;
    if (DIR* d = opendir(Dir.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strncmp(e->d_name, "event", 5) == 0) names.emplace_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) {
      return NodeNumber(x) < NodeNumber(y);
    });
    std::vector<TNodeInfo> found;
    for (const auto& name : names) {
      const std::string path = Dir + "/" + name;
      const int fd = OpenNode(path);
      if (fd < 0) continue;
      libevdev* dev = nullptr;
      TNodeInfo info;
      if (libevdev_new_from_fd(fd, &dev) == 0 && Describe(path, dev, info)) {
        // Twins without a port path or serial are told apart by their order.
        int twins = 0;
        for (const TNodeInfo& other : found)
          if (other.Identity == info.Identity) ++twins;
        if (twins) {
          info.Key += "#" + std::to_string(twins);
          SetInstanceGuid(info);
        }
        found.push_back(info);
      }
      if (dev) libevdev_free(dev);
      close(fd);
    }
    return found;
  }
};

// ---- one controller -----------------------------------------------------------

namespace {

// The driver bound to the device behind an event node ("hid-generic").
std::string DriverOf(const std::string& node) {
  const std::string base = node.substr(node.rfind('/') + 1);
  char resolved[PATH_MAX];
  const std::string link = "/sys/class/input/" + base + "/device/device/driver";
  if (!realpath(link.c_str(), resolved)) return {};
  const std::string path = resolved;
  return path.substr(path.rfind('/') + 1);
}

// While a copy of this program holds a device, the kernel's fuzz is 0; the
// device's own fuzz is published for the other copies (the details of a
// controller held elsewhere), beside the user's other runtime files.
std::string FuzzFile(const TNodeInfo& node) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string dir = runtime && *runtime ? std::string(runtime) + "/tamric-axiscope"
                                              : "/tmp/tamric-axiscope-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  // Only a folder this user alone controls (in /tmp another user could have
  // made it first); otherwise nothing is published.
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 0022) != 0)
    return {};
  return dir + "/" + node.Path.substr(node.Path.rfind('/') + 1) + ".fuzz";
}

void PublishFuzz(const TNodeInfo& node, const std::array<int, ABS_CNT>& fuzz) {
  std::string text = node.Identity + "\n";
  for (unsigned code = 0; code < ABS_CNT; ++code)
    if (fuzz[code]) text += std::to_string(code) + " " + std::to_string(fuzz[code]) + "\n";
  const std::string path = FuzzFile(node), temp = path + ".new";
  if (path.empty()) return;
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  if (!written || rename(temp.c_str(), path.c_str()) != 0) unlink(temp.c_str());
}

void UnpublishFuzz(const TNodeInfo& node) {
  if (const std::string path = FuzzFile(node); !path.empty()) unlink(path.c_str());
}

// What a holder published, trusted only while the device's lock is held and
// for the same device.
std::map<unsigned, int> PublishedFuzz(const TNodeInfo& node, int fd) {
  std::map<unsigned, int> fuzz;
  if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) == 0) {
    if (fd >= 0) flock(fd, LOCK_UN);
    return fuzz;  // nobody holds it
  }
  const std::string path = FuzzFile(node);
  if (path.empty()) return fuzz;
  std::ifstream in(path);
  std::string identity;
  if (!std::getline(in, identity) || identity != node.Identity) return fuzz;
  unsigned code;
  int value;
  while (in >> code >> value)
    if (code < ABS_CNT) fuzz[code] = value;
  return fuzz;
}

class TEvdevDevice final : public TRefCounted<IDirectInputDevice8A>,
                           public INativeSource,
                           public IForceFeedback {
 public:
  TEvdevDevice(std::shared_ptr<TEvdevBackend::TImpl> backend, TNodeInfo node)
      : FBackend(std::move(backend)), FNode(std::move(node)) {
    Open(FNode.Path);
  }
  ~TEvdevDevice() override {
    Unacquire();
    FfStopAll();  // no effect is left playing on the device
    Close();
  }

  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    if (!ValidJoystickFormat(format)) return DIERR_INVALIDPARAM;
    FDataSize = format->dwDataSize;
    return DI_OK;
  }

  HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
    if (!ValidCooperativeLevel(flags)) return DIERR_INVALIDPARAM;
    FExclusive = flags & DISCL_EXCLUSIVE;
    return DI_OK;
  }

  HRESULT Acquire() override {
    if (FDataSize == 0) return DIERR_INVALIDPARAM;
    if (FAcquired) return S_FALSE;
    if (!FDev && !Reopen()) return DIERR_UNPLUGGED;
    if (FExclusive) {
      if (const HRESULT r = LockExclusively(); r != DI_OK) return r;
    }
    FAcquired = true;
    ZeroFuzz();
    // What happened while nobody read is history: start from the present.
    Drain();
    return DI_OK;
  }

  HRESULT Unacquire() override {
    if (!FAcquired) return DI_NOEFFECT;
    RestoreFuzz();
    if (FExclusive && FFd >= 0) flock(FFd, LOCK_UN);
    FAcquired = false;
    return DI_OK;
  }

  HRESULT GetDeviceState(DWORD size, void* data) override {
    if (!data || size != FDataSize) return DIERR_INVALIDPARAM;
    if (!FAcquired) return DIERR_NOTACQUIRED;
    if (!Drain()) {
      // Unplugged: the kernel keeps no fuzz to restore, and the lock goes
      // with the node.
      FAcquired = false;
      FSavedFuzz = {};
      Close();
      return DIERR_INPUTLOST;
    }
    // The record is rebuilt only when events came: with nothing pending a
    // read is the one read() of the drain and a copy.
    if (FStale) Fill();
    std::memcpy(data, &FState, size);
    return DI_OK;
  }

  HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) override {
    if (!info || info->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
    *info = FNode.Instance;
    return DI_OK;
  }

 private:
  bool Open(const std::string& path) {
    FFd = FBackend->OpenNode(path);
    if (FFd < 0) return false;
    if (libevdev_new_from_fd(FFd, &FDev) != 0) {
      Close();
      return false;
    }
    // Frame stamps comparable with the monotonic clock.
    libevdev_set_clock_id(FDev, CLOCK_MONOTONIC);
    FNode.Path = path;
    FHeldPath = path;
    FBackend->Held.insert(path);
    Map();
    FStale = true;
    return true;
  }

  void Close() {
    if (!FHeldPath.empty())
      if (auto it = FBackend->Held.find(FHeldPath); it != FBackend->Held.end())
        FBackend->Held.erase(it);
    FHeldPath.clear();
    if (FDev) libevdev_free(FDev);
    FDev = nullptr;
    if (FFd >= 0) close(FFd);
    FFd = -1;
  }

  // The same device back in the same port: found again by its identity,
  // with a rescan only when nodes came or went. Twins without a port path or
  // serial share an identity: a slot takes a node no other slot holds.
  bool Reopen() {
    if (!FBackend->FolderChanged()) return false;
    for (const TNodeInfo& node : FBackend->Scan())
      if (node.Identity == FNode.Identity && FBackend->Held.count(node.Path) == 0)
        return Open(node.Path);
    return false;
  }

  // Exclusive as DirectInput means it: a second exclusive user (any copy of
  // this program) is kept out by an advisory lock on the node, while every
  // other reader, the desktop and games, goes on receiving events. A grab
  // held by another program shuts everyone else out, so it wins too; it is
  // probed for and, when there is none, the probe's own grab is let go at once.
  HRESULT LockExclusively() {
    if (flock(FFd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return DIERR_OTHERAPPHASPRIO;
      Close();
      return DIERR_UNPLUGGED;
    }
    if (ioctl(FFd, EVIOCGRAB, 1) < 0) {
      const int error = errno;
      flock(FFd, LOCK_UN);
      if (error == EBUSY) return DIERR_OTHERAPPHASPRIO;
      Close();
      return DIERR_UNPLUGGED;
    }
    ioctl(FFd, EVIOCGRAB, 0);
    return DI_OK;
  }

  void Map() {
    // Axes: each entry of the format takes the first free axis of its type.
    std::array<bool, ABS_CNT> taken{};
    for (int slot = 0; slot < 8; ++slot) {
      FAxis[slot] = -1;
      for (unsigned code = 0; code < ABS_CNT; ++code) {
        if (taken[code] || TypeOf(code) != kFormatOrder[slot] ||
            !libevdev_has_event_code(FDev, EV_ABS, code))
          continue;
        taken[code] = true;
        FAxis[slot] = static_cast<int>(code);
        break;
      }
    }
    // Buttons in the controller's own order: from BTN_JOYSTICK up, then the
    // codes below it, at most 128.
    FButtonCount = 0;
    for (unsigned code = BTN_JOYSTICK; code <= KEY_MAX && FButtonCount < 128; ++code)
      if (libevdev_has_event_code(FDev, EV_KEY, code))
        FButtons[FButtonCount++] = static_cast<int>(code);
    for (unsigned code = 0; code < BTN_JOYSTICK && FButtonCount < 128; ++code)
      if (libevdev_has_event_code(FDev, EV_KEY, code))
        FButtons[FButtonCount++] = static_cast<int>(code);
    std::memset(&FState, 0, sizeof(FState));
    for (unsigned hat = 0; hat < 4; ++hat)
      FHatPresent[hat] = libevdev_has_event_code(FDev, EV_ABS, ABS_HAT0X + 2 * hat) ||
                         libevdev_has_event_code(FDev, EV_ABS, ABS_HAT0Y + 2 * hat);
    FNativeCount = 0;
    for (unsigned code = 0; code < ABS_CNT && FNativeCount < kMaxNativeAxes; ++code)
      if (libevdev_has_event_code(FDev, EV_ABS, code))
        FNativeCodes[static_cast<std::size_t>(FNativeCount++)] = code;
  }

  // Fuzz lives in the kernel's device, shared by every reader. It is read
  // from the kernel at the moment of acquiring (not from what was seen at
  // opening: another copy may have held it at 0 then), and on release only
  // the fuzz is put back, so a range set meanwhile by another program (a
  // calibration) stays.
  void ZeroFuzz() {
    for (unsigned code = 0; code < ABS_CNT; ++code) {
      FSavedFuzz[code] = 0;
      if (!libevdev_has_event_code(FDev, EV_ABS, code)) continue;
      input_absinfo abs{};
      if (ioctl(FFd, EVIOCGABS(code), &abs) < 0 || abs.fuzz == 0) continue;
      FSavedFuzz[code] = abs.fuzz;
      abs.fuzz = 0;
      libevdev_kernel_set_abs_info(FDev, code, &abs);
    }
    PublishFuzz(FNode, FSavedFuzz);
  }

  void RestoreFuzz() {
    if (!FDev) return;
    UnpublishFuzz(FNode);
    for (unsigned code = 0; code < ABS_CNT; ++code) {
      if (FSavedFuzz[code] == 0) continue;
      input_absinfo abs{};
      if (ioctl(FFd, EVIOCGABS(code), &abs) == 0) {
        abs.fuzz = FSavedFuzz[code];
        libevdev_kernel_set_abs_info(FDev, code, &abs);
      }
      FSavedFuzz[code] = 0;
    }
  }

  // Reads every pending event without blocking; false when the device is gone.
  bool Drain() {
    input_event ev;
    unsigned flags = LIBEVDEV_READ_FLAG_NORMAL;
    for (;;) {
      const int rc = libevdev_next_event(FDev, flags, &ev);
      if (rc == LIBEVDEV_READ_STATUS_SUCCESS) {
        FStale = true;
        if (ev.type == EV_SYN && ev.code == SYN_REPORT) PushFrame(ev, false);
        continue;
      }
      if (rc == LIBEVDEV_READ_STATUS_SYNC) {
        // The kernel's buffer overflowed: resynchronise until caught up.
        flags = LIBEVDEV_READ_FLAG_SYNC;
        FStale = true;
        if (ev.type == EV_SYN && ev.code == SYN_REPORT) PushFrame(ev, true);
        continue;
      }
      if (rc == -EAGAIN) {
        if (flags == LIBEVDEV_READ_FLAG_SYNC) {
          flags = LIBEVDEV_READ_FLAG_NORMAL;
          continue;
        }
        return true;
      }
      return false;  // ENODEV and other failures: the device went away
    }
  }

  // Each frame the device reported, with the kernel's stamp and the native
  // state after it, for the details view and the terminal's figures. The
  // ring is fixed: nothing is allocated here.
  void PushFrame(const input_event& ev, bool resync) {
    TFrame& f = FRing.Next();
    f.TimeUs = static_cast<std::int64_t>(ev.input_event_sec) * 1000000 + ev.input_event_usec;
    f.Resync = resync;
    for (int i = 0; i < FNativeCount; ++i)
      f.Values[static_cast<std::size_t>(i)] =
          libevdev_get_event_value(FDev, EV_ABS, FNativeCodes[static_cast<std::size_t>(i)]);
    f.Buttons = {};
    for (int b = 0; b < FButtonCount; ++b)
      if (libevdev_get_event_value(FDev, EV_KEY, static_cast<unsigned>(FButtons[b])))
        f.Buttons[static_cast<std::size_t>(b / 64)] |= std::uint64_t{1} << (b % 64);
    for (int hat = 0; hat < 4; ++hat) f.Pov[static_cast<std::size_t>(hat)] = PovOf(hat);
    FRing.Commit();
  }

 public:
  const TFrameRing& Frames() const override { return FRing; }

  TNativeInfo NativeInfo() override {
    TNativeInfo info;
    info.Name = FNode.Instance.tszProductName;
    if (!FDev) return info;
    info.Vendor = static_cast<std::uint16_t>(libevdev_get_id_vendor(FDev));
    info.Product = static_cast<std::uint16_t>(libevdev_get_id_product(FDev));
    info.Version = static_cast<std::uint16_t>(libevdev_get_id_version(FDev));
    info.Bus = static_cast<std::uint16_t>(libevdev_get_id_bustype(FDev));
    info.Node = FNode.Path;
    const char* phys = libevdev_get_phys(FDev);
    const char* uniq = libevdev_get_uniq(FDev);
    info.Phys = phys ? phys : "";
    info.Uniq = uniq ? uniq : "";
    info.Driver = DriverOf(FNode.Path);
    // Another copy of this program holding the device has set fuzz to 0;
    // the device's own values are the ones it published.
    const std::map<unsigned, int> published =
        FAcquired ? std::map<unsigned, int>{} : PublishedFuzz(FNode, FFd);
    for (int i = 0; i < FNativeCount; ++i) {
      const unsigned code = FNativeCodes[static_cast<std::size_t>(i)];
      TNativeAxis axis;
      axis.Code = code;
      const char* name = libevdev_event_code_get_name(EV_ABS, code);
      axis.Name = name ? name : "ABS_" + std::to_string(code);
      for (int slot = 0; slot < 8; ++slot)
        if (FAxis[static_cast<std::size_t>(slot)] == static_cast<int>(code)) axis.Slot = slot;
      input_absinfo abs{};
      if (ioctl(FFd, EVIOCGABS(code), &abs) < 0) abs = *libevdev_get_abs_info(FDev, code);
      axis.Min = abs.minimum;
      axis.Max = abs.maximum;
      axis.Flat = abs.flat;
      axis.Resolution = abs.resolution;
      axis.Value = abs.value;
      axis.Fuzz = abs.fuzz;
      if (FAcquired) axis.Fuzz = FSavedFuzz[code];
      if (const auto it = published.find(code); it != published.end()) axis.Fuzz = it->second;
      info.Axes.push_back(std::move(axis));
    }
    for (int b = 0; b < FButtonCount; ++b)
      info.Buttons.push_back(static_cast<unsigned>(FButtons[b]));
    for (int hat = 0; hat < 4; ++hat)
      if (FHatPresent[static_cast<std::size_t>(hat)]) info.Hats = hat + 1;
    return info;
  }

  TFfCaps FfCaps() override {
    TFfCaps caps;
    if (!FDev || !libevdev_has_event_type(FDev, EV_FF)) return caps;
    caps.Supported = true;
    for (unsigned code = FF_EFFECT_MIN; code <= FF_WAVEFORM_MAX; ++code)
      if (libevdev_has_event_code(FDev, EV_FF, code))
        if (const char* name = libevdev_event_code_get_name(EV_FF, code))
          caps.Effects.push_back(name);
    int n = 0;
    if (ioctl(FFd, EVIOCGEFFECTS, &n) == 0) caps.Simultaneous = n;
    caps.Gain = libevdev_has_event_code(FDev, EV_FF, FF_GAIN);
    caps.Autocentre = libevdev_has_event_code(FDev, EV_FF, FF_AUTOCENTER);
    return caps;
  }

  int FfPlay(const TFfEffect& e) override {
    if (!FDev || !libevdev_has_event_type(FDev, EV_FF)) return EOPNOTSUPP;
    // Uploading and playing write to the device.
    if ((fcntl(FFd, F_GETFL) & O_ACCMODE) == O_RDONLY) return EACCES;
    ff_effect effect{};
    effect.id = -1;
    effect.replay.length = static_cast<std::uint16_t>(std::clamp(e.LengthMs, 1, 65535));
    effect.direction =
        static_cast<std::uint16_t>((std::clamp(e.DirectionDeg, 0, 359) * 65536) / 360);
    const int strength = std::clamp(e.Strength, 0, 100);
    const auto level = static_cast<std::int16_t>(0x7FFF * strength / 100);
    switch (e.Kind) {
      case EFfKind::Rumble:
        if (!libevdev_has_event_code(FDev, EV_FF, FF_RUMBLE)) return EOPNOTSUPP;
        effect.type = FF_RUMBLE;
        effect.u.rumble.strong_magnitude =
            static_cast<std::uint16_t>(e.Strong ? 0xFFFF * strength / 100 : 0);
        effect.u.rumble.weak_magnitude =
            static_cast<std::uint16_t>(e.Weak ? 0xFFFF * strength / 100 : 0);
        break;
      case EFfKind::Constant:
        if (!libevdev_has_event_code(FDev, EV_FF, FF_CONSTANT)) return EOPNOTSUPP;
        effect.type = FF_CONSTANT;
        effect.u.constant.level = level;
        break;
      case EFfKind::Sine:
        if (!libevdev_has_event_code(FDev, EV_FF, FF_PERIODIC) ||
            !libevdev_has_event_code(FDev, EV_FF, FF_SINE))
          return EOPNOTSUPP;
        effect.type = FF_PERIODIC;
        effect.u.periodic.waveform = FF_SINE;
        effect.u.periodic.period = 100;  // ms: a buzz the hand feels
        effect.u.periodic.magnitude = level;
        break;
    }
    if (ioctl(FFd, EVIOCSFF, &effect) < 0) return errno;
    input_event play{};
    play.type = EV_FF;
    play.code = static_cast<std::uint16_t>(effect.id);
    play.value = 1;
    if (write(FFd, &play, sizeof(play)) != static_cast<ssize_t>(sizeof(play))) {
      const int error = errno;
      ioctl(FFd, EVIOCRMFF, effect.id);
      return error;
    }
    FEffects.Started(effect.id, effect.replay.length);
    return 0;
  }

  void FfStopAll() override {
    FEffects.EraseAll([this](int id) {
      if (FFd < 0) return;
      input_event stop{};
      stop.type = EV_FF;
      stop.code = static_cast<std::uint16_t>(id);
      stop.value = 0;
      (void)!write(FFd, &stop, sizeof(stop));
      ioctl(FFd, EVIOCRMFF, id);
    });
  }

  bool FfService() override {
    return FEffects.EraseEnded([this](int id) {
      if (FFd >= 0) ioctl(FFd, EVIOCRMFF, id);
    });
  }

 private:
  int Sign(unsigned code) const {
    const input_absinfo* abs = libevdev_get_abs_info(FDev, code);
    if (!abs) return 0;
    const long long centre2 = static_cast<long long>(abs->minimum) + abs->maximum;
    const long long v2 = 2ll * abs->value;
    return v2 < centre2 ? -1 : (v2 > centre2 ? 1 : 0);
  }

  // hid-input turns an ordinary hat switch into a -1..1 pair; some hats pass
  // through as one axis with the device's own range (a flight stick's
  // 0..239). That one is mapped linearly onto the circle as Windows does,
  // and a value outside the range is the centre.
  // Hat n is the pair ABS_HAT<n>X/Y; one the device lacks reads centred.
  std::uint32_t PovOf(int hat) const {
    if (!FHatPresent[static_cast<std::size_t>(hat)]) return 0xFFFFFFFFu;
    return HatPov(ABS_HAT0X + 2 * static_cast<unsigned>(hat),
                  ABS_HAT0Y + 2 * static_cast<unsigned>(hat));
  }

  std::uint32_t HatPov(unsigned x, unsigned y) const {
    const input_absinfo* ax = libevdev_get_abs_info(FDev, x);
    const bool pair = libevdev_has_event_code(FDev, EV_ABS, y);
    if (ax && !pair && !(ax->minimum == -1 && ax->maximum == 1)) {
      if (ax->value < ax->minimum || ax->value > ax->maximum) return 0xFFFFFFFFu;
      const long long span = static_cast<long long>(ax->maximum) - ax->minimum + 1;
      return static_cast<std::uint32_t>((static_cast<long long>(ax->value) - ax->minimum) * 36000 /
                                        span);
    }
    return HatToPov(Sign(x), Sign(y));
  }

  void Fill() {
    FStale = false;
    LONG* fields[8] = {&FState.lX,  &FState.lY,  &FState.lZ,           &FState.lRx,
                       &FState.lRy, &FState.lRz, &FState.rglSlider[0], &FState.rglSlider[1]};
    for (int slot = 0; slot < 8; ++slot) {
      if (FAxis[slot] < 0) continue;  // an axis the controller lacks reads 0
      const input_absinfo* abs = libevdev_get_abs_info(FDev, static_cast<unsigned>(FAxis[slot]));
      *fields[slot] = ScaleAxis(abs->value, abs->minimum, abs->maximum);
    }
    for (int hat = 0; hat < 4; ++hat) FState.rgdwPOV[hat] = PovOf(hat);
    for (int b = 0; b < FButtonCount; ++b)
      FState.rgbButtons[b] =
          libevdev_get_event_value(FDev, EV_KEY, static_cast<unsigned>(FButtons[b])) ? 0x80 : 0;
  }

  std::shared_ptr<TEvdevBackend::TImpl> FBackend;
  TNodeInfo FNode;
  std::string FHeldPath;  // the node this device has open, as the backend counts it
  int FFd = -1;
  libevdev* FDev = nullptr;
  DWORD FDataSize = 0;
  bool FExclusive = false;
  bool FAcquired = false;
  std::array<int, 8> FAxis{};
  std::array<int, 128> FButtons{};
  int FButtonCount = 0;
  std::array<int, ABS_CNT> FSavedFuzz{};
  DIJOYSTATE2 FState{};
  bool FStale = true;  // events arrived since the record was last built
  TFrameRing FRing;
  TPlayingEffects FEffects;
  std::array<unsigned, kMaxNativeAxes> FNativeCodes{};
  int FNativeCount = 0;
  std::array<bool, 4> FHatPresent{};
};

}  // namespace

TEvdevBackend::TEvdevBackend(const char* inputDir) : FImpl(std::make_shared<TImpl>(inputDir)) {}
TEvdevBackend::~TEvdevBackend() = default;

bool TEvdevBackend::MayHaveArrivals() { return FImpl->MayHaveArrivals(); }

void TEvdevBackend::Enumerate(std::vector<DIDEVICEINSTANCEA>& out) {
  // The change notifications are left to the devices looking for their own
  // nodes: an enumeration for controllers plugged in must not take them, or
  // a device unplugged and plugged back meanwhile would never look again.
  FImpl->Found = FImpl->Scan();
  for (const TNodeInfo& node : FImpl->Found) out.push_back(node.Instance);
}

HRESULT TEvdevBackend::CreateDevice(const GUID& instance, IDirectInputDevice8A** out) {
  // The devices just enumerated are created without opening every node
  // again; a GUID not among them is looked for afresh.
  const auto find = [&](const std::vector<TNodeInfo>& nodes) {
    return std::find_if(nodes.begin(), nodes.end(),
                        [&](const TNodeInfo& n) { return n.Instance.guidInstance == instance; });
  };
  auto it = find(FImpl->Found);
  if (it == FImpl->Found.end()) {
    FImpl->Found = FImpl->Scan();
    it = find(FImpl->Found);
    if (it == FImpl->Found.end()) return DIERR_DEVICENOTREG;
  }
  *out = new TEvdevDevice(FImpl, *it);
  return DI_OK;
}

}  // namespace dinput
