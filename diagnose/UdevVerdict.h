// Will udev call it a joystick? SDL, Steam and most games list only the
// nodes udev marks ID_INPUT_JOYSTICK=1, which its input_id builtin decides
// from the capabilities alone (systemd's src/udev/udev-builtin-input_id.c,
// test_pointers). The verdict, the reason in a user's words, and where it is
// no joystick the hwdb block that makes it one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dinput/evdev/classify.h"

namespace diagnose {

struct TUdevVerdict {
  bool Joystick = false;
  std::string Reason;  // why, or why not
  std::string Fix;     // the id-input hwdb block, where one helps; "" otherwise
};

TUdevVerdict UdevJoystickVerdict(const dinput::evdev::TCapabilities& caps, std::uint16_t bus,
                                 std::uint16_t vendor, std::uint16_t product);

}  // namespace diagnose
