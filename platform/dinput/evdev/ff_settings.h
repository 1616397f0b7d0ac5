// A force-feedback device's gain and autocentre, which every program
// shares and the kernel cannot be asked for: set by writing FF_GAIN and
// FF_AUTOCENTER, and put back to what the driver sets when the device is
// plugged in (full gain; lg4ff's autocentre off, other drivers' full),
// however this program ends. The first change writes a journal entry in
// the state folder; a copy that finds the entry of a holder that is gone
// puts the values back. Kept at the user's request, the entry goes.
#pragma once

#include <string>

#include "platform/dinput/evdev/nodes.h"

namespace dinput::evdev {

class TFfSettings {
 public:
  // 0 or the errno; the first change journals the values to put back
  // (none is made without a journal: EPERM then).
  int SetGain(int fd, const TNodeInfo& node, const std::string& driver, int percent);
  int SetAutocentre(int fd, const TNodeInfo& node, const std::string& driver, int percent);
  // Puts back what was changed, and removes the entry.
  void Restore(int fd, const TNodeInfo& node);
  // The changes stay: the entry goes.
  void Keep(const TNodeInfo& node);
  bool Changed() const { return FChanged; }

 private:
  int Set(int fd, const TNodeInfo& node, const std::string& driver, unsigned code, int percent);
  bool FChanged = false;
};

// A holder that is gone left its changes: puts them back, when the entry
// is for this same device. True when it did.
bool RecoverFfSettings(const TNodeInfo& node);

}  // namespace dinput::evdev
