#include "platform/dinput/evdev/ff_settings.h"

#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

#include "platform/dinput/evdev/fuzz_keeper.h"

namespace dinput::evdev {

namespace {

constexpr const char* kMagic = "tamric-axiscope ff-settings 1";
constexpr std::size_t kMaxEntryBytes = 1024;

std::string EntryPath(const std::string& node) {
  const std::string dir = StateDir();
  return dir.empty() ? std::string() : dir + "/" + node.substr(node.rfind('/') + 1) + ".ff";
}

struct TEntry {
  long Holder = 0;
  std::string Identity;
  int Gain = 100, Autocentre = 0;
};

bool ReadEntry(const std::string& path, TEntry& out) {
  std::istringstream in(ReadStateFile(path, kMaxEntryBytes));
  std::string line, word;
  if (!std::getline(in, line) || line != kMagic) return false;
  if (!(in >> word >> out.Holder) || word != "holder" || out.Holder <= 0) return false;
  in.ignore(1);
  if (!std::getline(in, line) || line.rfind("identity ", 0) != 0) return false;
  out.Identity = line.substr(9);
  if (!(in >> word >> out.Gain) || word != "gain" || out.Gain < 0 || out.Gain > 100) return false;
  if (!(in >> word >> out.Autocentre) || word != "autocentre" || out.Autocentre < 0 ||
      out.Autocentre > 100)
    return false;
  return true;
}

int Write(int fd, unsigned code, int percent) {
  input_event ev{};
  ev.type = EV_FF;
  ev.code = static_cast<std::uint16_t>(code);
  ev.value = 0xFFFF * std::clamp(percent, 0, 100) / 100;
  return write(fd, &ev, sizeof(ev)) == static_cast<ssize_t>(sizeof(ev)) ? 0 : errno;
}

void PutBack(int fd, const TEntry& entry) {
  Write(fd, FF_GAIN, entry.Gain);
  Write(fd, FF_AUTOCENTER, entry.Autocentre);
}

}  // namespace

int TFfSettings::Set(int fd, const TNodeInfo& node, const std::string& driver, unsigned code,
                     int percent) {
  if (fd < 0) return ENODEV;
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) return EACCES;
  if (!FChanged) {
    // What the driver sets at plugging in: the kernel keeps no value to
    // read back. lg4ff starts with its centring force off.
    const std::string path = EntryPath(node.Path);
    const std::string text = std::string(kMagic) + "\nholder " + std::to_string(getpid()) +
                             "\nidentity " + node.Identity + "\ngain 100\nautocentre " +
                             (driver == "logitech" ? "0" : "100") + "\n";
    if (path.empty() || !WriteStateFile(path, text)) return EPERM;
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
  const std::string path = EntryPath(node.Path);
  TEntry entry;
  if (path.empty() || !ReadEntry(path, entry) || entry.Holder != getpid()) return;
  if (fd >= 0) PutBack(fd, entry);
  unlink(path.c_str());
}

void TFfSettings::Keep(const TNodeInfo& node) {
  if (!FChanged) return;
  FChanged = false;
  const std::string path = EntryPath(node.Path);
  TEntry entry;
  if (!path.empty() && ReadEntry(path, entry) && entry.Holder == getpid()) unlink(path.c_str());
}

bool RecoverFfSettings(const TNodeInfo& node) {
  const std::string path = EntryPath(node.Path);
  TEntry entry;
  if (path.empty() || !ReadEntry(path, entry) || HolderIsLiveCopy(entry.Holder)) return false;
  // Another device on the same node now: what it has is its own.
  if (entry.Identity != node.Identity) {
    unlink(path.c_str());
    return false;
  }
  const int fd = open(node.Path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  PutBack(fd, entry);
  close(fd);
  unlink(path.c_str());
  return true;
}

}  // namespace dinput::evdev
