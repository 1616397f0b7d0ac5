// Is an event node a game controller? Decided from the node's capabilities
// alone, after the joystick part of udev's input_id builtin (joystick buttons
// and axes, no tablet, touchpad, mouse, keyboard or accelerometer); no kernel
// is needed, so a table of real devices' capability sets can test it.
#pragma once

#include <linux/input.h>

#include <bitset>

namespace dinput::evdev {

struct TCapabilities {
  std::bitset<KEY_CNT> Keys;
  std::bitset<ABS_CNT> Abs;
  std::bitset<INPUT_PROP_CNT> Props;
};

bool IsGameController(const TCapabilities& caps);

}  // namespace dinput::evdev
