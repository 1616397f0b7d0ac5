// Where a device's absolute axes land among the eight slots, placed the
// Windows way.
#include <gtest/gtest.h>

#include <array>
#include <initializer_list>

#include "platform/dinput/state_map.h"

namespace {

// One device of the table: the axes it reports, and the axis code expected in each of the eight
// slots. An empty slot is -1, because 0 is itself a code, ABS_X.
struct TPlacementCase {
  const char* Name;
  std::initializer_list<unsigned> Abs;
  std::array<int, 8> Slots;  // X Y Z rX rY rZ Slider1 Slider2
};

// Hat axes never show up among the expected slots. An axis that finds its own slot taken moves to
// a slider while one is free: in the last row the wheel and the gas take both, so the brake gets
// no slot.
const TPlacementCase kCases[] = {
    {"flight stick with twist and throttle",
     {ABS_X, ABS_Y, ABS_RZ, ABS_THROTTLE, ABS_HAT0X, ABS_HAT0Y},
     {ABS_X, ABS_Y, -1, -1, -1, ABS_RZ, ABS_THROTTLE, -1}},
    {"rudder pedals: toe brakes and the rudder on Rz",
     {ABS_X, ABS_Y, ABS_RUDDER},
     {ABS_X, ABS_Y, -1, -1, -1, ABS_RUDDER, -1, -1}},
    {"throttle with Rz and a dial: the dial takes a slider",
     {ABS_X, ABS_Y, ABS_Z, ABS_RZ, ABS_THROTTLE, ABS_RUDDER},
     {ABS_X, ABS_Y, ABS_Z, -1, -1, ABS_RZ, ABS_THROTTLE, ABS_RUDDER}},
    {"a dial where Rz is free stays on Rz",
     {ABS_X, ABS_Y, ABS_THROTTLE, ABS_RUDDER},
     {ABS_X, ABS_Y, -1, -1, -1, ABS_RUDDER, ABS_THROTTLE, -1}},
    {"wheel: steering, accelerator, brake",
     {ABS_WHEEL, ABS_GAS, ABS_BRAKE},
     {ABS_WHEEL, ABS_GAS, -1, -1, -1, ABS_BRAKE, -1, -1}},
    {"an Xbox pad over Bluetooth: the triggers as gas and brake take the sliders",
     {ABS_X, ABS_Y, ABS_Z, ABS_RZ, ABS_GAS, ABS_BRAKE, ABS_HAT0X, ABS_HAT0Y},
     {ABS_X, ABS_Y, ABS_Z, -1, -1, ABS_RZ, ABS_GAS, ABS_BRAKE}},
    {"a wheel whose pedals find their slots taken",
     {ABS_X, ABS_Y, ABS_RZ, ABS_WHEEL, ABS_GAS, ABS_BRAKE},
     {ABS_X, ABS_Y, -1, -1, -1, ABS_RZ, ABS_WHEEL, ABS_GAS}},
};

}  // namespace

TEST(StateMap, SlotsOfRealAxisSets) {
  for (const TPlacementCase& c : kCases) {
    // The bitset drops the order in which a row lists its axes, so placement can depend on the set
    // alone.
    std::bitset<ABS_CNT> abs;
    for (unsigned code : c.Abs) abs.set(code);
    EXPECT_EQ(dinput::evdev::SlotCodes(abs), c.Slots) << c.Name;
  }
}
