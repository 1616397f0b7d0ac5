// Scaling a device's logical axis range to DirectInput's default 0..65535.
#pragma once

#include <cstdint>

namespace dinput {

// MulDiv as Windows does it: a * b / c with a 64-bit product, rounded to
// nearest (halves away from zero); -1 when c is 0.
std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c);

// The formula Windows applies to an absolute axis with logical range
// [min, max]: the centre goes to 32767, each half is scaled on its own, and
// values outside the range clamp. A degenerate range (min >= max) reads as
// the centre.
std::int32_t ScaleAxis(std::int32_t value, std::int32_t min, std::int32_t max);

}  // namespace dinput
