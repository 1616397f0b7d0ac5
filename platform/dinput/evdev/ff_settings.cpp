#include "platform/dinput/evdev/ff_settings.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

#include "platform/dinput/evdev/fuzz_keeper.h"
#include "platform/dinput/evdev/settings_journal.h"

namespace dinput::evdev {

namespace {

constexpr const char* kMagic = "tamric-axiscope ff-settings 1";
constexpr std::size_t kMaxEntryBytes = 1024;

// Only the node's last path component is kept: /dev/input/event5 gives event5.ff in the state
// folder. Empty when there is no state folder, which each caller checks.
std::string EntryPath(const std::string& node) {
  const std::string dir = StateDir();
  return dir.empty() ? std::string() : dir + "/" + node.substr(node.rfind('/') + 1) + ".ff";
}

// "gain N\nautocentre N\n", each 0..100.
bool ReadLevels(const std::string& values, int& gain, int& autocentre) {
  std::istringstream in(values);
  std::string word;
  if (!(in >> word >> gain) || word != "gain" || gain < 0 || gain > 100) return false;
  if (!(in >> word >> autocentre) || word != "autocentre" || autocentre < 0 || autocentre > 100)
    return false;
  in >> std::ws;
  return in.eof();
}

TSharedJournal JournalOf(const std::string& node) {
  return TSharedJournal(EntryPath(node), kMagic, kMaxEntryBytes,
                        [](const std::string&, const std::string& values) {
                          int gain = 0, autocentre = 0;
                          return ReadLevels(values, gain, autocentre);
                        });
}

// Scales percent to 0..0xFFFF, rounding down: 50 becomes 32767.
int Write(int fd, unsigned code, int percent) {
  input_event ev{};
  ev.type = EV_FF;
  ev.code = static_cast<std::uint16_t>(code);
  ev.value = 0xFFFF * std::clamp(percent, 0, 100) / 100;
  return write(fd, &ev, sizeof(ev)) == static_cast<ssize_t>(sizeof(ev)) ? 0 : errno;
}

void PutBack(int fd, const TSharedEntry& entry) {
  int gain = 100, autocentre = 0;
  if (!ReadLevels(entry.Values, gain, autocentre)) return;
  Write(fd, FF_GAIN, gain);
  Write(fd, FF_AUTOCENTER, autocentre);
}

}  // namespace

int TFfSettings::Set(int fd, const TNodeInfo& node, const std::string& driver, unsigned code,
                     int percent) {
  if (fd < 0) return ENODEV;
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) return EACCES;
  if (!FChanged) {
    // What the driver sets at plugging in: the kernel keeps no value to
    // read back. lg4ff starts with its centring force off. Where another
    // copy set them first, what it wrote is what comes back.
    if (!JournalOf(node.Path).Join(node.Identity, [&] {
          return std::string("gain 100\nautocentre ") + (driver == "logitech" ? "0" : "100") + "\n";
        }))
      return EPERM;
    FChanged = true;
  }
  return Write(fd, code, percent);
}

int TFfSettings::SetGain(int fd, const TNodeInfo& node, const std::string& driver, int percent) {
  return Set(fd, node, driver, FF_GAIN, percent);
}

int TFfSettings::SetAutocentre(int fd, const TNodeInfo& node, const std::string& driver,
                               int percent) {
  return Set(fd, node, driver, FF_AUTOCENTER, percent);
}

void TFfSettings::Restore(int fd, const TNodeInfo& node) {
  if (!FChanged) return;
  FChanged = false;
  TSharedEntry entry;
  if (JournalOf(node.Path).Leave(entry) && fd >= 0) PutBack(fd, entry);
}

void TFfSettings::Keep(const TNodeInfo& node) {
  if (!FChanged) return;
  FChanged = false;
  JournalOf(node.Path).Keep();
}

bool RecoverFfSettings(const TNodeInfo& node) {
  // Only for the same device: another on the same node has what is its own.
  const int fd = open(node.Path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;  // the entry stays for a copy that may write
  TSharedEntry entry;
  if (!JournalOf(node.Path).Recover(node.Identity, entry)) {
    close(fd);
    return false;
  }
  PutBack(fd, entry);
  close(fd);
  return true;
}

}  // namespace dinput::evdev
