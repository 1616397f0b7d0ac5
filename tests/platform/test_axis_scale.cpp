// Scaling a logical range to 0..65535 with the formula Windows uses.
#include <gtest/gtest.h>

#include "platform/dinput/axis_scale.h"

namespace {

// Checks ScaleAxis against a table of values, ranges and expected results, and MulDiv, with its
// rounding, on its own. ScaleCase is one row of the table, and the test body runs once for each
// row as a test of its own. The table covers both ends, the centre, values outside the range, and
// ranges that are empty or reversed.
struct ScaleCase {
  const char* name;
  std::int32_t value, min, max, expected;
};
// GoogleTest finds this by the argument's type, so it has to stay in the namespace of ScaleCase;
// without it a failing case is printed as raw bytes.
void PrintTo(const ScaleCase& c, std::ostream* os) { *os << c.name; }

class AxisScale : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(AxisScale, MapsTheLogicalRange) {
  const ScaleCase& p = GetParam();
  EXPECT_EQ(dinput::ScaleAxis(p.value, p.min, p.max), p.expected)
      << p.value << " in " << p.min << ".." << p.max;
}

// In -25..56 the value 16 is the centre, 41 steps up. Below it a value gets its share of 32767: 1
// is 26 steps up, and 26 * 32767 / 41 rounds to 20779. The widest range spans 2^32 - 1, more than
// 32 signed bits hold. Test names may contain only letters and digits here, hence "Minus25".
INSTANTIATE_TEST_SUITE_P(Ranges, AxisScale,
                         ::testing::Values(
                             // The check values of the range -25..56.
                             ScaleCase{"CentreOfMinus25To56", 16, -25, 56, 32767},
                             ScaleCase{"TopOfMinus25To56", 56, -25, 56, 65535},
                             ScaleCase{"OneInMinus25To56", 1, -25, 56, 20779},
                             ScaleCase{"Minus18InMinus25To56", -18, -25, 56, 5594},
                             ScaleCase{"BelowTheRangeClamps", -128, -25, 56, 0},
                             ScaleCase{"AboveTheRangeClamps", 57, -25, 56, 65535},
                             // A 10-bit axis moves in steps of about 64.
                             ScaleCase{"TenBitZero", 0, 0, 1023, 0},
                             ScaleCase{"TenBitOne", 1, 0, 1023, 64},
                             ScaleCase{"TenBitCentre", 511, 0, 1023, 32767},
                             ScaleCase{"TenBitAboveCentre", 512, 0, 1023, 32831},
                             ScaleCase{"TenBitTop", 1023, 0, 1023, 65535},
                             ScaleCase{"SixteenBitPassesThrough", 12345, 0, 65535, 12345},
                             ScaleCase{"SixteenBitCentre", 32767, 0, 65535, 32767},
                             ScaleCase{"SignedSixteenBit", 0, -32768, 32767, 32767},
                             ScaleCase{"SignedSixteenBitBottom", -32768, -32768, 32767, 0},
                             ScaleCase{"MinEqualsMaxReadsTheCentre", 7, 7, 7, 32767},
                             ScaleCase{"MinAboveMaxReadsTheCentre", 0, 100, -100, 32767},
                             ScaleCase{"NegativeRangeCentre", -2000, -3000, -1000, 32767},
                             ScaleCase{"WidestRange", 0, INT32_MIN, INT32_MAX, 32767}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MulDiv, RoundsToNearestAndGuardsAZeroDivisor) {
  EXPECT_EQ(dinput::MulDiv(1, 32767, 511), 64);
  // A half is rounded away from zero: 1.5 gives 2, and below -1.5 gives -2.
  EXPECT_EQ(dinput::MulDiv(3, 1, 2), 2);
  EXPECT_EQ(dinput::MulDiv(-3, 1, 2), -2);
  EXPECT_EQ(dinput::MulDiv(5, 5, 0), -1);
}

}  // namespace
