#include "platform/dinput/evdev/nodes.h"

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dinput/backend.h"
#include "platform/dinput/kernel_node.h"
#include "platform/dinput/udev_rules.h"
#include "platform/safe_file.h"
#include "platform/udev_db.h"

namespace dinput::evdev {
namespace {

std::uint64_t Fnv1a(const std::string& s, std::uint64_t seed) {
  std::uint64_t h = seed;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

// The USB product string of the device behind an event node, found by
// walking up sysfs to the USB device (the one with idVendor and product).
std::string UsbProductName(const std::string& node) {
  const std::string base = node.substr(node.rfind('/') + 1);
  char resolved[PATH_MAX];
  if (!realpath(("/sys/class/input/" + base + "/device").c_str(), resolved)) return {};
  std::string dir = resolved;
  for (int depth = 0; depth < 8 && dir.size() > 5; ++depth) {
    if (access((dir + "/idVendor").c_str(), F_OK) == 0) return SysfsLine(dir + "/product");
    dir = dir.substr(0, dir.rfind('/'));
  }
  return {};
}

int NodeNumber(const std::string& name) { return std::atoi(name.c_str() + 5); }

// The instance GUID: a hash of the identity, the same for the same device
// in the same port.
void SetInstanceGuid(TNodeInfo& node) {
  const std::uint64_t a = Fnv1a(node.Key, 0xcbf29ce484222325ull);
  const std::uint64_t b = Fnv1a(node.Key, 0x84222325cbf29ce4ull);
  GUID& g = node.Instance.guidInstance;
  g.Data1 = static_cast<std::uint32_t>(a);
  g.Data2 = static_cast<std::uint16_t>(a >> 32);
  g.Data3 = static_cast<std::uint16_t>(a >> 48);
  std::memcpy(g.Data4, &b, 8);
}

}  // namespace

TCapabilities CapabilitiesOf(libevdev* dev) {
  TCapabilities caps;
  for (unsigned code = 0; code < KEY_CNT; ++code)
    caps.Keys[code] = libevdev_has_event_code(dev, EV_KEY, code);
  for (unsigned code = 0; code < ABS_CNT; ++code)
    caps.Abs[code] = libevdev_has_event_code(dev, EV_ABS, code);
  for (unsigned prop = 0; prop < INPUT_PROP_CNT; ++prop)
    caps.Props[prop] = libevdev_has_property(dev, prop);
  return caps;
}

int TNodes::Open(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && (errno == EACCES || errno == EROFS))
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && (errno == EACCES || errno == EPERM) && FReported.insert(path).second) {
    const int error = errno;
    Notice("cannot open " + path + " (" + std::strerror(error) +
           "); to read this controller, give your user access to it, as a seat ACL does: a "
           "udev rule with TAG+=\"uaccess\" for its vendor and product (the 'input' group "
           "would open every keyboard to you too).");
    errno = error;
  }
  return fd;
}

void TNodes::Release(const std::string& path, int fd) {
  const auto [first, last] = FHeld.equal_range(path);
  for (auto it = first; it != last; ++it)
    if (it->second == fd) {
      FHeld.erase(it);
      return;
    }
}

bool TNodes::Held(const std::string& path) const {
  struct stat node {};
  if (stat(path.c_str(), &node) != 0) return false;
  const auto [first, last] = FHeld.equal_range(path);
  for (auto it = first; it != last; ++it) {
    struct stat held {};
    if (fstat(it->second, &held) == 0 && held.st_ino == node.st_ino && held.st_dev == node.st_dev)
      return true;
  }
  return false;
}

bool IdentifyNode(const std::string& path, libevdev* dev, TNodeInfo& out) {
  if (!IsGameController(CapabilitiesOf(dev))) return false;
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

// The kernel's input device behind an event node ("input17"): its number is
// never given to another device until the next boot, so what it is stays
// what it was.
std::string InputDeviceOf(const std::string& name) {
  char target[PATH_MAX];
  const ssize_t n =
      readlink(("/sys/class/input/" + name + "/device").c_str(), target, sizeof(target) - 1);
  if (n <= 0) return {};
  const std::string link(target, static_cast<std::size_t>(n));
  return link.substr(link.rfind('/') + 1);
}

}  // namespace dinput::evdev

namespace dinput {

std::vector<std::string> EventNodeNames(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.rfind("event", 0) == 0 && name.size() > 5 && name.size() < 16 &&
          name.find_first_not_of("0123456789", 5) == std::string::npos)
        names.push_back(name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) {
    return evdev::NodeNumber(x) < evdev::NodeNumber(y);
  });
  return names;
}

std::string KeyboardOrMouseWithIds(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product,
                                   const std::string& sysDir, const std::string& own) {
  // The HID device a node belongs to ("" where sysfs does not say).
  const auto parentOf = [&](const std::string& name) {
    char resolved[PATH_MAX];
    return realpath((sysDir + "/" + name + "/device/device").c_str(), resolved)
               ? std::string(resolved)
               : std::string();
  };
  const std::string ownName = own.substr(own.rfind('/') + 1);
  const std::string ownParent = own.empty() ? "" : parentOf(ownName);
  for (const std::string& name : EventNodeNames(sysDir)) {
    if (name == ownName) continue;  // the controller itself (a share key is its own)
    const std::string device = sysDir + "/" + name + "/device/";
    const auto number = [&](const char* file) {
      std::string text;
      return ReadFileBounded(device + file, 16, text) == 0 ? std::strtol(text.c_str(), nullptr, 16)
                                                           : -1L;
    };
    if (number("id/bustype") != bus || number("id/vendor") != vendor ||
        number("id/product") != product)
      continue;
    std::string keys;
    evdev::TCapabilities caps;
    if (ReadFileBounded(device + "capabilities/key", 4096, keys) != 0 ||
        !evdev::ParseSysfsBitmap(keys, caps.Keys))
      continue;
    // A keyboard counts even as a part of the controller's own HID device
    // (a keyboard collection beside the joystick's): its raw node is the
    // controller's.
    if (evdev::HasKeyboardKeys(caps)) return "/dev/input/" + name + " (a keyboard)";
    bool mouse = false;
    for (unsigned k = BTN_MOUSE; k < BTN_JOYSTICK && !mouse; ++k) mouse = caps.Keys.test(k);
    // A pointer of the controller's own (a pad's touchpad) is its part.
    if (mouse && (ownParent.empty() || parentOf(name) != ownParent))
      return "/dev/input/" + name + " (a mouse)";
  }
  return {};
}

}  // namespace dinput

namespace dinput::evdev {

std::vector<TNodeInfo> TNodes::Scan() {
  const std::vector<std::string> names = EventNodeNames(FDir);
  // What a node was found to be is kept while the same input device is
  // behind it: a rescan opens only the nodes that are new (many devices
  // looking for their nodes after a plug-in must not each open them all).
  const bool system = FDir == "/dev/input";
  std::map<std::string, TKnownNode> known;
  std::vector<TNodeInfo> found;
  for (const auto& name : names) {
    const std::string path = FDir + "/" + name;
    const std::string input = system ? InputDeviceOf(name) : std::string();
    std::optional<TNodeInfo> info;
    if (const auto it = FKnown.find(name);
        !input.empty() && it != FKnown.end() && it->second.Input == input) {
      info = it->second.Info;
      known.insert(*it);
    } else {
      TCapabilities caps;
      // What sysfs says of a node decides before it is opened: keyboards
      // and mice are never opened, nor named when they may not be.
      if (system && SysfsCapabilities(name, caps) && !IsGameController(caps)) {
        if (!input.empty()) known[name] = {input, std::nullopt};
        continue;
      }
      const int fd = Open(path);
      if (fd < 0) continue;  // perhaps readable later: not kept
      libevdev* dev = nullptr;
      TNodeInfo identified;
      if (libevdev_new_from_fd(fd, &dev) == 0) {
        if (IdentifyNode(path, dev, identified)) info = identified;
        if (!input.empty()) known[name] = {input, info};
      }
      if (dev) libevdev_free(dev);
      close(fd);
    }
    if (!info) continue;
    // Twins without a port path or serial are told apart by their order.
    int twins = 0;
    for (const TNodeInfo& other : found)
      if (other.Identity == info->Identity) ++twins;
    if (twins) {
      info->Key += "#" + std::to_string(twins);
      SetInstanceGuid(*info);
    }
    found.push_back(*info);
  }
  FKnown = std::move(known);
  return found;
}

std::string DriverOf(const std::string& node) {
  const std::string base = node.substr(node.rfind('/') + 1);
  char resolved[PATH_MAX];
  const std::string link = "/sys/class/input/" + base + "/device/device/driver";
  if (!realpath(link.c_str(), resolved)) return {};
  const std::string path = resolved;
  return path.substr(path.rfind('/') + 1);
}

}  // namespace dinput::evdev
