#include "platform/dinput/axis_scale.h"

namespace dinput {

namespace {

// a * b / c rounded to nearest, halves away from zero; the axis differences
// of a full 32-bit range need 64 bits.
std::int64_t MulDiv64(std::int64_t a, std::int64_t b, std::int64_t c) {
  const std::int64_t p = a * b;
  std::int64_t q = p / c;
  const std::int64_t r = p % c;
  const std::int64_t r2 = r < 0 ? -r : r;
  const std::int64_t c2 = c < 0 ? -c : c;
  if (2 * r2 >= c2) q += ((p < 0) != (c < 0)) ? -1 : 1;
  return q;
}

}  // namespace

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) return -1;
  return static_cast<std::int32_t>(MulDiv64(a, b, c));
}

std::int32_t ScaleAxis(std::int32_t value, std::int32_t min, std::int32_t max) {
  if (min >= max) return 32767;
  if (value <= min) return 0;
  if (value >= max) return 65535;
  const std::int64_t sum = static_cast<std::int64_t>(min) + max;
  // round((min + max) / 2) with halves upward, so that a signed range such
  // as -32768..32767 has its centre at 0.
  const std::int64_t up = sum + 1;
  const std::int32_t centre =
      min == 0 ? (max >> 1) : static_cast<std::int32_t>(up >= 0 ? up / 2 : -((-up + 1) / 2));
  const std::int64_t v = value;
  if (value <= centre) {
    if (centre == min) return 32767;
    return static_cast<std::int32_t>(MulDiv64(v - min, 32767, std::int64_t{centre} - min));
  }
  return static_cast<std::int32_t>(32767 + MulDiv64(v - centre, 32768, std::int64_t{max} - centre));
}

}  // namespace dinput
