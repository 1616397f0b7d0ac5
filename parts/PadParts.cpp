/*
 * Finds the other parts of a pad's device by following sysfs links, and words them for display.
 * FindPadParts resolves the pad's node to its parent device, keeps the event nodes that share that
 * parent, gives each a role from its bitmaps, and adds LEDs and batteries. The text functions work
 * from the resulting structure and read nothing themselves. No state is cached, so every lookup
 * shows sysfs as it is at that moment.
 */
#include "parts/PadParts.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/text.h"

namespace parts {

namespace {

// Bit numbers, not masks: the first two index a node's properties bitmap, the third its
// absolute-axis bitmap.
constexpr unsigned kPropButtonpad = 0x02, kPropAccelerometer = 0x06;
constexpr unsigned kAbsMtPositionX = 0x35;

// A small sysfs attribute's first line; "" when it cannot be read.
std::string ReadAttribute(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in) return {};
  std::getline(in, line);
  if (line.size() > 4096) line.resize(4096);
  return line;
}

// Resolving the links lets two routes to one device compare equal as strings. A path that does not
// resolve gives "", which callers take as no device.
std::string Real(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// A bit of a sysfs bitmap: words of an unsigned long in hex, the most
// significant first ("40", "3 0 0 0").
bool BitSet(const std::string& bitmap, unsigned bit) {
  std::istringstream words(bitmap);
  std::vector<std::string> list;
  for (std::string w; words >> w;) list.push_back(w);
  // With 64-bit words, bit 6 of "40" is in word 0, and 0x40 shifted right by 6 leaves 1. Bit 192
  // of "3 0 0 0" is in word 3, the first one listed.
  const unsigned word = bit / (8 * sizeof(unsigned long));
  // The kernel leaves out leading zero words, so a word beyond the list counts as clear. An empty
  // bitmap has no bit set.
  if (word >= list.size()) return false;
  const unsigned long value = std::strtoul(list[list.size() - 1 - word].c_str(), nullptr, 16);
  return (value >> (bit % (8 * sizeof(unsigned long)))) & 1ul;
}

std::vector<std::string> Entries(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (const dirent* e = readdir(d))
    if (e->d_name[0] != '.') out.emplace_back(e->d_name);
  closedir(d);
  // readdir promises no order, so sorting keeps results repeatable. The order is by text: event10
  // comes before event2.
  std::sort(out.begin(), out.end());
  return out;
}

// Accepts "event7" but not "event" or "event7a"; at least one digit must follow the prefix.
bool IsEventName(const std::string& name) {
  return name.size() > 5 && name.rfind("event", 0) == 0 &&
         name.find_first_not_of("0123456789", 5) == std::string::npos;
}

// Takes the last path component, so "event5" works as well as "/dev/input/event5". Other names
// give "", and callers stop before building a sysfs path from them.
std::string EventOf(const std::string& node) {
  const std::size_t slash = node.rfind('/');
  const std::string name = node.substr(slash == std::string::npos ? 0 : slash + 1);
  return IsEventName(name) ? name : std::string();
}

bool AllDigits(const std::string& s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
}

ESiblingRole RoleOf(const std::string& input) {
  const std::string props = ReadAttribute(input + "/properties");
  // The accelerometer bit is tested first and decides alone, whatever axes the node also has.
  if (BitSet(props, kPropAccelerometer)) return ESiblingRole::Motion;
  if (BitSet(ReadAttribute(input + "/capabilities/abs"), kAbsMtPositionX) ||
      BitSet(props, kPropButtonpad))
    return ESiblingRole::Touchpad;
  return ESiblingRole::Other;
}

void ReadBatteries(const std::string& device, TPadParts& out) {
  for (const std::string& name : Entries(device + "/power_supply")) {
    const std::string dir = device + "/power_supply/" + name;
    // Skips supplies of another type, and those whose type cannot be read.
    if (ReadAttribute(dir + "/type") != "Battery") continue;
    TBattery b;
    b.Name = name;
    // At most three digits keeps atoi in range. An empty or signed text leaves Capacity unset, and
    // BatteryText then falls back on Level.
    if (const std::string c = ReadAttribute(dir + "/capacity"); AllDigits(c) && c.size() <= 3)
      b.Capacity = std::atoi(c.c_str());
    b.Level = ReadAttribute(dir + "/capacity_level");
    b.Status = ReadAttribute(dir + "/status");
    out.Batteries.push_back(std::move(b));
  }
}

}  // namespace

// Returns the first match in list order, or null. The pointer refers into this object's Siblings,
// so the TPadParts must outlive its use and the list must not change meanwhile.
const TSibling* TPadParts::Find(ESiblingRole role) const {
  for (const TSibling& s : Siblings)
    if (s.Role == role) return &s;
  return nullptr;
}

// Returns an empty structure when the node is not an event node or its parent cannot be resolved,
// so callers need no separate error path.
TPadParts FindPadParts(const std::string& node, const std::string& sys) {
  TPadParts out;
  const std::string event = EventOf(node);
  if (event.empty()) return out;
  const std::string classDir = sys + "/class/input/";
  // Two links up: the event's "device" leads to its input folder, and that folder's "device" to
  // the hardware the sibling nodes share.
  const std::string input = Real(classDir + event + "/device");
  // Without the check, an unresolved input would turn the path into "/device" at the file system's
  // root.
  const std::string device = input.empty() ? std::string() : Real(input + "/device");
  if (device.empty()) return out;
  out.Device = device;
  const std::string phys = ReadAttribute(input + "/phys"), uniq = ReadAttribute(input + "/uniq");
  for (const std::string& name : Entries(classDir)) {
    if (!IsEventName(name) || name == event) continue;
    const std::string other = Real(classDir + name + "/device");
    if (other.empty() || Real(other + "/device") != device) continue;
    // The same parent device; a port path or serial both sides have must agree too
    // (a driver gives its extra nodes the serial, not always the port path).
    const std::string otherPhys = ReadAttribute(other + "/phys"),
                      otherUniq = ReadAttribute(other + "/uniq");
    // A value missing on either side does not rule a node out; only two different ones do.
    if (!phys.empty() && !otherPhys.empty() && phys != otherPhys) continue;
    if (!uniq.empty() && !otherUniq.empty() && uniq != otherUniq) continue;
    out.Siblings.push_back({"/dev/input/" + name, ReadAttribute(other + "/name"), RoleOf(other)});
  }
  out.Leds = dinput::evdev::ReadLeds(device);
  ReadBatteries(device, out);
  return out;
}

bool IsMotionNode(const std::string& node, const std::string& sys) {
  const std::string event = EventOf(node);
  return !event.empty() &&
         RoleOf(sys + "/class/input/" + event + "/device") == ESiblingRole::Motion;
}

// The ids are padded to four lower-case hex digits, as sysfs shows them: 0x54c becomes "054c". The
// text has no final newline; RunMotion adds it.
std::string MotionAccessRule(std::uint16_t vendor, std::uint16_t product) {
  char rule[300];
  std::snprintf(rule, sizeof rule,
                "# /etc/udev/rules.d/70-pad-motion.rules\n"
                "SUBSYSTEM==\"input\", KERNEL==\"event*\", ENV{ID_INPUT_ACCELEROMETER}==\"1\", "
                "ATTRS{id/vendor}==\"%04x\", ATTRS{id/product}==\"%04x\", TAG+=\"uaccess\"",
                vendor, product);
  return rule;
}

const char* RoleName(ESiblingRole role) {
  switch (role) {
    case ESiblingRole::Motion: return "motion sensors";
    case ESiblingRole::Touchpad: return "touchpad";
    case ESiblingRole::Other: break;
  }
  return "other";
}

// Siblings of role Other are left out here, though PartLines lists them. A separator is added only
// once there is text, so a pad with just a battery does not start with a dot.
std::string PartsSummary(const TPadParts& parts) {
  std::string text;
  for (const TSibling& s : parts.Siblings)
    if (s.Role != ESiblingRole::Other)
      text += (text.empty() ? "" : ", ") + std::string(RoleName(s.Role));
  for (const TBattery& b : parts.Batteries)
    text += (text.empty() ? "" : " \u00b7 ") + ("battery " + BatteryText(b));
  return text;
}

std::string BatteryText(const TBattery& battery) {
  // A percentage is preferred, then the driver's level word, then a fixed text. Capacity 62 with
  // status "Discharging" gives "62%, discharging".
  std::string text = battery.Capacity         ? std::to_string(*battery.Capacity) + "%"
                     : !battery.Level.empty() ? battery.Level
                                              : std::string("level unknown");
  std::string status = battery.Status;
  // Lower-casing comes before the comparison below, so the kernel's "Unknown" is dropped too. The
  // cast matters because tolower is undefined for negative char values.
  for (char& c : status) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!status.empty() && status != "unknown") text += ", " + status;
  return text;
}

std::string LedText(const TLed& led) {
  std::string text =
      led.Name + " " + std::to_string(led.Brightness) + "/" + std::to_string(led.MaxBrightness);
  if (!led.Colours.empty()) {
    text += " (";
    // Intensities is read by the index of Colours, so it must hold at least as many entries.
    for (std::size_t i = 0; i < led.Colours.size(); ++i)
      text += (i ? ", " : "") + led.Colours[i] + " " + std::to_string(led.Intensities[i]);
    text += ")";
  }
  return text;
}

std::vector<std::string> PartLines(const TPadParts& parts) {
  std::vector<std::string> lines;
  for (const TSibling& s : parts.Siblings)
    lines.push_back(std::string("part: ") + RoleName(s.Role) + " " + s.Node + " \"" +
                    Printable(s.Name) + "\"");
  for (const TBattery& b : parts.Batteries)
    lines.push_back("battery: " + Printable(b.Name) + " " + Printable(BatteryText(b)));
  for (const TLed& l : parts.Leds)
    lines.push_back("led: " + Printable(LedText(l)) +
                    (l.Writable ? "" : " (only root may set it)"));
  return lines;
}

}  // namespace parts
