#include "diagnose/UdevVerdict.h"

#include <cstdio>

#include "tune/Hwdb.h"

namespace diagnose {
namespace {

bool AnyKey(const dinput::evdev::TCapabilities& c, unsigned from, unsigned to) {
  for (unsigned k = from; k <= to && k < KEY_CNT; ++k)
    if (c.Keys.test(k)) return true;
  return false;
}

std::string Block(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product,
                  bool accelerometer) {
  return tune::InputIdMatch(bus, vendor, product) + "\n ID_INPUT=1\n ID_INPUT_JOYSTICK=1\n" +
         (accelerometer ? " ID_INPUT_ACCELEROMETER=0\n" : "");
}

}  // namespace

TUdevVerdict UdevJoystickVerdict(const dinput::evdev::TCapabilities& c, std::uint16_t bus,
                                 std::uint16_t vendor, std::uint16_t product) {
  TUdevVerdict v;
  const bool keys = c.Keys.any();
  const bool xy = c.Abs.test(ABS_X) && c.Abs.test(ABS_Y);
  if (c.Props.test(INPUT_PROP_ACCELEROMETER) || (!keys && xy && c.Abs.test(ABS_Z))) {
    v.Reason = c.Props.test(INPUT_PROP_ACCELEROMETER)
                   ? "the device says it is an accelerometer (motion sensors)"
                   : "X, Y and Z without a single button: udev takes it for an accelerometer";
    if (!c.Props.test(INPUT_PROP_ACCELEROMETER)) v.Fix = Block(bus, vendor, product, true);
    return v;
  }
  // Joystick buttons count only where the mouse buttons do not run into
  // their range (a mouse with more than 16 buttons).
  bool joystickControls = false;
  if (!c.Keys.test(BTN_JOYSTICK - 1))
    joystickControls = AnyKey(c, BTN_JOYSTICK, BTN_DIGI - 1) ||
                       AnyKey(c, BTN_TRIGGER_HAPPY1, BTN_TRIGGER_HAPPY40) ||
                       AnyKey(c, BTN_DPAD_UP, BTN_DPAD_RIGHT);
  for (unsigned a = ABS_RX; a < ABS_PRESSURE && !joystickControls; ++a)
    joystickControls = c.Abs.test(a);
  const bool pen = c.Keys.test(BTN_STYLUS) || c.Keys.test(BTN_TOOL_PEN);
  const bool fingerOnly = c.Keys.test(BTN_TOOL_FINGER) && !c.Keys.test(BTN_TOOL_PEN);
  const bool direct = c.Props.test(INPUT_PROP_DIRECT);
  const bool mouseButton = AnyKey(c, BTN_MOUSE, BTN_JOYSTICK - 1);
  if (xy) {
    if (pen)
      v.Reason = "a pen or stylus button: udev takes it for a tablet";
    else if (fingerOnly && !direct)
      v.Reason = "a finger tool: udev takes it for a touchpad";
    else if (mouseButton)
      v.Reason = "mouse buttons with X and Y: udev takes it for a mouse";
    else if (c.Keys.test(BTN_TOUCH) || direct)
      v.Reason = "a touch button: udev takes it for a touchscreen";
    else
      v.Joystick = joystickControls;
  } else {
    v.Joystick = joystickControls;
  }
  if (v.Joystick) {
    v.Reason = "joystick buttons or axes: udev marks it ID_INPUT_JOYSTICK";
    return v;
  }
  if (v.Reason.empty())
    v.Reason = c.Keys.test(BTN_JOYSTICK - 1)
                   ? "its buttons continue the mouse buttons' range: udev does not count them as "
                     "joystick buttons"
                   : "no joystick buttons (BTN_JOYSTICK and on, BTN_TRIGGER_HAPPY, the D-pad) and "
                     "no axis from ABS_RX to ABS_HAT3Y: udev does not call it a joystick";
  // A keyboard, a mouse, a tablet or a touch device is not to be made a
  // joystick: only a device with axes of its own.
  if (!pen && !mouseButton && !fingerOnly && !c.Keys.test(BTN_TOUCH) && !direct &&
      (joystickControls || c.Abs.any()))
    v.Fix = Block(bus, vendor, product, false);
  return v;
}

}  // namespace diagnose
