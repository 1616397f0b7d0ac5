/*
 * Keeps one small text file per event node with the values its axes had when the device was first
 * opened after being plugged in. Three header lines tie the file to a format, a device identity
 * and a plug-in, and the axis lines follow. RecordDefaults and ReadDefaults both pass the file
 * through ParseDefaults, so one left by an earlier plug-in counts as absent and is replaced at the
 * next recording.
 */
#include "platform/dinput/evdev/defaults.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <sstream>

#include "platform/dinput/evdev/fuzz_keeper.h"

namespace dinput::evdev {
namespace {

constexpr char kMagic[] = "tamric-axiscope defaults 1";
// Ample: 64 axis lines of at most 67 characters come to 4288 bytes, plus the header.
constexpr std::size_t kMaxBytes = 65536;

// This plug-in of the device: the boot, and the kernel's input device
// (input17), whose number is never reused until the next boot.
std::string PlugOf(const std::string& node) {
  // The trailing newline has to go: the result becomes part of one header line, which is compared
  // whole.
  std::string boot = ReadStateFile("/proc/sys/kernel/random/boot_id", 64);
  while (!boot.empty() && (boot.back() == '\n' || boot.back() == ' ')) boot.pop_back();
  const std::string event = node.substr(node.rfind('/') + 1);
  char target[PATH_MAX];
  // readlink adds no terminator, so the string below is built from the returned length.
  const ssize_t n =
      readlink(("/sys/class/input/" + event + "/device").c_str(), target, sizeof(target) - 1);
  if (n <= 0 || boot.empty()) return {};
  const std::string input(target, static_cast<std::size_t>(n));
  return boot + " " + input.substr(input.rfind('/') + 1);
}

// /dev/input/event5 gives event5.defaults in the state folder; empty when there is no such folder.
std::string PathOf(const std::string& node) {
  const std::string dir = StateDir();
  return dir.empty() ? std::string() : dir + "/" + node.substr(node.rfind('/') + 1) + ".defaults";
}

}  // namespace

// Entries go into the map as their lines pass, so after a false it may hold those read before the
// bad line.
bool ParseDefaults(const std::string& text, const std::string& identity, const std::string& plug,
                   std::map<unsigned, TAxisValues>& out) {
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kMagic) return false;
  if (!std::getline(in, line) || line != "identity " + identity) return false;
  if (!std::getline(in, line) || line != "plug " + plug) return false;
  std::string word;
  while (in >> word) {
    long long code, v[5];
    if (word != "abs" || !(in >> code >> v[0] >> v[1] >> v[2] >> v[3] >> v[4])) return false;
    if (code < 0 || code >= ABS_CNT) return false;
    // Every field a 32-bit number as the kernel keeps it: a longer one would
    // wrap to another value (-4294967291 to 5).
    for (long long f : v)
      if (f < INT32_MIN || f > INT32_MAX) return false;
    const TAxisValues values{static_cast<std::int32_t>(v[0]), static_cast<std::int32_t>(v[1]),
                             static_cast<std::int32_t>(v[2]), static_cast<std::int32_t>(v[3]),
                             static_cast<std::int32_t>(v[4])};
    if (!CheckAxisValues(values).empty()) return false;
    out[static_cast<unsigned>(code)] = values;
  }
  return true;
}

void RecordDefaults(int fd, libevdev* dev, const TNodeInfo& node) {
  const std::string path = PathOf(node.Path);
  const std::string plug = PlugOf(node.Path);
  if (path.empty() || plug.empty()) return;
  std::map<unsigned, TAxisValues> known;
  if (ParseDefaults(ReadStateFile(path, kMaxBytes), node.Identity, plug, known))
    return;  // this plug-in's, kept
  TJournalEntry journal;
  // Event names are reused, so a journal counts only if its identity is this device's.
  const bool held = ReadJournal(node.Path, journal) && journal.Identity == node.Identity;
  std::string text = std::string(kMagic) + "\nidentity " + node.Identity + "\nplug " + plug + "\n";
  for (unsigned code = 0; code < ABS_CNT; ++code) {
    input_absinfo abs{};
    if (!libevdev_has_event_code(dev, EV_ABS, code) || ioctl(fd, EVIOCGABS(code), &abs) < 0)
      continue;
    // Only a 0 is replaced: kernel 0 with journal 16 records 16, while kernel 8 stays 8.
    int fuzz = abs.fuzz;
    if (held && fuzz == 0)
      if (const auto it = journal.Fuzz.find(code); it != journal.Fuzz.end()) fuzz = it->second;
    // ParseDefaults takes these five numbers by position, so the order must change in both places
    // or neither.
    text += "abs " + std::to_string(code) + " " + std::to_string(abs.minimum) + " " +
            std::to_string(abs.maximum) + " " + std::to_string(abs.resolution) + " " +
            std::to_string(fuzz) + " " + std::to_string(abs.flat) + "\n";
  }
  WriteStateFile(path, text);
}

std::map<unsigned, TAxisValues> ReadDefaults(const TNodeInfo& node) {
  std::map<unsigned, TAxisValues> values;
  const std::string path = PathOf(node.Path);
  const std::string plug = PlugOf(node.Path);
  // Clearing drops what a failed parse had already stored.
  if (path.empty() || plug.empty() ||
      !ParseDefaults(ReadStateFile(path, kMaxBytes), node.Identity, plug, values))
    values.clear();
  return values;
}

}  // namespace dinput::evdev
