// SDL's numbering of a device's controls, worked out by hand from the rules
// of its evdev driver (src/joystick/linux/SDL_sysjoystick.c, ConfigJoystick
// and GuessIfAxesAreDigitalHat).
#include <gtest/gtest.h>

#include "sdl/SdlLayout.h"

namespace {

using dinput::TAxisValues;

TEST(SdlLayout, ButtonsFromBtnJoystickUpThenTheCodesBelow) {
  std::bitset<KEY_CNT> keys;
  for (unsigned code : {BTN_0, BTN_TRIGGER, BTN_THUMB, BTN_TRIGGER_HAPPY1, KEY_A, KEY_MAX})
    keys.set(code);
  const auto layout = sdl::SdlLayout(keys, {});
  const struct {
    unsigned Code;
    const char* Name;
  } cases[] = {{BTN_TRIGGER, "b0"}, {BTN_THUMB, "b1"}, {BTN_TRIGGER_HAPPY1, "b2"},
               {KEY_A, "b3"},       {BTN_0, "b4"},  // KEY_A (30) comes before BTN_0
               {KEY_MAX, ""},                       // SDL's loop stops short of KEY_MAX
               {BTN_TOP, ""}};                      // not on the device
  for (const auto& c : cases)
    EXPECT_EQ(sdl::SdlKeyName(layout, c.Code), c.Name) << "code " << c.Code;
}

TEST(SdlLayout, HatsThatLookDigitalAreHatsAndTheRestAreAxes) {
  const TAxisValues stickAxis{0, 1023, 0, 3, 0};
  const TAxisValues unit{-1, 1, 0, 0, 0};
  const TAxisValues bare{-127, 127, 0, 0, 0};  // no fuzz, flat or resolution: digital
  const TAxisValues analog{0, 255, 0, 0, 15};  // a flat: an analog pair
  std::map<unsigned, TAxisValues> abs = {
      {ABS_X, stickAxis},    {ABS_Y, stickAxis},  {ABS_HAT0X, unit},
      {ABS_HAT0Y, unit},     {ABS_HAT1X, bare},   {ABS_HAT1Y, bare},
      {ABS_HAT2X, analog},   {ABS_HAT2Y, analog}, {ABS_HAT3X, unit},  // half a hat is still a hat
      {ABS_MISC, stickAxis}, {ABS_MAX, stickAxis}};  // SDL's loop stops short of ABS_MAX
  const auto layout = sdl::SdlLayout({}, abs);
  const struct {
    unsigned Code;
    const char* Name;
  } cases[] = {{ABS_X, "a0"},
               {ABS_Y, "a1"},
               {ABS_HAT0X, "h0.8/h0.2"},
               {ABS_HAT0Y, "h0.1/h0.4"},
               {ABS_HAT1X, "h1.8/h1.2"},
               {ABS_HAT2X, "a2"},
               {ABS_HAT2Y, "a3"},
               {ABS_HAT3X, "h2.8/h2.2"},
               {ABS_MISC, "a4"},
               {ABS_MAX, ""},
               {ABS_Z, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(sdl::SdlAbsName(layout, c.Code), c.Name) << "code " << c.Code;
  EXPECT_FALSE(sdl::SdlDigitalHat(nullptr, nullptr));
  EXPECT_FALSE(sdl::SdlDigitalHat(&unit, &analog));  // both halves must agree
}

}  // namespace
