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
  EXPECT_EQ(
      sdl::GuidOf("0300aaaa5e0400008e02000014010000", 3, 0x045E, 0x028E, 0x0114, "Controller"),
      "0300aaaa5e0400008e02000014010000");
  EXPECT_EQ(sdl::GuidOf("", 3, 0x045E, 0x028E, 0x0114, "Controller"),
            "030003f05e0400008e02000014010000");
  EXPECT_EQ(sdl::GuidOf("", 3, 0x044F, 0xB10A, 0x0111, "123456789"),
            SdlGuidText(SdlGuid(3, 0x044F, 0xB10A, 0x0111, "123456789")));
}

}  // namespace
