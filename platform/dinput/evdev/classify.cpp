#include "platform/dinput/evdev/classify.h"

namespace dinput::evdev {
namespace {

bool IsJoystickButton(unsigned code) {
  return (code >= BTN_JOYSTICK && code < BTN_DIGI) ||
         (code >= BTN_TRIGGER_HAPPY1 && code <= BTN_TRIGGER_HAPPY40) ||
         (code >= BTN_DPAD_UP && code <= BTN_DPAD_RIGHT);
}

bool IsJoystickAxis(unsigned code) {
  return code == ABS_X || code == ABS_Y || (code >= ABS_RX && code < ABS_PRESSURE);
}

}  // namespace

bool IsGameController(const TCapabilities& caps) {
  // Tablets, touchpads and touchscreens carry a tool or touch button.
  if (caps.Keys[BTN_TOOL_PEN] || caps.Keys[BTN_STYLUS] || caps.Keys[BTN_TOOL_FINGER] ||
      caps.Keys[BTN_TOUCH])
    return false;
  if (caps.Props[INPUT_PROP_DIRECT] || caps.Props[INPUT_PROP_POINTER]) return false;
  // A gamepad's motion sensors: six axes and no buttons, on a node of their
  // own that udev marks as an accelerometer, never as a joystick.
  if (caps.Props[INPUT_PROP_ACCELEROMETER]) return false;
  // A mouse: the button just below the joystick range.
  if (caps.Keys[BTN_JOYSTICK - 1]) return false;
  int buttons = 0, axes = 0, keys = 0;
  for (unsigned code = 0; code < KEY_CNT; ++code) {
    if (!caps.Keys[code]) continue;
    if (IsJoystickButton(code))
      ++buttons;
    else if (code >= KEY_ESC && code < BTN_MISC)
      ++keys;
  }
  for (unsigned code = 0; code < ABS_CNT; ++code)
    if (caps.Abs[code] && IsJoystickAxis(code)) ++axes;
  // A keyboard: four or more ordinary keys and no joystick buttons.
  if (keys >= 4 && buttons == 0) return false;
  return buttons + axes >= 2;
}

}  // namespace dinput::evdev
