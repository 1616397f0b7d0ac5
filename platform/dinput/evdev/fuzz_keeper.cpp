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
#include "platform/dinput/evdev/settings_journal.h"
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

// An entry's values: a line "abs CODE MIN MAX FUZZ" per axis with a fuzz of
// its own; checked as a stranger's file (a real code, a fuzz within the
// axis's range).
bool ParseFuzz(const std::string& values, std::map<unsigned, int>& out) {
  out.clear();
  std::istringstream in(values);
  std::string word;
  while (in >> word) {
    long long code, min, max, fuzz;
    if (word != "abs" || !(in >> code >> min >> max >> fuzz)) return false;
    if (code < 0 || code >= ABS_CNT || min > max || fuzz <= 0 || fuzz > max - min ||
        min < INT32_MIN || max > INT32_MAX)
      return false;
    out[static_cast<unsigned>(code)] = static_cast<int>(fuzz);
  }
  return true;
}

// The entry of a node: every copy that reads the device with the fuzz at 0
// is a holder, whether it holds the device exclusively or reads beside.
TSharedJournal JournalOf(const std::string& node) {
  return TSharedJournal(EntryPath(node), kMagic, kMaxEntryBytes,
                        [](const std::string&, const std::string& values) {
                          std::map<unsigned, int> fuzz;
                          return ParseFuzz(values, fuzz);
                        });
}

// The values of `saved` as an entry's lines, with each axis's range now.
std::string FuzzLines(int fd, libevdev* dev, const std::array<int, ABS_CNT>& saved) {
  std::string text;
  for (unsigned code = 0; code < ABS_CNT; ++code) {
    input_absinfo abs{};
    if (saved[code] == 0 || !libevdev_has_event_code(dev, EV_ABS, code) ||
        ioctl(fd, EVIOCGABS(code), &abs) < 0)
      continue;
    text += "abs " + std::to_string(code) + " " + std::to_string(abs.minimum) + " " +
            std::to_string(abs.maximum) + " " + std::to_string(saved[code]) + "\n";
  }
  return text;
}

// Puts the values back where the kernel still has the 0 they were taken
// from: anything else was changed since by someone else.
void PutBackWhereZero(int fd, libevdev* dev, const std::map<unsigned, int>& fuzz) {
  for (const auto& [code, value] : fuzz) {
    input_absinfo abs{};
    if (!libevdev_has_event_code(dev, EV_ABS, code) || ioctl(fd, EVIOCGABS(code), &abs) < 0 ||
        abs.fuzz != 0)
      continue;
    abs.fuzz = value;
    libevdev_kernel_set_abs_info(dev, code, &abs);
  }
}

}  // namespace

bool ReadJournal(const std::string& node, TJournalEntry& out) {
  TSharedEntry entry;
  if (!JournalOf(node).Current(entry) || !ParseFuzz(entry.Values, out.Fuzz)) return false;
  out.Holders = entry.Holders;
  out.Identity = entry.Device;
  return true;
}

void TFuzzKeeper::Zero(int fd, libevdev* dev, const TNodeInfo& node) {
  TSharedJournal journal = JournalOf(node.Path);
  // Copies that held it and are gone (killed, crashed) left it at 0.
  RecoverFuzz(fd, dev, node);
  std::array<input_absinfo, ABS_CNT> now{};
  std::array<int, ABS_CNT> own{};
  bool any = false;
  for (unsigned code = 0; code < ABS_CNT; ++code) {
    if (!libevdev_has_event_code(dev, EV_ABS, code)) continue;
    if (ioctl(fd, EVIOCGABS(code), &now[code]) < 0 || now[code].fuzz == 0) continue;
    own[code] = now[code].fuzz;
    any = true;
  }
  FSaved = {};
  FZeroed = true;
  // Another copy reading it has the 0 there: this one joins it, and its
  // entry keeps the device's own values.
  TJournalEntry held;
  const bool shared = ReadJournal(node.Path, held) && held.Identity == node.Identity;
  if (!any && !shared) return;
  // The device's own values go to the journal first: whatever ends this
  // program, the next copy can put them back. Without a journal a kill
  // would leave every program the 0: the fuzz stays as it is then, and the
  // user is told once why.
  if (!journal.Join(node.Identity, [&] { return FuzzLines(fd, dev, own); }) ||
      !ReadJournal(node.Path, held)) {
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
  for (const auto& [code, value] : held.Fuzz) FSaved[code] = value;
  for (unsigned code = 0; code < ABS_CNT; ++code) {
    if (own[code] == 0) continue;
    input_absinfo abs = now[code];
    abs.fuzz = 0;
    libevdev_kernel_set_abs_info(dev, code, &abs);
  }
}

void TFuzzKeeper::Retune(unsigned code, int fuzz, int fd, libevdev* dev, const TNodeInfo& node) {
  if (code >= ABS_CNT || !FZeroed) return;
  FSaved[code] = fuzz;
  // What every reader's last one puts back: the entry's, with this axis's
  // new value.
  JournalOf(node.Path).Rewrite([&](TSharedEntry& entry) {
    std::map<unsigned, int> values;
    if (!ParseFuzz(entry.Values, values)) return;
    std::array<int, ABS_CNT> saved{};
    for (const auto& [c, v] : values) saved[c] = v;
    saved[code] = fuzz;
    entry.Values = FuzzLines(fd, dev, saved);
  });
}

void TFuzzKeeper::Restore(int fd, libevdev* dev, const TNodeInfo& node) {
  FZeroed = false;
  FSaved = {};
  // Only the last copy to let go puts the values back (those of the entry:
  // a tuning by any of them included); while another reads, the 0 stays.
  TSharedEntry putBack;
  if (!JournalOf(node.Path).Leave(putBack) || !dev) return;
  std::map<unsigned, int> values;
  if (!ParseFuzz(putBack.Values, values)) return;
  for (const auto& [code, value] : values) {
    input_absinfo abs{};
    if (!libevdev_has_event_code(dev, EV_ABS, code) || ioctl(fd, EVIOCGABS(code), &abs) < 0)
      continue;
    abs.fuzz = value;
    libevdev_kernel_set_abs_info(dev, code, &abs);
  }
}

void TFuzzKeeper::Forget(const TNodeInfo& node) {
  FSaved = {};
  FZeroed = false;
  // Unplugged: the kernel keeps nothing to put back, for any reader.
  TSharedEntry gone;
  JournalOf(node.Path).Leave(gone);
}

bool RecoverFuzz(int fd, libevdev* dev, const TNodeInfo& node) {
  TSharedEntry putBack;
  std::map<unsigned, int> values;
  if (!JournalOf(node.Path).Recover(node.Identity, putBack) || !ParseFuzz(putBack.Values, values))
    return false;
  PutBackWhereZero(fd, dev, values);
  return true;
}

std::map<unsigned, int> PublishedFuzz(const TNodeInfo& node, int) {
  TJournalEntry entry;
  if (!ReadJournal(node.Path, entry) || entry.Identity != node.Identity) return {};
  for (long pid : entry.Holders)
    if (HolderIsLiveCopy(pid)) return entry.Fuzz;
  return {};
}

}  // namespace dinput::evdev

namespace dinput {

std::map<unsigned, int> HolderFuzzOfNode(const std::string& node, libevdev* dev, int fd) {
  evdev::TNodeInfo info;
  return evdev::IdentifyNode(node, dev, info) ? evdev::PublishedFuzz(info, fd)
                                              : std::map<unsigned, int>{};
}

}  // namespace dinput
