// The state record's slots: each slot reads its own field.
#include <gtest/gtest.h>

#include <cstring>

#include "input/AxisSlots.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

// Pins the byte layout of the 272-byte state record and the sizes stated by the data formats.
// Values are placed at literal byte offsets and read back through SlotValue or the named fields,
// so a moved field or a swapped slot shows up.
TEST(StateRecord, EachSlotReadsItsFieldAtItsOffset) {
  // Offsets of lX .. rglSlider[1] in the 272-byte record.
  const std::size_t offsets[kAxisSlots] = {0, 4, 8, 12, 16, 20, 24, 28};
  for (int slot = 0; slot < kAxisSlots; ++slot) {
    unsigned char bytes[sizeof(DIJOYSTATE2)] = {};
    // Non-zero and different for each slot, so a read from the wrong slot gives 0 and not a
    // plausible value.
    const std::int32_t value = 1000 + slot;
    std::memcpy(bytes + offsets[slot], &value, sizeof(value));
    DIJOYSTATE2 state;
    std::memcpy(&state, bytes, sizeof(state));
    for (int other = 0; other < kAxisSlots; ++other)
      EXPECT_EQ(SlotValue(state, other), other == slot ? value : 0)
          << "value placed for slot " << slot << ", read from slot " << other;
  }
}

TEST(StateRecord, HatAndButtonsSitWhereTheRecordSaysAndTheFormatsMatchIt) {
  unsigned char bytes[sizeof(DIJOYSTATE2)] = {};
  const std::uint32_t centred = 0xFFFFFFFFu;
  std::memcpy(bytes + 32, &centred, 4);
  // Eight axes of 4 bytes put the first hat at 32; four hats of 4 bytes put the buttons at 48, so
  // the last button is byte 175.
  bytes[48 + 127] = 0x80;
  DIJOYSTATE2 state;
  std::memcpy(&state, bytes, sizeof(state));
  EXPECT_EQ(state.rgdwPOV[0], centred);
  EXPECT_EQ(state.rgbButtons[127], 0x80);
  EXPECT_EQ(c_dfDIJoystick2.dwDataSize, sizeof(DIJOYSTATE2));
  // 8 axes, 4 hats, 128 buttons and 24 velocity, acceleration and force values make 164; the short
  // format has 8, 4 and 32, which makes 44.
  EXPECT_EQ(c_dfDIJoystick2.dwNumObjs, 164u);
  EXPECT_EQ(c_dfDIJoystick.dwDataSize, 80u);
  EXPECT_EQ(c_dfDIJoystick.dwNumObjs, 44u);
  EXPECT_EQ(c_dfDIKeyboard.dwDataSize, 256u);
  EXPECT_EQ(c_dfDIMouse.dwDataSize, 16u);
  EXPECT_EQ(c_dfDIMouse.dwNumObjs, 7u);
  for (const DIDATAFORMAT* f : {&c_dfDIKeyboard, &c_dfDIMouse, &c_dfDIJoystick, &c_dfDIJoystick2}) {
    EXPECT_EQ(f->dwSize, 24u);
    EXPECT_EQ(f->dwObjSize, 16u);
  }
}
