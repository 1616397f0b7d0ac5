// udev's joystick verdict on real devices' capability sets (as sysfs lists
// them), with the reason and the hwdb fix where one helps.
#include <gtest/gtest.h>

#include <initializer_list>

#include "diagnose/UdevVerdict.h"

namespace {

using dinput::evdev::TCapabilities;

// Checks UdevJoystickVerdict against a table of capability sets: whether the device counts as a
// joystick, a phrase the reason must contain, and whether an hwdb fix is offered. Caps turns lists
// of key, axis and property codes into the bit sets the verdict takes, while the two larger
// devices are filled in by loops. A last check pins the full text of one fix.
TCapabilities Caps(std::initializer_list<unsigned> keys, std::initializer_list<unsigned> abs,
                   std::initializer_list<unsigned> props = {}) {
  TCapabilities c;
  for (unsigned k : keys) c.Keys.set(k);
  for (unsigned a : abs) c.Abs.set(a);
  for (unsigned p : props) c.Props.set(p);
  return c;
}

TEST(UdevVerdict, RealDevices) {
  TCapabilities throttle = Caps({}, {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_THROTTLE});
  // Sixteen codes from BTN_JOYSTICK on and 24 from BTN_TRIGGER_HAPPY1 on do not overlap, which
  // makes the 40 buttons.
  for (unsigned b = 0; b < 16; ++b) throttle.Keys.set(BTN_JOYSTICK + b);
  for (unsigned b = 0; b < 24; ++b) throttle.Keys.set(BTN_TRIGGER_HAPPY1 + b);  // 40 buttons
  TCapabilities keyboard;
  for (unsigned k = KEY_ESC; k <= KEY_Z; ++k) keyboard.Keys.set(k);
  const struct {
    const char* Name;
    TCapabilities Caps;
    bool Joystick, Fix;
    const char* Reason;
  } cases[] = {
      {"pedals: three axes, no buttons", Caps({}, {ABS_X, ABS_Y, ABS_Z}), false, true,
       "accelerometer"},
      {"pedals: two axes and a rudder", Caps({}, {ABS_X, ABS_Y, ABS_RZ}), true, false,
       "ID_INPUT_JOYSTICK"},
      {"a gamepad's motion sensors",
       Caps({}, {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ}, {INPUT_PROP_ACCELEROMETER}), false,
       false, "accelerometer"},
      {"a throttle with 40 buttons", throttle, true, false, "ID_INPUT_JOYSTICK"},
      {"a wheel",
       Caps({BTN_TRIGGER, BTN_THUMB, BTN_BASE6}, {ABS_X, ABS_Y, ABS_Z, ABS_RZ, ABS_HAT0X}), true,
       false, "ID_INPUT_JOYSTICK"},
      {"a keyboard", keyboard, false, false, "no joystick buttons"},
      {"a button box on keyboard codes with a slider: never made a joystick",
       Caps({KEY_F13, KEY_F14}, {ABS_X}), false, false, "no joystick buttons"},
      {"a slider box without buttons", Caps({}, {ABS_X}), false, true, "no joystick buttons"},
      {"a mouse", Caps({BTN_LEFT, BTN_RIGHT}, {ABS_X, ABS_Y}), false, false, "mouse"},
  };
  for (const auto& c : cases) {
    // Each row gets the same bus, vendor and product, so verdicts can differ only through the
    // capabilities.
    const auto v = diagnose::UdevJoystickVerdict(c.Caps, 0x03, 0x044F, 0xB687);
    EXPECT_EQ(v.Joystick, c.Joystick) << c.Name << ": " << v.Reason;
    EXPECT_NE(v.Reason.find(c.Reason), std::string::npos) << c.Name << ": " << v.Reason;
    EXPECT_EQ(!v.Fix.empty(), c.Fix) << c.Name;
  }
  // Compared whole, since the match line needs the ids as four upper-case hex digits and the
  // properties each need their leading space.
  EXPECT_EQ(
      diagnose::UdevJoystickVerdict(Caps({}, {ABS_X, ABS_Y, ABS_Z}), 0x03, 0x044F, 0xB687).Fix,
      "id-input:modalias:input:b0003v044FpB687*\n"
      " ID_INPUT=1\n ID_INPUT_JOYSTICK=1\n ID_INPUT_ACCELEROMETER=0\n");
}

}  // namespace
