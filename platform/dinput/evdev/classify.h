// Is an event node a game controller? The rule of udev's input_id builtin,
// decided from the node's capabilities alone: no kernel is needed, so a
// table of real devices' capability sets can test it.
#pragma once

#include <linux/input.h>

#include <bitset>

namespace dinput::evdev {

struct TCapabilities {
  std::bitset<KEY_CNT> Keys;
  std::bitset<ABS_CNT> Abs;
  std::bitset<INPUT_PROP_CNT> Props;
};

// Enough joystick buttons and axes, and not a tablet, touchpad, mouse or
// keyboard.
bool IsGameController(const TCapabilities& caps);

}  // namespace dinput::evdev
