#include "platform/dinput/axis_scale.h"

namespace dinput {

std::int32_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  if (c == 0) return -1;
  const std::int64_t p = static_cast<std::int64_t>(a) * b;
  std::int64_t q = p / c;
  const std::int64_t r = p % c;
  // Round to nearest: compare twice the remainder with the divisor.
  const std::int64_t r2 = r < 0 ? -r : r;
  const std::int64_t c2 = c < 0 ? -static_cast<std::int64_t>(c) : c;
  if (2 * r2 >= c2) q += ((p < 0) != (c < 0)) ? -1 : 1;
  return static_cast<std::int32_t>(q);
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
  if (value <= centre) {
    if (centre == min) return 32767;
    return MulDiv(value - min, 32767, centre - min);
  }
  return 32767 + MulDiv(value - centre, 32768, max - centre);
}

}  // namespace dinput
