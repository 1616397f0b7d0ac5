#include "platform/dinput/evdev/wheel_settings.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/dinput/evdev/settings_journal.h"

namespace dinput::evdev {

namespace {

// ReadEntry refuses an entry with another first line, so changing this text leaves entries already
// on disk unread and their values not put back.
constexpr const char* kMagic = "tamric-axiscope wheel 1";
constexpr std::size_t kMaxEntryBytes = 1024;

struct TKnown {
  const char* Name;
  int Min, Max;
  const char* Unit;
};
// lg4ff's files (autocenter only in its newer, out-of-tree form).
constexpr TKnown kKnown[] = {
    {"range", 40, 2700, "degrees"}, {"combine_pedals", 0, 1, ""}, {"autocenter", 0, 100, "%"}};

// lg4ff's ranges by model: each wheel turns at least 40 degrees and at most
// its own lock (a driver passes over a value outside it).
int MostRangeOf(std::uint16_t product) {
  switch (product) {
    case 0xc29a:  // Driving Force GT
    case 0xc298:  // Driving Force Pro
    case 0xc299:  // G25
    case 0xc29b:  // G27
    case 0xc24f:  // G29
      return 900;
    case 0xc294:  // Driving Force, Formula EX
    case 0xc295:  // MOMO
    case 0xca03:  // MOMO 2
    case 0xc29c:  // Speed Force Wireless
      return 270;
    case 0xc291:  // WingMan Formula Force
    case 0xc293:  // WingMan Formula Force GP
    case 0xc20e:  // WingMan Formula GP
      return 180;
    default: return 0;
  }
}

// The HID device's product, from its folder's name ("0003:046D:C29A.0001").
std::uint16_t ProductOfFolder(const std::string& folder) {
  const std::string name = folder.substr(folder.rfind('/') + 1);
  const std::size_t colon = name.rfind(':');
  return colon == std::string::npos
             ? 0
             : static_cast<std::uint16_t>(std::strtoul(name.c_str() + colon + 1, nullptr, 16));
}

// The limits of a setting on this wheel: its own where the model is known.
TKnown LimitsOn(const TKnown& k, const std::string& folder) {
  TKnown limits = k;
  if (std::strcmp(k.Name, "range") == 0)
    if (const int most = MostRangeOf(ProductOfFolder(folder))) limits.Max = most;
  return limits;
}

const TKnown* Known(const std::string& name) {
  for (const TKnown& k : kKnown)
    if (name == k.Name) return &k;
  return nullptr;
}

// A missing file, an empty one and a first line over 8 characters all give "", which AllDigits
// then refuses.
std::string ReadSmall(const std::string& path) {
  std::ifstream in(path);
  std::string value;
  std::getline(in, value);
  return value.size() <= 8 ? value : std::string();
}

// At most six digits and no sign, so a value that passes fits an int.
bool AllDigits(const std::string& s) {
  if (s.empty() || s.size() > 6) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// The values to put back, a line each: "set NAME VALUE", only the known
// files and only numbers: never a path or a word from the file.
bool ReadSetLines(const std::string& values,
                  std::vector<std::pair<std::string, std::string>>& out) {
  std::istringstream in(values);
  std::string word, name, value;
  while (in >> word >> name >> value) {
    if (word != "set" || !Known(name) || !AllDigits(value)) return false;
    out.emplace_back(name, value);
  }
  in >> std::ws;
  return in.eof();
}

TSharedJournal JournalOf(const std::string& folder) {
  return TSharedJournal(JournalPath(folder, "wheel"), kMagic, kMaxEntryBytes,
                        [](const std::string& device, const std::string& values) {
                          std::vector<std::pair<std::string, std::string>> set;
                          return device.rfind("/sys/devices/", 0) == 0 &&
                                 device.find("/../") == std::string::npos &&
                                 ReadSetLines(values, set);
                        });
}

bool WriteValue(const std::string& folder, const std::string& name, const std::string& value) {
  std::ofstream out(folder + "/" + name);
  out << value;
  // The stream buffers the text, so the driver sees it only at the flush; tested earlier, the
  // stream would not show a refusal.
  out.flush();
  return static_cast<bool>(out);
}

void PutBack(const TSharedEntry& entry) {
  std::vector<std::pair<std::string, std::string>> set;
  if (!ReadSetLines(entry.Values, set)) return;
  for (const auto& [name, value] : set) WriteValue(entry.Device, name, value);
}

}  // namespace

// For /dev/input/event7 it resolves /sys/class/input/event7/device/device: the first "device" is
// the input device, the second its HID parent. The real path matters, as its last part names the
// journal entry and ReadEntry checks how it begins.
std::string WheelFolder(const std::string& node) {
  const std::size_t slash = node.rfind('/');
  const std::string event = node.substr(slash == std::string::npos ? 0 : slash + 1);
  // The name becomes part of a sysfs path, so only digits may follow "event".
  if (event.rfind("event", 0) != 0 || event.find_first_not_of("0123456789", 5) != std::string::npos)
    return {};
  char real[PATH_MAX];
  if (!realpath(("/sys/class/input/" + event + "/device/device").c_str(), real)) return {};
  const std::string folder = real;
  char driver[PATH_MAX];
  const ssize_t n = readlink((folder + "/driver").c_str(), driver, sizeof(driver) - 1);
  if (n <= 0) return {};
  // readlink writes no terminator; the size passed to it left one byte free for this.
  driver[n] = '\0';
  const char* base = std::strrchr(driver, '/');
  if (std::strcmp(base ? base + 1 : driver, "logitech") != 0) return {};
  return folder;
}

std::vector<TWheelSetting> ReadWheelSettings(const std::string& node) {
  std::vector<TWheelSetting> settings;
  const std::string folder = WheelFolder(node);
  if (folder.empty()) return settings;
  for (const TKnown& k : kKnown) {
    const std::string path = folder + "/" + k.Name;
    const std::string value = ReadSmall(path);
    if (!AllDigits(value)) continue;
    const TKnown limits = LimitsOn(k, folder);
    settings.push_back(
        {k.Name, value, limits.Min, limits.Max, k.Unit, access(path.c_str(), W_OK) == 0});
  }
  return settings;
}

TResult SetWheelSetting(const std::string& node, const std::string& name, int value) {
  const std::string folder = WheelFolder(node);
  if (folder.empty()) return Refused(ENODEV, "its driver has no wheel settings this tool knows");
  const TKnown* known = Known(name);
  TWheelSetting now;
  for (const TWheelSetting& s : ReadWheelSettings(node))
    if (s.Name == name) now = s;
  if (!known || now.Name.empty()) return Refused(EINVAL, "the wheel has no setting " + name);
  if (value < now.Min || value > now.Max)
    return Refused(EINVAL, name + " " + std::to_string(value) + " is not a number from " +
                               std::to_string(now.Min) + " to " + std::to_string(now.Max) +
                               " on this wheel");
  if (!now.Writable)
    return Refused(EACCES, "only root may change " + folder + "/" + name +
                               "; a udev rule lets the seat's users:\n" + WheelSettingsRule(node));
  // The values to put back go to the journal before the first change; a
  // change without a journal would be a change for good.
  // Where another copy changed them first, what it found is what comes back.
  if (JournalPath(folder, "wheel").empty())
    return Refused(EACCES,
                   "no private state folder to keep the values to put back in: nothing changed");
  if (!JournalOf(folder).Join(folder, [&] {
        std::string text;
        for (const TWheelSetting& s : ReadWheelSettings(node))
          text += "set " + s.Name + " " + s.Value + "\n";
        return text;
      }))
    return Refused(EIO, "the values to put back could not be kept: nothing changed");
  if (!WriteValue(folder, name, std::to_string(value)))
    return Refused(errno, "the driver refused " + name + " " + std::to_string(value) + ": " +
                              std::strerror(errno));
  // A driver may pass over a value it does not take (lg4ff, outside the
  // wheel's own range): what it reads back is what holds.
  if (const std::string now = ReadSmall(folder + "/" + name); now != std::to_string(value))
    return Refused(EINVAL, "the driver kept " + name + " at " + now + " (it did not take " +
                               std::to_string(value) + ")");
  return Done();
}

bool RestoreWheelSettings(const std::string& folder) {
  TSharedEntry entry;
  if (!JournalOf(folder).Leave(entry)) return false;
  PutBack(entry);
  return true;
}

void KeepWheelSettings(const std::string& folder) { JournalOf(folder).Keep(); }

bool RecoverWheelSettings(const std::string& node) {
  const std::string folder = WheelFolder(node);
  TSharedEntry entry;
  if (folder.empty() || !JournalOf(folder).Recover(folder, entry)) return false;
  PutBack(entry);
  return true;
}

std::string WheelSettingsRule(const std::string& node) {
  return WheelSettingsRuleOf(WheelFolder(node));
}

std::string WheelSettingsRuleOf(const std::string& folder) {
  unsigned bus = 0, vendor = 0, product = 0;
  if (!HidIdOf(folder, bus, vendor, product)) return {};
  char match[128];
  std::snprintf(match, sizeof(match),
                "ACTION==\"add\", SUBSYSTEM==\"hid\", DRIVER==\"logitech\", "
                "ENV{HID_ID}==\"%04X:%08X:%08X\"",
                bus, vendor, product);
  return PlugdevRule("70-wheel-settings.rules", match, {"range", "combine_pedals"});
}

}  // namespace dinput::evdev
