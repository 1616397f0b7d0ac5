// A pad's lights in the kernel's LED class (player lamps, a multicolour
// lightbar), shared by every program: read, changed, and put back. The
// first change writes every light's value to a journal entry in the state
// folder; the entry goes once they are back. A copy that finds the entry of
// a holder that is gone (killed, crashed) puts them back. Kept at the
// user's request, the entry goes and the lights stay.
#pragma once

#include <string>
#include <vector>

#include "platform/dinput/parts.h"

namespace dinput::evdev {

// The device folder whose leds/ hold the lights of the pad behind an event
// node; "" when it has none.
std::string LedFolder(const std::string& node);
// The same for the device an input device hangs from: its own lights (a
// HID device's), or its USB device's (xpad's); "" for none.
std::string LedFolderOf(const std::string& device);
std::vector<TLight> ReadLeds(const std::string& folder);
// Sets one light: its brightness, and for a multicolour one its
// intensities (empty: left). "" or why not; the first change journals the
// lights to put back.
TResult SetLed(const std::string& folder, const std::string& name, int brightness,
               const std::vector<int>& intensities);
// Lets go of what this program changed (also once the pad is gone): puts it
// back and removes the entry, or, where another copy holds a change of it
// still, leaves both to that copy (false then).
bool RestoreLeds(const std::string& folder);
// The user keeps the lights: the entry goes, nothing is put back.
void KeepLeds(const std::string& folder);
// A holder that is gone left its changes: puts them back. True when it did.
bool RecoverLeds(const std::string& node);
// The udev rule that lets the seat's users set the pad's lights.
std::string LedsRule(const std::string& folder);

}  // namespace dinput::evdev
