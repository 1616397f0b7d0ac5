#include "platform/dinput/evdev/wheel_settings.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/dinput/evdev/settings_journal.h"

namespace dinput::evdev {

namespace {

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

const TKnown* Known(const std::string& name) {
  for (const TKnown& k : kKnown)
    if (name == k.Name) return &k;
  return nullptr;
}

std::string ReadSmall(const std::string& path) {
  std::ifstream in(path);
  std::string value;
  std::getline(in, value);
  return value.size() <= 8 ? value : std::string();
}

bool AllDigits(const std::string& s) {
  if (s.empty() || s.size() > 6) return false;
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string EntryPath(const std::string& folder) { return JournalPath(folder, "wheel"); }

struct TEntry {
  long Holder = 0;
  std::string Folder;
  std::vector<std::pair<std::string, std::string>> Values;  // name, value to put back
};

bool ReadEntry(const std::string& path, TEntry& out) {
  const std::string text = ReadStateFile(path, kMaxEntryBytes);
  std::istringstream in(text);
  std::string line, word;
  if (!std::getline(in, line) || line != kMagic) return false;
  if (!(in >> word >> out.Holder) || word != "holder" || out.Holder <= 0) return false;
  if (!(in >> word >> out.Folder) || word != "device" ||
      out.Folder.rfind("/sys/devices/", 0) != 0 || out.Folder.find("/../") != std::string::npos)
    return false;
  std::string name, value;
  while (in >> word >> name >> value) {
    // Only the known files, only numbers: never a path or a word from the file.
    if (word != "set" || !Known(name) || !AllDigits(value)) return false;
    out.Values.emplace_back(name, value);
  }
  return true;
}

bool WriteValue(const std::string& folder, const std::string& name, const std::string& value) {
  std::ofstream out(folder + "/" + name);
  out << value;
  out.flush();
  return static_cast<bool>(out);
}

void PutBack(const TEntry& entry) {
  for (const auto& [name, value] : entry.Values) WriteValue(entry.Folder, name, value);
}

}  // namespace

std::string WheelFolder(const std::string& node) {
  const std::size_t slash = node.rfind('/');
  const std::string event = node.substr(slash == std::string::npos ? 0 : slash + 1);
  if (event.rfind("event", 0) != 0 || event.find_first_not_of("0123456789", 5) != std::string::npos)
    return {};
  char real[PATH_MAX];
  if (!realpath(("/sys/class/input/" + event + "/device/device").c_str(), real)) return {};
  const std::string folder = real;
  char driver[PATH_MAX];
  const ssize_t n = readlink((folder + "/driver").c_str(), driver, sizeof(driver) - 1);
  if (n <= 0) return {};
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
    settings.push_back({k.Name, value, k.Min, k.Max, k.Unit, access(path.c_str(), W_OK) == 0});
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
  if (value < known->Min || value > known->Max)
    return Refused(EINVAL, name + " " + std::to_string(value) + " is not a number from " +
                               std::to_string(known->Min) + " to " + std::to_string(known->Max));
  if (!now.Writable)
    return Refused(EACCES, "only root may change " + folder + "/" + name +
                               "; a udev rule lets the seat's users:\n" + WheelSettingsRule(node));
  // The values to put back go to the journal before the first change; a
  // change without a journal would be a change for good.
  const std::string path = EntryPath(folder);
  if (path.empty())
    return Refused(EACCES,
                   "no private state folder to keep the values to put back in: nothing changed");
  TEntry entry;
  if (!ReadEntry(path, entry) || entry.Holder != getpid()) {
    std::string text =
        std::string(kMagic) + "\nholder " + std::to_string(getpid()) + "\ndevice " + folder + "\n";
    for (const TWheelSetting& s : ReadWheelSettings(node))
      text += "set " + s.Name + " " + s.Value + "\n";
    if (!WriteStateFile(path, text))
      return Refused(EIO, "the values to put back could not be kept: nothing changed");
  }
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

void RestoreWheelSettings(const std::string& folder) {
  RestoreJournal<TEntry>(EntryPath(folder), ReadEntry, PutBack);
}

void KeepWheelSettings(const std::string& folder) {
  KeepJournal<TEntry>(EntryPath(folder), ReadEntry);
}

bool RecoverWheelSettings(const std::string& node) {
  const std::string folder = WheelFolder(node);
  return RecoverJournal<TEntry>(EntryPath(folder), folder, ReadEntry, PutBack);
}

std::string WheelSettingsRule(const std::string& node) {
  unsigned bus = 0, vendor = 0, product = 0;
  if (!HidIdOf(WheelFolder(node), bus, vendor, product)) return {};
  char rule[400];
  std::snprintf(
      rule, sizeof(rule),
      "# /etc/udev/rules.d/70-wheel-settings.rules\n"
      "ACTION==\"add\", SUBSYSTEM==\"hid\", DRIVER==\"logitech\", ENV{HID_ID}==\"%04X:%08X:%08X\", "
      "RUN+=\"/bin/chmod 0666 %%S%%p/range %%S%%p/combine_pedals\"",
      bus, vendor, product);
  return rule;
}

}  // namespace dinput::evdev
