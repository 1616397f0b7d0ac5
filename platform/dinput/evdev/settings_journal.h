// What the journals of shared settings (a wheel's range, a pad's lights,
// the gain and autocentre) have in common: an entry per device in the
// private state folder, holding the values to put back and every copy of
// this program that holds a change of them. The first copy to change a
// setting writes the values it found; a copy that changes it after it
// joins the holders and leaves those values be (what it finds is the other
// copy's). The last holder to let go puts them back and removes the entry,
// or keeps the change and removes it; a copy that finds no live holder in
// an entry (each was killed, or crashed) puts them back.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/dinput/evdev/fuzz_keeper.h"

namespace dinput::evdev {

// The entry's file for the device folder: <state>/<HID device>.<kind>; ""
// without a state folder.
std::string JournalPath(const std::string& folder, const char* kind);
// The HID device's name as the folder ends with it: bus:VENDOR:PRODUCT.n.
bool HidIdOf(const std::string& folder, unsigned& bus, unsigned& vendor, unsigned& product);

// The udev rule that gives a device's settings files to the desktop's users:
// to the group plugdev, mode 0664, as Debian's rules for users' devices do
// (not to every account on the machine), said beside the rule. `match` is
// the rule's matching part, `files` the files of the matched device.
std::string PlugdevRule(const char* file, const std::string& match,
                        const std::vector<std::string>& files);

struct TSharedEntry {
  std::vector<long> Holders;  // the copies that hold the change
  std::string Device;         // what the values are of (a sysfs folder, a node's identity)
  std::string Values;         // the kind's own lines, to put back
};

class TSharedJournal {
 public:
  // `check(device, values)` says whether an entry's values are the kind's
  // (only its names and numbers: the file is read as a stranger's); `live`
  // whether a holder is still a copy of this program.
  TSharedJournal(std::string path, const char* magic, std::size_t limit,
                 std::function<bool(const std::string&, const std::string&)> check,
                 std::function<bool(long)> live = HolderIsLiveCopy, long self = getpid());

  // Before this copy's first change of `device`: it becomes a holder. The
  // values of an entry for the device stay the ones to put back, whoever
  // wrote it; without one, `values()` (read now) start it. False where the
  // entry cannot be written: nothing may be changed then.
  bool Join(const std::string& device, const std::function<std::string()>& values);
  // This copy lets go: true, with what to put back, where no other live
  // copy holds the change (the entry is gone then); where one does, the
  // change stays theirs.
  bool Leave(TSharedEntry& putBack);
  // This copy lets go and keeps the change: the entry goes with the last
  // live holder.
  void Keep();
  // A copy that starts: where no holder of the device's entry is live,
  // true with what to put back (the entry is gone then).
  bool Recover(const std::string& device, TSharedEntry& putBack);
  // The entry as it stands, checked; false without a valid one.
  bool Current(TSharedEntry& out) const;
  // Changes the values to put back, while this copy is a holder.
  void Rewrite(const std::function<void(TSharedEntry&)>& change);

 private:
  bool Read(TSharedEntry& out) const;
  bool Write(const TSharedEntry& entry) const;
  std::vector<long> OthersLive(const std::vector<long>& holders) const;

  std::string FPath;
  const char* FMagic;
  std::size_t FLimit;
  std::function<bool(const std::string&, const std::string&)> FCheck;
  std::function<bool(long)> FLive;
  long FSelf;
};

}  // namespace dinput::evdev
