// The eight monitored axes. A slot 0..7 indexes every per-axis array; the
// window's row controls carry slot + 1 in their names.
#pragma once

#include <cstdint>

#include "platform/dinput/dinput.h"

constexpr int kAxisSlots = 8;

// The slot's field of the state record: lX, lY, lZ, lRx, lRy, lRz, then the
// two sliders.
inline std::int32_t SlotValue(const dinput::DIJOYSTATE2& state, int slot) {
  switch (slot) {
    case 0: return state.lX;
    case 1: return state.lY;
    case 2: return state.lZ;
    case 3: return state.lRx;
    case 4: return state.lRy;
    case 5: return state.lRz;
    case 6: return state.rglSlider[0];
    default: return state.rglSlider[1];
  }
}

// |a - b| with the 32-bit signed difference, as the step meter and the
// deviation band measure it (wrapping, never undefined).
inline std::int32_t AxisDistance(std::int32_t a, std::int32_t b) {
  const auto d =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
  return d < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(d)) : d;
}

struct TSlotInfo {
  const char* Caption;
  std::uint8_t Red, Green, Blue;
};

// Captions and colours: black, red, navy, olive, purple, teal, blue, fuchsia.
constexpr TSlotInfo kSlotInfo[kAxisSlots] = {
    {"X", 0, 0, 0},      {"Y", 255, 0, 0},    {"Z", 0, 0, 128},       {"rX", 128, 128, 0},
    {"rY", 128, 0, 128}, {"rZ", 0, 128, 128}, {"Slider1", 0, 0, 255}, {"Slider2", 255, 0, 255},
};
