/*
 * Wraps udev's joystick verdict for the diagnosis: UdevJoystickVerdict copies the answer and its
 * reason, and adds the hwdb block from JoystickBlock when a refusal comes with a fix.
 */
#include "diagnose/UdevVerdict.h"

#include "tune/Hwdb.h"

namespace diagnose {

std::string JoystickBlock(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product,
                          bool notAccelerometer) {
  // hwdb reads a line with a leading space as a property of the match above.
  return tune::InputIdMatch(bus, vendor, product) + "\n ID_INPUT=1\n ID_INPUT_JOYSTICK=1\n" +
         (notAccelerometer ? " ID_INPUT_ACCELEROMETER=0\n" : "");
}

TRulesVerdict UdevJoystickVerdict(const dinput::evdev::TCapabilities& caps, std::uint16_t bus,
                                  std::uint16_t vendor, std::uint16_t product) {
  const dinput::evdev::TUdevVerdict udev = dinput::evdev::UdevJoystickVerdict(caps);
  TRulesVerdict v{udev.Joystick, udev.Reason, ""};
  if (!udev.Joystick && udev.Fix != dinput::evdev::EUdevFix::None)
    v.Fix = JoystickBlock(bus, vendor, product,
                          udev.Fix == dinput::evdev::EUdevFix::JoystickNotAccelerometer);
  return v;
}

}  // namespace diagnose
