// The kernel's fuzz, shared by every reader of a device: zeroed while this
// program holds the device, so the step meter sees the true step, and put
// back when it lets go. The device's own fuzz is published for the other
// copies of this program (the details of a controller held elsewhere).
#pragma once

#include <linux/input.h>

#include <array>
#include <map>

#include "platform/dinput/evdev/nodes.h"

struct libevdev;

namespace dinput::evdev {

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
  void Forget() { FSaved = {}; }
  // The device's own fuzz of an axis while it is held.
  int Saved(unsigned code) const { return FSaved[code]; }

 private:
  std::array<int, ABS_CNT> FSaved{};
};

// What the copy holding the device published, trusted only while the
// device's lock is held and for the same device; empty otherwise.
std::map<unsigned, int> PublishedFuzz(const TNodeInfo& node, int fd);

}  // namespace dinput::evdev
