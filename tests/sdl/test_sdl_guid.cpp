// SDL's joystick GUID, worked out by hand from SDL's published algorithm
// (src/joystick/SDL_joystick.c, SDL_CreateJoystickGUID; src/stdlib/
// SDL_crc16.c): the CRC is CRC-16/ARC, whose standard check value over
// "123456789" is 0xBB3D.
#include <gtest/gtest.h>

#include "sdl/SdlGuid.h"
#include "sdl/SdlReference.h"

namespace {

using sdl::SdlGuid;
using sdl::SdlGuidText;

TEST(SdlGuid, TheCrcIsCrc16Arc) {
  EXPECT_EQ(sdl::Crc16Arc("123456789"), 0xBB3D);
  EXPECT_EQ(sdl::Crc16Arc(""), 0);
  EXPECT_EQ(sdl::Crc16Arc("A"), 0x30C0);  // 0x41 through eight shifts by hand
}

TEST(SdlGuid, BusCrcVendorProductVersionLittleEndian) {
  // Bus 3 (USB), CRC 0xBB3D of the name, vendor 0x044F, product 0xB10A,
  // version 0x0111, the driver's two bytes 0.
  EXPECT_EQ(SdlGuidText(SdlGuid(0x0003, 0x044F, 0xB10A, 0x0111, "123456789")),
            "03003dbb4f0400000ab1000011010000");
  // Without a vendor the name takes the place of the ids.
  EXPECT_EQ(SdlGuidText(SdlGuid(0x0006, 0, 0, 0, "123456789")),
            "06003dbb"
            "313233343536373839"
            "000000");
  // ... its first 11 bytes and a 0, however long it is.
  EXPECT_EQ(SdlGuidText(SdlGuid(0x0006, 0, 0, 0, "123456789ABCDEF")).substr(8),
            "3132333435363738394142"
            "00");
}

// One fallback for every caller: libSDL2's own answer where it gave one;
// otherwise SDL's rules, with SDL's own name of a pad it knows (the wired
// Xbox 360 pad's GUID is the one libSDL2 gives it in the VM), else the
// device's name.
TEST(SdlGuid, LibSdlsAnswerElseItsRulesWithItsOwnPadNames) {
  sdl::TSdlView view;
  view.Joysticks.emplace_back();
  view.Joysticks.back().Node = "/dev/input/event3";
  view.Joysticks.back().Guid = "0300aaaa5e0400008e02000014010000";
  EXPECT_EQ(view.GuidOf("/dev/input/event3", 3, 0x045E, 0x028E, 0x0114, "Controller"),
            "0300aaaa5e0400008e02000014010000");
  EXPECT_EQ(view.GuidOf("/dev/input/event4", 3, 0x045E, 0x028E, 0x0114, "Controller"),
            "030003f05e0400008e02000014010000");
  // An Xbox Series pad over Bluetooth calls itself "Xbox Wireless
  // Controller"; SDL names it from its ids (libSDL2 2.26.5's answer).
  EXPECT_EQ(sdl::TSdlView{}.GuidOf("/dev/input/event5", 5, 0x045E, 0x0B13, 0x0509,
                                   "Xbox Wireless Controller"),
            "0500509d5e040000130b000009050000");
  EXPECT_EQ(sdl::TSdlView{}.GuidOf("/dev/input/event4", 3, 0x044F, 0xB10A, 0x0111, "123456789"),
            SdlGuidText(SdlGuid(3, 0x044F, 0xB10A, 0x0111, "123456789")));
}

// The one child's answer, as libSDL2 gave it: each joystick with what is
// said of it on other lines; a joystick's line cut short is no joystick.
TEST(SdlGuid, TheChildsAnswerIsReadIntoOneView) {
  const sdl::TSdlView view = sdl::ReadSdlView(
      "version 2.26.5\n"
      "joystick /dev/input/event5 030003f05e0400008e02000014010000 1 1 1\n"
      "applies /dev/input/event5 030003f05e0400008e02000014010000,Xbox 360 Controller,a:b0,\n"
      "joystick /dev/input/event7 0300aaaa 1 1 1\n"
      "joystick /dev/input/event9 03000000d20700001000000000010000 0 0 4\n"
      "unfiltered /dev/input/event5\n"
      "unfiltered /dev/input/event9\n"
      "unfiltered /dev/input/event11\n"
      "database /dev/input/event5 030003f05e0400008e02000014010000,X360,a:b0,\n"
      "own /dev/input/event9 03000000d20700001000000000010000,*,a:b2,\n"
      "garbage\n");
  EXPECT_EQ(view.Version, "2.26.5");
  ASSERT_EQ(view.Joysticks.size(), 2u) << "event7's GUID is cut short";
  const sdl::TSdlJoystick* pad = view.Find("/dev/input/event5");
  ASSERT_NE(pad, nullptr);
  EXPECT_TRUE(pad->Gamepad);
  EXPECT_EQ(pad->Type, "Xbox 360");
  EXPECT_EQ(pad->Kind, "gamepad");
  EXPECT_EQ(pad->Applies, "030003f05e0400008e02000014010000,Xbox 360 Controller,a:b0,");
  EXPECT_EQ(pad->OwnDatabase, "030003f05e0400008e02000014010000,X360,a:b0,");
  EXPECT_EQ(pad->OwnGuess, "");
  const sdl::TSdlJoystick* stick = view.Find("/dev/input/event9");
  ASSERT_NE(stick, nullptr);
  EXPECT_FALSE(stick->Gamepad);
  EXPECT_EQ(stick->Kind, "flight stick");
  EXPECT_EQ(stick->OwnGuess, "03000000d20700001000000000010000,*,a:b2,");
  EXPECT_EQ(view.Find("/dev/input/event7"), nullptr);
  EXPECT_TRUE(view.Unfiltered("/dev/input/event11"));
  EXPECT_FALSE(view.Unfiltered("/dev/input/event7"));
  EXPECT_TRUE(sdl::ReadSdlView("").Version.empty()) << "no library, no answer";
}

}  // namespace
