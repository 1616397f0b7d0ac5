#include "platform/dinput/udev_rules.h"

#include <fstream>

namespace dinput::evdev {
namespace {

bool IsJoystickButton(unsigned code) {
  return (code >= BTN_JOYSTICK && code < BTN_DIGI) ||
         (code >= BTN_TRIGGER_HAPPY1 && code <= BTN_TRIGGER_HAPPY40) ||
         (code >= BTN_DPAD_UP && code <= BTN_DPAD_RIGHT);
}

bool AnyKey(const TCapabilities& c, unsigned from, unsigned to) {
  for (unsigned k = from; k <= to && k < KEY_CNT; ++k)
    if (c.Keys.test(k)) return true;
  return false;
}

bool IsJoystickAxis(unsigned code) {
  return code == ABS_X || code == ABS_Y || (code >= ABS_RX && code < ABS_PRESSURE);
}

}  // namespace

bool HasKeyboardKeys(const TCapabilities& caps) { return AnyKey(caps, KEY_ESC, BTN_MISC - 1); }

TUdevVerdict UdevJoystickVerdict(const TCapabilities& c) {
  TUdevVerdict v;
  const bool keys = c.Keys.any();
  const bool xy = c.Abs.test(ABS_X) && c.Abs.test(ABS_Y);
  const bool sensors = c.Props.test(INPUT_PROP_ACCELEROMETER);
  const bool xyzAlone = !keys && xy && c.Abs.test(ABS_Z);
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
  // The block that would mark it a joystick: never for motion sensors, a
  // keyboard, a mouse, a tablet or a touch device, only for a device with
  // axes or joystick controls of its own; nor for a device with keyboard
  // keys, whose every key udev's seat access would let the user read.
  const bool markable = !sensors && !pen && !mouseButton && !fingerOnly &&
                        !c.Keys.test(BTN_TOUCH) && !direct && !HasKeyboardKeys(c) &&
                        (joystickControls || c.Abs.any());
  v.Fix = !markable  ? EUdevFix::None
          : xyzAlone ? EUdevFix::JoystickNotAccelerometer
                     : EUdevFix::Joystick;
  if (sensors || xyzAlone) {
    v.Reason = sensors ? "the device says it is an accelerometer (motion sensors)"
                       : "X, Y and Z without a single button: udev takes it for an accelerometer";
    return v;
  }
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
  return v;
}

bool SysfsCapabilities(const std::string& node, TCapabilities& out) {
  const std::string dir = "/sys/class/input/" + node.substr(node.rfind('/') + 1) + "/device/";
  const auto line = [&](const char* file) {
    std::ifstream in(dir + file);
    std::string text;
    std::getline(in, text);
    return text;
  };
  out = {};
  // Pedals without a button list a key bitmap of "0": every file is there.
  return ParseSysfsBitmap(line("capabilities/key"), out.Keys) &&
         ParseSysfsBitmap(line("capabilities/abs"), out.Abs) &&
         ParseSysfsBitmap(line("properties"), out.Props);
}

TNodeVerdict UdevVerdictOfNode(const TCapabilities& caps,
                               const std::map<std::string, std::string>& properties) {
  TNodeVerdict v;
  v.Rules = UdevJoystickVerdict(caps);
  v.Handled = !properties.empty();
  const auto mark = properties.find("ID_INPUT_JOYSTICK");
  v.Joystick = v.Handled ? mark != properties.end() && mark->second == "1" : v.Rules.Joystick;
  return v;
}

bool IsGameController(const TCapabilities& caps) {
  const TUdevVerdict udev = UdevJoystickVerdict(caps);
  if (!udev.Joystick && udev.Fix != EUdevFix::JoystickNotAccelerometer) return false;
  // Never what a pointer or a mouse may be: a touch or tool button, a
  // pointer property, the button just below the joystick range.
  if (caps.Keys[BTN_TOOL_PEN] || caps.Keys[BTN_STYLUS] || caps.Keys[BTN_TOOL_FINGER] ||
      caps.Keys[BTN_TOUCH])
    return false;
  if (caps.Props[INPUT_PROP_DIRECT] || caps.Props[INPUT_PROP_POINTER]) return false;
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
