// Which event nodes count as game controllers, on the capability sets real
// devices report (as `evtest` lists them).
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/dinput/udev_rules.h"

using dinput::evdev::IsGameController;
using dinput::evdev::TCapabilities;

namespace {

// Checks which devices IsGameController accepts, and how the kernel's sysfs bitmaps are read into
// bit sets. The device table lists keys, axes and properties by their codes; Caps turns a row into
// the bit sets the classifier takes, and the first test compares its answer with the row's. The
// second test goes the other way, from the kernel's text to single bits.
struct TDeviceCase {
  const char* Name;
  // A list only points at its numbers. They last as long as the kDevices object they initialise,
  // so a case built inside a function must not outlive it.
  std::initializer_list<unsigned> Keys, Abs, Props;
  bool Controller;
};

TCapabilities Caps(const TDeviceCase& c) {
  TCapabilities caps;
  // The code is the index of the bit; set throws for a code past the end of the set.
  for (unsigned k : c.Keys) caps.Keys.set(k);
  for (unsigned a : c.Abs) caps.Abs.set(a);
  for (unsigned p : c.Props) caps.Props.set(p);
  return caps;
}

// A keyboard's first rows of ordinary keys.
#define KEYBOARD_KEYS \
  KEY_ESC, KEY_1, KEY_2, KEY_3, KEY_Q, KEY_W, KEY_E, KEY_A, KEY_S, KEY_D, KEY_ENTER

// Several rows differ in just what should decide. The pedals count with three axes and no button,
// while one button without an axis does not. The motion sensors have six axes, all of which the
// gamepad has too, and are told apart by INPUT_PROP_ACCELEROMETER. Touchpad, pen and touchscreen
// report X and Y as a stick does, but with touch or tool keys.
const TDeviceCase kDevices[] = {
    {"flight stick (12 buttons, throttle, hat)",
     {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2, BTN_TOP, BTN_TOP2, BTN_PINKIE, BTN_BASE, BTN_BASE2,
      BTN_BASE3, BTN_BASE4, BTN_BASE5, BTN_BASE6},
     {ABS_X, ABS_Y, ABS_RZ, ABS_THROTTLE, ABS_HAT0X, ABS_HAT0Y},
     {},
     true},
    {"gamepad (xpad)",
     {BTN_A, BTN_B, BTN_X, BTN_Y, BTN_TL, BTN_TR, BTN_SELECT, BTN_START, BTN_MODE, BTN_THUMBL,
      BTN_THUMBR},
     {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_HAT0X, ABS_HAT0Y},
     {},
     true},
    {"rudder pedals, three axes and no buttons", {}, {ABS_X, ABS_Y, ABS_RZ}, {}, true},
    {"racing wheel", {BTN_TRIGGER, BTN_THUMB, BTN_THUMB2}, {ABS_X, ABS_Y, ABS_Z}, {}, true},
    {"one button and no axis", {BTN_TRIGGER}, {}, {}, false},
    {"a gamepad's motion sensors (DualShock 4)",
     {},
     {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ},
     {INPUT_PROP_ACCELEROMETER},
     false},
    {"keyboard", {KEYBOARD_KEYS}, {}, {}, false},
    {"keyboard with a volume wheel", {KEYBOARD_KEYS}, {ABS_VOLUME}, {}, false},
    {"mouse", {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA}, {}, {}, false},
    {"touchpad",
     {BTN_LEFT, BTN_TOOL_FINGER, BTN_TOUCH, BTN_TOOL_DOUBLETAP},
     {ABS_X, ABS_Y, ABS_MT_POSITION_X, ABS_MT_POSITION_Y},
     {INPUT_PROP_POINTER},
     false},
    {"tablet pen", {BTN_TOOL_PEN, BTN_STYLUS, BTN_TOUCH}, {ABS_X, ABS_Y, ABS_PRESSURE}, {}, false},
    {"touchscreen", {BTN_TOUCH}, {ABS_X, ABS_Y}, {INPUT_PROP_DIRECT}, false},
};

}  // namespace

TEST(Classify, RealCapabilitySets) {
  for (const TDeviceCase& c : kDevices)
    EXPECT_EQ(IsGameController(Caps(c)), c.Controller)
        << c.Name << ": expected "
        << (c.Controller ? "a game controller" : "not a game controller");
}

TEST(Classify, SysfsBitmapsAsTheKernelWritesThem) {
  std::bitset<KEY_CNT> keys;
  // A flight stick's key bitmap: BTN_TRIGGER..BTN_BASE6 (0x120..0x12b), in
  // 64-bit words, the most significant first.
  ASSERT_TRUE(dinput::evdev::ParseSysfsBitmap("fff00000000 0 0 0 0\n", keys));
  // The first of five words holds bits 256 to 319. Its fff stands 32 bits up, which gives bits 288
  // to 299, or 0x120 to 0x12b. The count shows that no other bit was set.
  EXPECT_EQ(keys.count(), 12u);
  EXPECT_TRUE(keys[BTN_TRIGGER]);
  EXPECT_TRUE(keys[BTN_BASE6]);
  std::bitset<ABS_CNT> abs;
  // X, Y, Rz, throttle and a hat: bits 0, 1, 5, 6, 16 and 17.
  ASSERT_TRUE(dinput::evdev::ParseSysfsBitmap("30063\n", abs));
  EXPECT_TRUE(abs[ABS_X] && abs[ABS_Y] && abs[ABS_RZ] && abs[ABS_THROTTLE] && abs[ABS_HAT0X] &&
              abs[ABS_HAT0Y]);
  EXPECT_EQ(abs.count(), 6u);
  std::bitset<INPUT_PROP_CNT> props;
  // Hexadecimal 40 is bit 6; read as a decimal number it would set bits 3 and 5 instead.
  ASSERT_TRUE(dinput::evdev::ParseSysfsBitmap("40\n", props));
  EXPECT_TRUE(props[INPUT_PROP_ACCELEROMETER]);
  EXPECT_FALSE(dinput::evdev::ParseSysfsBitmap("", props)) << "nothing read";
  EXPECT_FALSE(dinput::evdev::ParseSysfsBitmap("12x4", props)) << "no bitmap";
}
