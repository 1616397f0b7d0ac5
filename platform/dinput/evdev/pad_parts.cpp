/*
 * Finds what belongs to a pad besides its own event node: motion and touchpad nodes, batteries,
 * lights and wheel settings. Sysfs leads from the event node to its input device and on to the
 * parent device, and other event nodes with that same parent are its parts. A part can then be
 * opened as a stream that asks the kernel for its present state. The class at the end ties this to
 * one node and remembers which folders it changed, so that lights and wheel settings can be put
 * back or kept even when the node no longer leads to them.
 */
#include "platform/dinput/evdev/pad_parts.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <utility>

#include "platform/dinput/evdev/led_settings.h"
#include "platform/dinput/evdev/wheel_settings.h"
#include "platform/dinput/kernel_node.h"
#include "platform/dinput/udev_rules.h"
#include "platform/udev_db.h"

namespace dinput {

namespace {

// Paths are compared as text further down, so links must be resolved first. A path that does not
// exist gives "".
std::string Real(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Sorted, because readdir promises no order. A folder that cannot be opened counts as empty, so a
// device without batteries needs no special case.
std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (const dirent* e = readdir(d))
    if (e->d_name[0] != '.') out.emplace_back(e->d_name);
  closedir(d);
  std::sort(out.begin(), out.end());
  return out;
}

bool IsEventName(const std::string& name) {
  return name.size() > 5 && name.rfind("event", 0) == 0 &&
         name.find_first_not_of("0123456789", 5) == std::string::npos;
}

// "/dev/input/event12" gives "event12", while "/dev/input/js0" gives "", which callers take as no
// node.
std::string EventOf(const std::string& node) {
  const std::size_t slash = node.rfind('/');
  const std::string name = node.substr(slash == std::string::npos ? 0 : slash + 1);
  return IsEventName(name) ? name : std::string();
}

bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

EPartRole RoleOf(const std::string& input) {
  std::bitset<INPUT_PROP_CNT> props;
  std::bitset<ABS_CNT> abs;
  evdev::ParseSysfsBitmap(SysfsLine(input + "/properties"), props);
  evdev::ParseSysfsBitmap(SysfsLine(input + "/capabilities/abs"), abs);
  // The order decides: a node with the accelerometer property is Motion even if it has touch axes
  // too. A buttonpad counts as a touchpad without the multitouch axis.
  if (props[INPUT_PROP_ACCELEROMETER]) return EPartRole::Motion;
  if (abs[ABS_MT_POSITION_X] || props[INPUT_PROP_BUTTONPAD]) return EPartRole::Touchpad;
  return EPartRole::Other;
}

std::vector<TBattery> ReadBatteries(const std::string& device) {
  std::vector<TBattery> out;
  for (const std::string& name : Entries(device + "/power_supply")) {
    const std::string dir = device + "/power_supply/" + name;
    // The power_supply class also lists chargers and mains supplies, which are not batteries.
    if (SysfsLine(dir + "/type") != "Battery") continue;
    TBattery b;
    b.Name = name;
    // Taken only as one to three digits. Otherwise the capacity keeps the value TBattery starts
    // with, while the level and status texts are still read.
    if (const std::string c = SysfsLine(dir + "/capacity"); AllDigits(c) && c.size() <= 3)
      b.Capacity = std::atoi(c.c_str());
    b.Level = SysfsLine(dir + "/capacity_level");
    b.Status = SysfsLine(dir + "/status");
    out.push_back(std::move(b));
  }
  return out;
}

// A part's own event node: what it holds now is asked of the kernel. Its
// stamps are on CLOCK_MONOTONIC, the frames' clock.
class TNodeStream final : public TFdPartStream {
 public:
  explicit TNodeStream(int fd) : TFdPartStream(fd) {
    int clock = CLOCK_MONOTONIC;
    // The clock is set for this descriptor alone, so other readers of the node keep theirs. It is
    // done at construction, before this stream's events are read.
    ioctl(fd, EVIOCSCLOCKID, &clock);
  }
  bool Axis(unsigned code, input_absinfo& out) override {
    return ioctl(FFd, EVIOCGABS(code), &out) == 0;
  }
  bool SlotValues(unsigned code, std::int32_t* values, int count) override {
    // The kernel wants the axis code in the first element and writes one value per slot after it:
    // for 10 slots the request is 11 integers, 44 bytes. Elements beyond the device's slots stay
    // 0, and `values` is not touched when the call fails.
    std::vector<std::int32_t> request(static_cast<std::size_t>(count) + 1);
    request[0] = static_cast<std::int32_t>(code);
    if (ioctl(FFd, EVIOCGMTSLOTS(request.size() * sizeof(std::int32_t)), request.data()) != 0)
      return false;
    std::copy(request.begin() + 1, request.end(), values);
    return true;
  }
  bool KeyDown(unsigned code) override {
    // One bit per key, 96 bytes for codes up to KEY_MAX. Code 304 is byte 38, bit 0. The range
    // test comes first so that a larger code never indexes past the array, and success is >= 0
    // because this ioctl returns the number of bytes copied.
    unsigned char keys[KEY_MAX / 8 + 1] = {};
    return code <= KEY_MAX && ioctl(FFd, EVIOCGKEY(sizeof keys), keys) >= 0 &&
           (keys[code / 8] >> (code % 8)) & 1;
  }
};

}  // namespace

namespace {

// The device the pad's node hangs from and the part nodes that hang from it
// too; the lights and batteries are asked only by those who want them.
TNodeParts NodesOf(const std::string& node, const std::string& sys) {
  TNodeParts out;
  const std::string event = EventOf(node);
  if (event.empty()) return out;
  const std::string classDir = sys + "/class/input/";
  // Two steps up: the input device behind the node, then the device it hangs from. If either does
  // not resolve, the result is empty, and an empty Device tells PartsOfNode to stop there.
  const std::string input = Real(classDir + event + "/device");
  const std::string device = input.empty() ? std::string() : Real(input + "/device");
  if (device.empty()) return out;
  out.Device = device;
  const std::string phys = SysfsLine(input + "/phys"), uniq = SysfsLine(input + "/uniq");
  for (const std::string& name : Entries(classDir)) {
    if (!IsEventName(name) || name == event) continue;
    const std::string other = Real(classDir + name + "/device");
    // Both sides are resolved paths, so equal text means the same device. The empty test skips a
    // node that went away while the folder was being listed.
    if (other.empty() || Real(other + "/device") != device) continue;
    // The same parent device; a port path or serial both sides have must agree too
    // (a driver gives its extra nodes the serial, not always the port path).
    const std::string otherPhys = SysfsLine(other + "/phys"),
                      otherUniq = SysfsLine(other + "/uniq");
    if (!phys.empty() && !otherPhys.empty() && phys != otherPhys) continue;
    if (!uniq.empty() && !otherUniq.empty() && uniq != otherUniq) continue;
    out.Nodes.push_back({"/dev/input/" + name, SysfsLine(other + "/name"), RoleOf(other)});
  }
  return out;
}

}  // namespace

TNodeParts PartsOfNode(const std::string& node, const std::string& sys) {
  // Lights are looked up through LedFolderOf, since they may hang from the USB device above this
  // one. Batteries are read from the device itself.
  TNodeParts out = NodesOf(node, sys);
  if (out.Device.empty()) return out;
  out.Lights = evdev::ReadLeds(evdev::LedFolderOf(out.Device));
  out.Batteries = ReadBatteries(out.Device);
  return out;
}

bool IsMotionNode(const std::string& node, const std::string& sys) {
  const std::string event = EventOf(node);
  return !event.empty() && RoleOf(sys + "/class/input/" + event + "/device") == EPartRole::Motion;
}

std::string MotionAccessRule(std::uint16_t vendor, std::uint16_t product) {
  char rule[300];
  // The first line is a udev comment that says where the rule goes. The ids are four lower-case
  // hex digits, as sysfs prints them, because udev compares text: 0x54c must be written "054c" to
  // match.
  std::snprintf(rule, sizeof rule,
                "# /etc/udev/rules.d/70-pad-motion.rules\n"
                "SUBSYSTEM==\"input\", KERNEL==\"event*\", ENV{ID_INPUT_ACCELEROMETER}==\"1\", "
                "ATTRS{id/vendor}==\"%04x\", ATTRS{id/product}==\"%04x\", TAG+=\"uaccess\"",
                vendor, product);
  return rule;
}

std::string LightsRuleOf(const std::string& device) { return evdev::LedsRule(device); }

std::unique_ptr<IPartStream> OpenPartNode(const std::string& node, TResult& result) {
  const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // errno is taken straight after open, before another call can change it. On success the result
  // is made from 0 and the stream is given the descriptor.
  result = ResultOf(fd < 0 ? errno : 0);
  return fd < 0 ? nullptr : std::make_unique<TNodeStream>(fd);
}

namespace evdev {

TKernelParts::TKernelParts(std::string node) : FNode(std::move(node)) {}

TKernelParts::~TKernelParts() = default;

bool TKernelParts::HasLights() { return !LedFolder(FNode).empty(); }
bool TKernelParts::HasWheelSettings() { return !WheelFolder(FNode).empty(); }

// Looked up on each call, so nodes that came or went since the last one are seen.
std::vector<TPartNode> TKernelParts::PartNodes() { return NodesOf(FNode, "/sys").Nodes; }

std::vector<TBattery> TKernelParts::Batteries() {
  // A node name that is not an event's leaves a path that does not resolve, which ends as an empty
  // list.
  const std::string input = Real("/sys/class/input/" + EventOf(FNode) + "/device");
  return input.empty() ? std::vector<TBattery>{} : ReadBatteries(Real(input + "/device"));
}

std::unique_ptr<IPartStream> TKernelParts::OpenPart(EPartRole role, TResult& result) {
  // The first node of that role is the one opened, and if opening it fails, its error is the
  // answer and no other is tried. The order is that of the names as text, so "event10" comes
  // before "event9". ENOENT means that the pad has no such part.
  for (const TPartNode& part : PartNodes())
    if (part.Role == role) return OpenPartNode(part.Node, result);
  result = SystemRefused(ENOENT);
  return nullptr;
}

std::string TKernelParts::PartAccessRule(EPartRole role) {
  if (role != EPartRole::Motion) return {};
  const std::string input = Real("/sys/class/input/" + EventOf(FNode) + "/device");
  const auto id = [&](const char* name) {
    // Sysfs writes the ids in hex without a prefix, so base 16 is given: "054c" becomes 0x054c.
    // The lambda runs only once the input device is known to exist.
    return static_cast<std::uint16_t>(
        std::strtoul(SysfsLine(input + "/id/" + name).c_str(), nullptr, 16));
  };
  return input.empty() ? std::string() : MotionAccessRule(id("vendor"), id("product"));
}

std::vector<TLight> TKernelParts::Lights() { return ReadLeds(LedFolder(FNode)); }

TResult TKernelParts::SetLight(const std::string& name, int brightness,
                               const std::vector<int>& intensities) {
  const std::string folder = LedFolder(FNode);
  if (folder.empty()) return Refused(ENODEV, "the pad has no lights in the kernel's LED class");
  FLightsFolder = folder;  // a change half made is put back too
  return SetLed(folder, name, brightness, intensities);
}

bool TKernelParts::PutBackLights() {
  // The folder is cleared as it is handed over, so a second call finds nothing to do and returns
  // true. The remembered folder is used because after an unplug the node no longer leads to one.
  return FLightsFolder.empty() || RestoreLeds(std::exchange(FLightsFolder, std::string()));
}

void TKernelParts::KeepLights() {
  // Clears the folder as well, so a later PutBackLights does not undo what the user chose to keep.
  if (!FLightsFolder.empty()) KeepLeds(std::exchange(FLightsFolder, std::string()));
}

std::string TKernelParts::LightsRule() { return LedsRule(LedFolder(FNode)); }
bool TKernelParts::LightsPresent() { return !LedFolder(FNode).empty(); }

std::vector<TWheelSetting> TKernelParts::WheelSettings() { return ReadWheelSettings(FNode); }

TResult TKernelParts::SetWheelSetting(const std::string& name, int value) {
  // Remembered before the change, so one that fails halfway can still be put back. An empty lookup
  // does not overwrite a folder remembered earlier.
  if (const std::string folder = WheelFolder(FNode); !folder.empty()) FWheelFolder = folder;
  // The qualifier is needed: inside the class the plain name finds this method and hides the free
  // function. The same holds for the other wheel calls written this way.
  return evdev::SetWheelSetting(FNode, name, value);
}

bool TKernelParts::PutBackWheelSettings() {
  // Works as for the lights: nothing remembered counts as put back, and the folder is given up
  // whatever the answer is.
  return FWheelFolder.empty() || RestoreWheelSettings(std::exchange(FWheelFolder, std::string()));
}

void TKernelParts::KeepWheelSettings() {
  if (!FWheelFolder.empty()) evdev::KeepWheelSettings(std::exchange(FWheelFolder, std::string()));
}

std::string TKernelParts::WheelSettingsRule() { return evdev::WheelSettingsRule(FNode); }
bool TKernelParts::WheelPresent() { return !WheelFolder(FNode).empty(); }

}  // namespace evdev
}  // namespace dinput
