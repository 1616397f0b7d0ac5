// A recording played into real kernel devices (uinput), so games and every
// other program see the recorded controllers.
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "platform/recording/recording.h"

struct libevdev;

namespace record {

using replay::TRecording;
using replay::TReplayOptions;

// Whether a key code is a game controller's: the buttons of sticks, pads,
// wheels and their d-pads (BTN_MISC, BTN_JOYSTICK up to BTN_GEAR_UP,
// BTN_DPAD_*, BTN_TRIGGER_HAPPY*), not a keyboard's key, a system key or
// a mouse's button.
bool IsControllerKey(unsigned code);
// Takes every keyboard and mouse code (keys, mouse buttons, relative
// axes) out of a device about to be made: a recording from a stranger
// cannot type or move the pointer. Returns the codes' names left out.
std::vector<std::string> LeaveOutKeyboardAndMouse(libevdev* dev);

// Creates a device per recording (without keyboard and mouse codes unless
// the options say any device), says its node on standard output, plays
// the events at their recorded times (all recordings on one clock) until
// the end or until `stop` is set, and removes the devices. The exit status:
// 0 done, 1 when the devices cannot be made (saying why).
int PlayIntoUinput(const std::vector<TRecording>& recordings, const TReplayOptions& options,
                   const volatile std::sig_atomic_t& stop);

}  // namespace record
