// --motion N [--seconds S]: the motion sensors of controller N read for S
// seconds (10 unless said) and what they say (see parts/Motion.h).
#pragma once

#include <cstdint>
#include <string>

#include "input/DxInputManager.h"

namespace parts {

int RunMotion(TdxInputManager& manager, int index, double seconds);
// The udev rule that lets the user at the seat read a pad's motion sensors.
std::string MotionAccessRule(std::uint16_t vendor, std::uint16_t product);

}  // namespace parts
