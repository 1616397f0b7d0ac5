#include "diagnose/UdevVerdict.h"

#include "tune/Hwdb.h"

namespace diagnose {

TUdevVerdict UdevJoystickVerdict(const dinput::evdev::TCapabilities& caps, std::uint16_t bus,
                                 std::uint16_t vendor, std::uint16_t product) {
  const dinput::evdev::TUdevVerdict udev = dinput::evdev::UdevJoystickVerdict(caps);
  TUdevVerdict v{udev.Joystick, udev.Reason, ""};
  if (udev.Fix != dinput::evdev::EUdevFix::None)
    v.Fix = tune::InputIdMatch(bus, vendor, product) + "\n ID_INPUT=1\n ID_INPUT_JOYSTICK=1\n" +
            (udev.Fix == dinput::evdev::EUdevFix::JoystickNotAccelerometer
                 ? " ID_INPUT_ACCELEROMETER=0\n"
                 : "");
  return v;
}

}  // namespace diagnose
