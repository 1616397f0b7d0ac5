// A device's own values (range, resolution, fuzz, flat of every axis) as
// they were when this program first saw it since it was plugged in: what
// "device defaults" puts back after a tune. Kept in the state folder, so
// they outlive this program however it ends; a replug or a reboot is a new
// device, whose values are taken afresh.
#pragma once

#include <map>
#include <string>

#include "platform/dinput/axis_tune.h"
#include "platform/dinput/evdev/nodes.h"

struct libevdev;

namespace dinput::evdev {

// Records the values unless this plug-in of the device has them already.
// Where a copy of this program holds (or held, and was killed) the device
// with fuzz 0, the fuzz recorded is the device's own from its journal.
void RecordDefaults(int fd, libevdev* dev, const TNodeInfo& node);

// The recorded values of this plug-in of the device, read and checked;
// empty when there are none or they are not this device's.
std::map<unsigned, TAxisValues> ReadDefaults(const TNodeInfo& node);

// The defaults file's text, for this identity and plug-in: false for
// another device's, and for any value the kernel would not keep as it stands
// (past 32 bits, a range upside down, a negative fuzz).
bool ParseDefaults(const std::string& text, const std::string& identity, const std::string& plug,
                   std::map<unsigned, TAxisValues>& out);

}  // namespace dinput::evdev
