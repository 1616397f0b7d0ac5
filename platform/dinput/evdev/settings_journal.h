// What the journals of shared sysfs settings (a wheel's, a pad's lights)
// have in common: an entry per device in the private state folder, named
// after the HID device, holding the values to put back and the process
// that changed them. The holder puts them back and removes the entry, or
// keeps them and removes it; a later copy that finds the entry of a holder
// that is gone puts them back.
#pragma once

#include <unistd.h>

#include <string>

#include "platform/dinput/evdev/fuzz_keeper.h"

namespace dinput::evdev {

// The entry's file for the device folder: <state>/<HID device>.<kind>; ""
// without a state folder.
std::string JournalPath(const std::string& folder, const char* kind);
// The HID device's name as the folder ends with it: bus:VENDOR:PRODUCT.n.
bool HidIdOf(const std::string& folder, unsigned& bus, unsigned& vendor, unsigned& product);

// `read(path, entry)` reads and checks an entry (Holder, Folder and the
// values); `putBack(entry)` writes the values.
template <class TEntry, class FRead, class FPut>
void RestoreJournal(const std::string& path, FRead read, FPut putBack) {
  TEntry entry;
  if (path.empty() || !read(path, entry) || entry.Holder != getpid()) return;
  putBack(entry);
  unlink(path.c_str());
}

template <class TEntry, class FRead>
void KeepJournal(const std::string& path, FRead read) {
  TEntry entry;
  if (!path.empty() && read(path, entry) && entry.Holder == getpid()) unlink(path.c_str());
}

template <class TEntry, class FRead, class FPut>
bool RecoverJournal(const std::string& path, const std::string& folder, FRead read, FPut putBack) {
  TEntry entry;
  if (path.empty() || !read(path, entry) || entry.Folder != folder ||
      HolderIsLiveCopy(entry.Holder))
    return false;
  putBack(entry);
  unlink(path.c_str());
  return true;
}

}  // namespace dinput::evdev
