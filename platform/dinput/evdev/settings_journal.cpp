/*
 * Builds journal file names from a device folder's last component and parses the HID numbers in
 * it.
 */
#include "platform/dinput/evdev/settings_journal.h"

#include <cstdio>

namespace dinput::evdev {

std::string JournalPath(const std::string& folder, const char* kind) {
  const std::string dir = StateDir();
  return dir.empty() || folder.empty()
             ? std::string()
             : dir + "/" + folder.substr(folder.rfind('/') + 1) + "." + kind;
}

// All four hexadecimal fields must parse: 0003:1234:ABCD.0005 gives bus 3, vendor 0x1234, product
// 0xABCD. An empty folder gives false.
bool HidIdOf(const std::string& folder, unsigned& bus, unsigned& vendor, unsigned& product) {
  const std::string id = folder.substr(folder.rfind('/') + 1);
  unsigned instance = 0;
  return std::sscanf(id.c_str(), "%4x:%4x:%4x.%4x", &bus, &vendor, &product, &instance) == 4;
}

}  // namespace dinput::evdev
