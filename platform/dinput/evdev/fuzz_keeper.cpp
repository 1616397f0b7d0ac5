#include "platform/dinput/evdev/fuzz_keeper.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/dinput/backend.h"
#include "platform/dinput/kernel_node.h"
#include "platform/safe_file.h"

namespace dinput::evdev {
namespace {

constexpr char kMagic[] = "tamric-axiscope fuzz journal 1";
constexpr std::size_t kMaxEntryBytes = 65536;

}  // namespace

std::string ReadStateFile(const std::string& path, std::size_t limit) {
  std::string text;
  ReadFileBounded(path, limit, text);
  return text;
}

bool WriteStateFile(const std::string& path, const std::string& text) {
  // mkostemp makes it 0600: the state folder's files are the user's alone.
  return ReplaceFile(path, text) == 0;
}

namespace {

std::string EntryPath(const std::string& node) {
  const std::string dir = StateDir();
  return dir.empty() ? std::string() : dir + "/" + node.substr(node.rfind('/') + 1) + ".journal";
}

// The program a process runs, or "".
std::string ExeOf(const std::string& pid) {
  char buf[PATH_MAX];
  const ssize_t n = readlink(("/proc/" + pid + "/exe").c_str(), buf, sizeof(buf) - 1);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

// A live copy of this program (the same executable), not any process.
bool HolderIsLiveCopy(long pid) {
  if (pid <= 0) return false;
  if (pid == getpid()) return true;
  const std::string exe = ExeOf(std::to_string(pid));
  return !exe.empty() && exe == ExeOf("self");
}

namespace {

// Reads an entry, checked: its size, its form and its numbers. False for
// anything else.
bool ReadEntry(const std::string& path, TJournalEntry& out) {
  const std::string text = ReadStateFile(path, kMaxEntryBytes);
  if (text.empty()) return false;
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kMagic) return false;
  if (!(in >> line >> out.Holder) || line != "holder" || out.Holder <= 0) return false;
  in.ignore(1);
  if (!std::getline(in, line) || line.rfind("identity ", 0) != 0) return false;
  out.Identity = line.substr(9);
  out.Fuzz.clear();
  std::string word;
  while (in >> word) {
    long long code, min, max, fuzz;
    if (word != "abs" || !(in >> code >> min >> max >> fuzz)) return false;
    // No absurd numbers: a real code, and a fuzz within the axis's range.
    if (code < 0 || code >= ABS_CNT || min > max || fuzz <= 0 || fuzz > max - min ||
        min < INT32_MIN || max > INT32_MAX)
      return false;
    out.Fuzz[static_cast<unsigned>(code)] = static_cast<int>(fuzz);
  }
  return true;
}

void RemoveEntry(const std::string& node) {
  if (const std::string path = EntryPath(node); !path.empty()) unlink(path.c_str());
}

}  // namespace

bool ReadJournal(const std::string& node, TJournalEntry& out) {
  const std::string path = EntryPath(node);
  return !path.empty() && ReadEntry(path, out);
}

bool TFuzzKeeper::WriteJournal(int fd, libevdev* dev, const TNodeInfo& node) const {
  std::string text = std::string(kMagic) + "\nholder " + std::to_string(getpid()) + "\nidentity " +
                     node.Identity + "\n";
  for (unsigned code = 0; code < ABS_CNT; ++code) {
    input_absinfo abs{};
    if (FSaved[code] == 0 || !libevdev_has_event_code(dev, EV_ABS, code) ||
        ioctl(fd, EVIOCGABS(code), &abs) < 0)
      continue;
    text += "abs " + std::to_string(code) + " " + std::to_string(abs.minimum) + " " +
            std::to_string(abs.maximum) + " " + std::to_string(FSaved[code]) + "\n";
  }
  const std::string path = EntryPath(node.Path);
  return !path.empty() && WriteStateFile(path, text);
}

void TFuzzKeeper::Zero(int fd, libevdev* dev, const TNodeInfo& node) {
  // The device's own values go to the journal first: whatever ends this
  // program, the next copy can put them back.
  std::array<input_absinfo, ABS_CNT> own{};
  for (unsigned code = 0; code < ABS_CNT; ++code) {
    FSaved[code] = 0;
    if (!libevdev_has_event_code(dev, EV_ABS, code)) continue;
    if (ioctl(fd, EVIOCGABS(code), &own[code]) < 0 || own[code].fuzz == 0) continue;
    FSaved[code] = own[code].fuzz;
  }
  bool any = false;
  for (unsigned code = 0; code < ABS_CNT; ++code) any = any || FSaved[code] != 0;
  FZeroed = true;
  if (!any) return;
  // Without a journal a kill would leave every program the 0: the fuzz
  // stays as it is then, and the user is told once why.
  if (!WriteJournal(fd, dev, node)) {
    FSaved = {};
    FZeroed = false;
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
      Notice(
          "the kernel's smoothing (fuzz) of the controllers is left on, so steps smaller than "
          "it are not seen: there is no folder only this user controls for the journal that "
          "puts it back however the program ends (set XDG_RUNTIME_DIR, or remove " +
          StateDirCandidate() + " if another user made it)");
    return;
  }
  for (unsigned code = 0; code < ABS_CNT; ++code) {
    if (FSaved[code] == 0) continue;
    input_absinfo abs = own[code];
    abs.fuzz = 0;
    libevdev_kernel_set_abs_info(dev, code, &abs);
  }
}

void TFuzzKeeper::Retune(unsigned code, int fuzz, int fd, libevdev* dev, const TNodeInfo& node) {
  if (code >= ABS_CNT || !FZeroed) return;
  FSaved[code] = fuzz;
  WriteJournal(fd, dev, node);
}

void TFuzzKeeper::Restore(int fd, libevdev* dev, const TNodeInfo& node) {
  FZeroed = false;
  if (!dev) return;
  for (unsigned code = 0; code < ABS_CNT; ++code) {
    if (FSaved[code] == 0) continue;
    input_absinfo abs{};
    if (ioctl(fd, EVIOCGABS(code), &abs) == 0) {
      abs.fuzz = FSaved[code];
      libevdev_kernel_set_abs_info(dev, code, &abs);
    }
    FSaved[code] = 0;
  }
  // Only once the values are back.
  RemoveEntry(node.Path);
}

void TFuzzKeeper::Forget(const TNodeInfo& node) {
  FSaved = {};
  FZeroed = false;
  RemoveEntry(node.Path);
}

bool RecoverFuzz(int fd, libevdev* dev, const TNodeInfo& node) {
  TJournalEntry entry;
  if (!ReadJournal(node.Path, entry) || HolderIsLiveCopy(entry.Holder)) return false;
  // Only the same device, and only where the kernel still has the 0 the
  // dead holder set: anything else was changed since by someone else.
  if (entry.Identity != node.Identity) return false;
  for (const auto& [code, fuzz] : entry.Fuzz) {
    input_absinfo abs{};
    if (!libevdev_has_event_code(dev, EV_ABS, code) || ioctl(fd, EVIOCGABS(code), &abs) < 0 ||
        abs.fuzz != 0)
      continue;
    abs.fuzz = fuzz;
    libevdev_kernel_set_abs_info(dev, code, &abs);
  }
  RemoveEntry(node.Path);
  return true;
}

std::map<unsigned, int> PublishedFuzz(const TNodeInfo& node, int fd) {
  std::map<unsigned, int> fuzz;
  if (fd < 0 || flock(fd, LOCK_SH | LOCK_NB) == 0) {
    if (fd >= 0) flock(fd, LOCK_UN);
    return fuzz;  // nobody holds it
  }
  TJournalEntry entry;
  if (ReadJournal(node.Path, entry) && HolderIsLiveCopy(entry.Holder) &&
      entry.Identity == node.Identity)
    fuzz = entry.Fuzz;
  return fuzz;
}

}  // namespace dinput::evdev

namespace dinput {

std::map<unsigned, int> HolderFuzzOfNode(const std::string& node, libevdev* dev, int fd) {
  evdev::TNodeInfo info;
  return evdev::IdentifyNode(node, dev, info) ? evdev::PublishedFuzz(info, fd)
                                              : std::map<unsigned, int>{};
}

}  // namespace dinput
