// The button and hat event log: compares each sample with its own memory of
// the last logged states and writes one line per change.
#pragma once

#include <array>
#include <cstdint>

#include "platform/dinput/dinput.h"

class TMonitorView;

class TButtonLog {
 public:
  void Reset();
  void Step(const dinput::DIJOYSTATE2& state, TMonitorView& view);

  std::array<std::uint8_t, 128> FPrevButtons{};
  std::uint32_t FPrevHat = 0xFFFFFFFFu;  // -1: centred or not yet seen
};
