// Will udev call it a joystick? SDL, Steam and most games list only the
// nodes udev marks ID_INPUT_JOYSTICK=1. udev's verdict and its reason (the
// rules the controller list follows too), and where it is no joystick the
// hwdb block that makes it one.
#pragma once

#include <cstdint>
#include <string>

#include "platform/dinput/udev_rules.h"

namespace diagnose {

struct TRulesVerdict {
  bool Joystick = false;
  std::string Reason;  // why, or why not
  std::string Fix;     // the id-input hwdb block, where one helps; "" otherwise
};

// The id-input hwdb block that marks the device a joystick (and no
// accelerometer, where udev took it for one).
std::string JoystickBlock(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product,
                          bool notAccelerometer);

TRulesVerdict UdevJoystickVerdict(const dinput::evdev::TCapabilities& caps, std::uint16_t bus,
                                  std::uint16_t vendor, std::uint16_t product);

}  // namespace diagnose
