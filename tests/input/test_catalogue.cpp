// The controller list's lines.
#include <gtest/gtest.h>

#include <cstring>

#include "input/Catalogue.h"
#include "platform/dinput/backend.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace {

// Checks the text of one line in the controller list: index, product name, then vendor and product
// id as four upper-case hex digits each. Every case fills a zeroed device record by hand and
// compares the joined line with the expected string, so no backend or simulated controller takes
// part.
struct LineCase {
  const char* name;
  std::int32_t index;
  std::string product;
  std::uint16_t vendor, productId;
  std::string expected;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class ListLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ListLine, ReadsIndexNameVendorAndProduct) {
  const LineCase& p = GetParam();
  DIDEVICEINSTANCEA info;
  std::memset(&info, 0, sizeof(info));
  info.guidProduct = dinput::MakeProductGuid(p.vendor, p.productId);
  // Set to a text other than the product name, so a line built from the instance name would fail
  // the comparison.
  std::memcpy(info.tszInstanceName, "Instance", 8);
  // A 260-character name takes up the full field and leaves no terminating zero, so the reader has
  // to stop at the field's end.
  std::memcpy(info.tszProductName, p.product.data(), std::min<std::size_t>(p.product.size(), 260));
  EXPECT_EQ(JoyListLine(p.index, info).toStdString(), p.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ListLine,
    ::testing::Values(LineCase{"Example", 2, "Stick", 0x0A1B, 0x00C3, "2 Stick VID=0A1B PID=00C3"},
                      LineCase{"FirstIsZero", 0, "Pad", 0xFFFF, 0xABCD, "0 Pad VID=FFFF PID=ABCD"},
                      LineCase{"PaddedBelow1000", 10, "Wheel", 0x0001, 0x0FFF,
                               "10 Wheel VID=0001 PID=0FFF"},
                      LineCase{"EmptyName", 1, "", 0x1234, 0x5678, "1  VID=1234 PID=5678"},
                      LineCase{"NameFillingTheField", 3, std::string(260, 'N'), 1, 2,
                               "3 " + std::string(260, 'N') + " VID=0001 PID=0002"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
