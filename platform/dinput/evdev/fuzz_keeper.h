// The kernel's fuzz, shared by every reader of a device: zeroed while any
// copy of this program reads the device (holding it or reading beside the
// one that does), so the step meter sees the true step, and put back when
// the last lets go. Before it is zeroed, the device's own values go to a
// journal entry in a folder only the user controls, with every copy that
// reads it as a holder; the entry goes once they are back. A copy that finds
// an entry whose holders are all gone (killed, crashed) puts them back; the
// other copies read the device's own fuzz there.
#pragma once

#include <linux/input.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "platform/dinput/evdev/nodes.h"
#include "platform/state_dir.h"

struct libevdev;

namespace dinput::evdev {

// The folder of what this program keeps about devices (the fuzz journal,
// the devices' defaults): the program's one state folder.
using ::StateDir;
using ::StateDirCandidate;

// A file of that folder read whole, never through a link and never more
// than `limit` bytes ("" otherwise); and written whole, by rename, mode 0600.
std::string ReadStateFile(const std::string& path, std::size_t limit);
bool WriteStateFile(const std::string& path, const std::string& text);

// A live copy of this program (the same executable), not any process: a
// journal's holder that is not one left what it changed behind.
bool HolderIsLiveCopy(long pid);

class TFuzzKeeper {
 public:
  // Reads the fuzz from the kernel at the moment of acquiring (not what was
  // seen at opening: another copy may have held it at 0 then), keeps it and
  // sets it to 0.
  void Zero(int fd, libevdev* dev, const TNodeInfo& node);
  // Puts back only the fuzz, so a range set meanwhile by another program (a
  // calibration) stays.
  void Restore(int fd, libevdev* dev, const TNodeInfo& node);
  // The device is gone: the kernel keeps nothing to restore.
  void Forget(const TNodeInfo& node);
  // The device's own fuzz of an axis while it is held.
  int Saved(unsigned code) const { return FSaved[code]; }
  // Whether the kernel has this program's 0 now: never without a journal
  // entry that would put the device's own values back.
  bool Zeroed() const { return FZeroed; }
  // The axis was tuned while held: the kernel keeps 0 for this program, and
  // the tuned fuzz is what comes back, now also after a kill.
  void Retune(unsigned code, int fuzz, int fd, libevdev* dev, const TNodeInfo& node);

 private:
  std::array<int, ABS_CNT> FSaved{};
  bool FZeroed = false;
};

struct TJournalEntry {
  std::vector<long> Holders;  // the copies that read it with the fuzz at 0
  std::string Identity;
  std::map<unsigned, int> Fuzz;  // the device's own, by axis code
};

// The journal entry of a node, read and checked; false without a valid one.
bool ReadJournal(const std::string& node, TJournalEntry& out);

// Holders that are all gone left the device with fuzz 0: puts its own
// values back (only for the same device, and only where the kernel still has
// the 0) and removes the entry. True when there was such an entry.
bool RecoverFuzz(int fd, libevdev* dev, const TNodeInfo& node);

// The device's own fuzz while a live copy of this program reads it with the
// fuzz at 0, from the journal entry; empty otherwise.
std::map<unsigned, int> PublishedFuzz(const TNodeInfo& node, int fd);

}  // namespace dinput::evdev
