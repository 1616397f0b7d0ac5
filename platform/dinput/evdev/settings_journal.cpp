/*
 * Keeps one text file per device and kind with the PIDs that hold a change and the values from
 * before it. Join adds this process, Leave and Keep take it out, and Recover claims an entry whose
 * holders are all dead. These calls read, decide and write under one lock on the state folder, so
 * they take effect one after another across processes. Only Leave and Recover hand values back,
 * and applying them is the caller's work.
 */
#include "platform/dinput/evdev/settings_journal.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace dinput::evdev {

namespace {

// More holders than this is no entry of ours.
constexpr std::size_t kMaxHolders = 64;

// The state folder held for one copy at a time while an entry is read and
// written again: two copies joining or letting go at once must not each
// write what the other has not seen.
class TFolderLock {
 public:
  explicit TFolderLock(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // An empty path ends here without a lock; Leave and Keep rely on Read to refuse it afterwards.
    if (slash == std::string::npos) return;
    FFd = open(path.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FFd >= 0) flock(FFd, LOCK_EX);
  }
  ~TFolderLock() {
    if (FFd >= 0) close(FFd);  // the lock goes with it
  }
  TFolderLock(const TFolderLock&) = delete;
  TFolderLock& operator=(const TFolderLock&) = delete;

 private:
  int FFd = -1;
};

bool Pid(const std::string& text, long& out) {
  // Digits only, since strtol would also take a sign or leading spaces: "42" gives 42, while
  // "+42", "" and "0" are refused.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out = std::strtol(text.c_str(), nullptr, 10);
  return out > 0;
}

}  // namespace

std::string JournalPath(const std::string& folder, const char* kind) {
  const std::string dir = StateDir();
  // With kind "wheel", a folder ending in "/0003:046D:C29A.0001" gives
  // "<state>/0003:046D:C29A.0001.wheel". Without a slash, npos + 1 wraps to 0 and the whole name
  // is used.
  return dir.empty() || folder.empty()
             ? std::string()
             : dir + "/" + folder.substr(folder.rfind('/') + 1) + "." + kind;
}

bool HidIdOf(const std::string& folder, unsigned& bus, unsigned& vendor, unsigned& product) {
  const std::string id = folder.substr(folder.rfind('/') + 1);
  unsigned instance = 0;
  // "0003:046D:C29A.0001" gives 0x3, 0x46D and 0xC29A; the last number must be there but is not
  // handed out. On false the outputs may already be partly overwritten.
  return std::sscanf(id.c_str(), "%4x:%4x:%4x.%4x", &bus, &vendor, &product, &instance) == 4;
}

std::string PlugdevRule(const char* file, const std::string& match,
                        const std::vector<std::string>& files) {
  std::string paths;
  // udev replaces %S with the sysfs mount point and %p with the device's path. Each path brings
  // its own leading space, so the list can directly follow "plugdev" and "0664".
  for (const std::string& f : files) paths += " %S%p/" + f;
  return std::string("# /etc/udev/rules.d/") + file +
         "\n"
         "# to the group plugdev (the desktop's users are in it, as Debian gives users' devices),\n"
         "# mode 0664: not to every account on the machine\n" +
         match + ", RUN+=\"/bin/chgrp plugdev" + paths + "\", RUN+=\"/bin/chmod 0664" + paths +
         "\"";
}

// Only the pointer to `magic` is kept, so the text must outlive the journal, as a literal does.
TSharedJournal::TSharedJournal(std::string path, const char* magic, std::size_t limit,
                               std::function<bool(const std::string&, const std::string&)> check,
                               std::function<bool(long)> live, long self)
    : FPath(std::move(path)),
      FMagic(magic),
      FLimit(limit),
      FCheck(std::move(check)),
      FLive(std::move(live)),
      FSelf(self) {}

// magic, "holder PID" a line per holder, "device ...", then the values.
bool TSharedJournal::Read(TSharedEntry& out) const {
  if (FPath.empty()) return false;
  std::istringstream in(ReadStateFile(FPath, FLimit));
  std::string line;
  if (!std::getline(in, line) || line != FMagic) return false;
  // Filled while parsing, so after a false return `out` may hold part of an entry and must not be
  // used.
  out = TSharedEntry{};
  // The loop stops at the first line that is not a holder, and that line is then parsed as the
  // device line.
  while (std::getline(in, line) && line.rfind("holder ", 0) == 0) {
    long pid = 0;
    if (!Pid(line.substr(7), pid) || out.Holders.size() >= kMaxHolders) return false;
    out.Holders.push_back(pid);
  }
  // The device line; an older entry named a node's identity so.
  if (out.Holders.empty()) return false;
  if (line.rfind("device ", 0) == 0)
    out.Device = line.substr(7);
  else if (line.rfind("identity ", 0) == 0)
    out.Device = line.substr(9);
  else
    return false;
  std::ostringstream rest;
  rest << in.rdbuf();
  out.Values = rest.str();
  return !out.Device.empty() && FCheck(out.Device, out.Values);
}

bool TSharedJournal::Write(const TSharedEntry& entry) const {
  if (FPath.empty()) return false;
  std::string text = std::string(FMagic) + "\n";
  for (long pid : entry.Holders) text += "holder " + std::to_string(pid) + "\n";
  text += "device " + entry.Device + "\n" + entry.Values;
  return WriteStateFile(FPath, text);
}

std::vector<long> TSharedJournal::OthersLive(const std::vector<long>& holders) const {
  // Drops this process, dead holders and repeats: with self 20 and 30 dead, {10, 20, 10, 30}
  // becomes {10}.
  std::vector<long> out;
  for (long pid : holders)
    if (pid != FSelf && FLive(pid) && std::find(out.begin(), out.end(), pid) == out.end())
      out.push_back(pid);
  return out;
}

bool TSharedJournal::Join(const std::string& device, const std::function<std::string()>& values) {
  if (FPath.empty()) return false;
  const TFolderLock lock(FPath);
  TSharedEntry entry;
  if (Read(entry) && entry.Device == device) {
    // A later change by the same copy writes nothing and does not call `values`, which would now
    // read its own change.
    if (std::find(entry.Holders.begin(), entry.Holders.end(), FSelf) != entry.Holders.end())
      return true;
    // A holder killed meanwhile left its change: the values are still the
    // ones from before the first change.
    entry.Holders = OthersLive(entry.Holders);
    entry.Holders.push_back(FSelf);
    return Write(entry);
  }
  // Reached without a valid entry for this device. `values` runs with the folder locked and must
  // not call a journal in the same folder: flock would wait on this process's own other
  // descriptor.
  entry = TSharedEntry{{FSelf}, device, values()};
  return Write(entry);
}

bool TSharedJournal::Leave(TSharedEntry& putBack) {
  const TFolderLock lock(FPath);
  TSharedEntry entry;
  if (!Read(entry) ||
      std::find(entry.Holders.begin(), entry.Holders.end(), FSelf) == entry.Holders.end())
    return false;
  // Writing the shortened list also clears out dead holders, so the last live one will find itself
  // alone.
  if (std::vector<long> others = OthersLive(entry.Holders); !others.empty()) {
    entry.Holders = std::move(others);
    Write(entry);
    return false;
  }
  // Removed while the lock is held, so no second copy can claim the same values.
  unlink(FPath.c_str());
  putBack = std::move(entry);
  return true;
}

void TSharedJournal::Keep() {
  // Goes like Leave, but the old values are dropped with the entry. The next Join then records the
  // kept settings as the ones to put back.
  const TFolderLock lock(FPath);
  TSharedEntry entry;
  if (!Read(entry) ||
      std::find(entry.Holders.begin(), entry.Holders.end(), FSelf) == entry.Holders.end())
    return;
  if (std::vector<long> others = OthersLive(entry.Holders); !others.empty()) {
    entry.Holders = std::move(others);
    Write(entry);
    return;
  }
  unlink(FPath.c_str());
}

bool TSharedJournal::Recover(const std::string& device, TSharedEntry& putBack) {
  if (FPath.empty()) return false;
  const TFolderLock lock(FPath);
  TSharedEntry entry;
  if (!Read(entry) || entry.Device != device) return false;
  // One live holder is enough to leave the entry alone; that copy will put the values back or keep
  // the change.
  for (long pid : entry.Holders)
    if (FLive(pid)) return false;
  unlink(FPath.c_str());
  putBack = std::move(entry);
  return true;
}

bool TSharedJournal::Current(TSharedEntry& out) const {
  if (FPath.empty()) return false;
  const TFolderLock lock(FPath);
  return Read(out);
}

void TSharedJournal::Rewrite(const std::function<void(TSharedEntry&)>& change) {
  if (FPath.empty()) return;
  const TFolderLock lock(FPath);
  TSharedEntry entry;
  if (!Read(entry) ||
      std::find(entry.Holders.begin(), entry.Holders.end(), FSelf) == entry.Holders.end())
    return;
  // Write does not run FCheck on the result, so a change that breaks the kind's format makes each
  // later Read refuse the entry. The lock is held here too, so `change` must not call the journal.
  change(entry);
  Write(entry);
}

}  // namespace dinput::evdev
