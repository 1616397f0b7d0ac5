// A wheel driver's own settings in sysfs (lg4ff: the rotation range in
// degrees, the combined pedals, and autocentre where the driver has it),
// shared by every program: read, changed, and put back. The first change
// of a wheel writes its values to a journal entry in the state folder; the
// entry goes once they are back. A copy that finds the entry of a holder
// that is gone (killed, crashed) puts them back. Kept at the user's request,
// the entry goes and the values stay.
#pragma once

#include <string>
#include <vector>

#include "platform/dinput/parts.h"

namespace dinput::evdev {

// The driver's folder of the wheel behind an event node, when its driver
// is one whose settings this knows (lg4ff); "" otherwise.
std::string WheelFolder(const std::string& node);
std::vector<TWheelSetting> ReadWheelSettings(const std::string& node);
// Sets one ("" or why not); the first change journals the values to put back.
TResult SetWheelSetting(const std::string& node, const std::string& name, int value);
// Lets go of what this program changed in the wheel's folder (as
// WheelFolder gave it, also once the wheel is gone), as RestoreLeds does.
bool RestoreWheelSettings(const std::string& folder);
// The user keeps what was changed: the entry goes, nothing is put back.
void KeepWheelSettings(const std::string& folder);
// A holder that is gone left its changes: puts them back. True when it did.
bool RecoverWheelSettings(const std::string& node);
// The udev rule that lets the seat's users change them, for this wheel.
std::string WheelSettingsRule(const std::string& node);
// The same for the wheel's HID device folder.
std::string WheelSettingsRuleOf(const std::string& folder);

}  // namespace dinput::evdev
