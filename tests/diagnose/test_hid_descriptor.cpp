// The buttons a HID report descriptor declares, counted as the kernel's
// HID parser would see them: usage ranges, variable fields limited by their
// report count, constant padding left out, several reports, and descriptors
// cut short or nested without end refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "diagnose/HidDescriptor.h"

namespace {

using diagnose::CountHidButtons;

// A stick as the VM's uhid device declares it: X, Y, twist, throttle, a hat
// and 12 buttons, padded to a byte.
const std::vector<std::uint8_t> kStick = {
    0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x09, 0x01, 0xA1, 0x00, 0x09, 0x30, 0x09, 0x31, 0x15, 0x00,
    0x26, 0xFF, 0x03, 0x75, 0x0A, 0x95, 0x02, 0x81, 0x02, 0xC0, 0x09, 0x35, 0x26, 0xFF, 0x00, 0x75,
    0x08, 0x95, 0x01, 0x81, 0x02, 0x09, 0x36, 0x81, 0x02, 0x09, 0x39, 0x25, 0x07, 0x35, 0x00, 0x46,
    0x3B, 0x01, 0x65, 0x14, 0x75, 0x04, 0x81, 0x42, 0x65, 0x00, 0x05, 0x09, 0x19, 0x01, 0x29, 0x0C,
    0x25, 0x01, 0x75, 0x01, 0x95, 0x0C, 0x81, 0x02, 0x75, 0x04, 0x95, 0x01, 0x81, 0x03, 0xC0};

// A button box of 128 buttons in one variable field (Usage Minimum 1,
// Usage Maximum 128, 2-byte items).
const std::vector<std::uint8_t> kButtonBox = {0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x05, 0x09, 0x19,
                                              0x01, 0x2A, 0x80, 0x00, 0x15, 0x00, 0x25, 0x01, 0x75,
                                              0x01, 0x96, 0x80, 0x00, 0x81, 0x02, 0xC0};

// Two reports (IDs 1 and 2), 32 buttons each on the same usages 1..32 in
// the first and 33..64 in the second, a Push/Pop around the second, and a
// usage given with its page in 4 bytes.
const std::vector<std::uint8_t> kTwoReports = {
    0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x85, 0x01, 0x05, 0x09, 0x19, 0x01, 0x29, 0x20, 0x15,
    0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x20, 0x81, 0x02, 0xA4, 0x85, 0x02, 0x19, 0x21, 0x29,
    0x40, 0x81, 0x02, 0xB4, 0x0B, 0x41, 0x00, 0x09, 0x00, 0x95, 0x01, 0x81, 0x02, 0xC0};

// Two hat switches in one variable field of two 4-bit reports, and a third
// hat usage beyond the report count that carries nothing.
const std::vector<std::uint8_t> kTwoHats = {0x05, 0x01, 0x09, 0x05, 0xA1, 0x01, 0x09, 0x39,
                                            0x09, 0x39, 0x09, 0x39, 0x15, 0x00, 0x25, 0x07,
                                            0x75, 0x04, 0x95, 0x02, 0x81, 0x42, 0xC0};

TEST(HidDescriptor, ButtonsAndHatsAreCountedAsDeclared) {
  const struct {
    const char* Name;
    const std::vector<std::uint8_t>* Bytes;
    int Count, Highest, Hats;
  } cases[] = {
      {"stick", &kStick, 12, 12, 1},
      {"128-button box", &kButtonBox, 128, 128, 0},
      {"two reports", &kTwoReports, 65, 65, 0},
      {"two hats", &kTwoHats, 0, 0, 2},
  };
  for (const auto& c : cases) {
    const auto b = CountHidButtons(c.Bytes->data(), c.Bytes->size());
    EXPECT_TRUE(b.Valid) << c.Name << ": " << b.Fault;
    EXPECT_EQ(b.Count, c.Count) << c.Name;
    EXPECT_EQ(b.Highest, c.Highest) << c.Name;
    EXPECT_EQ(b.Hats, c.Hats) << c.Name;
  }
}

TEST(HidDescriptor, AVariableFieldHasOnlyAsManyButtonsAsReports) {
  // Usages 1..16 declared, but only 8 one-bit reports.
  const std::vector<std::uint8_t> d = {0x05, 0x09, 0x19, 0x01, 0x29, 0x10,
                                       0x75, 0x01, 0x95, 0x08, 0x81, 0x02};
  EXPECT_EQ(CountHidButtons(d.data(), d.size()).Count, 8);
  // The same as an array (a button number per report): any of the 16.
  const std::vector<std::uint8_t> array = {0x05, 0x09, 0x19, 0x01, 0x29, 0x10,
                                           0x75, 0x08, 0x95, 0x02, 0x81, 0x00};
  EXPECT_EQ(CountHidButtons(array.data(), array.size()).Count, 16);
  // A constant field (padding) has none.
  const std::vector<std::uint8_t> constant = {0x05, 0x09, 0x19, 0x01, 0x29, 0x10,
                                              0x75, 0x01, 0x95, 0x10, 0x81, 0x03};
  EXPECT_EQ(CountHidButtons(constant.data(), constant.size()).Count, 0);
}

// A hostile descriptor: 580 array fields, each declaring buttons 1 to 65535.
// The kernel maps at most 12288 usages of a field; no more are counted, so
// the work stays what the kernel's own would be.
TEST(HidDescriptor, AFieldCountsNoMoreUsagesThanTheKernelMaps) {
  std::vector<std::uint8_t> d = {0x05, 0x09, 0x75, 0x10, 0x95, 0x01};
  for (int i = 0; i < 580; ++i) d.insert(d.end(), {0x19, 0x01, 0x2A, 0xFF, 0xFF, 0x81, 0x00});
  const diagnose::THidButtons b = CountHidButtons(d.data(), d.size());
  EXPECT_TRUE(b.Valid) << b.Fault;
  EXPECT_EQ(b.Count, 12288);
  EXPECT_EQ(b.Highest, 12288);
}

TEST(HidDescriptor, ADescriptorThatMakesNoSenseIsRefused) {
  const std::vector<std::vector<std::uint8_t>> bad = {
      {0x05},                               // an item cut short
      {0x26, 0xFF},                         // a 2-byte item with one byte
      {0xFE, 0x10, 0x01, 0x00},             // a long item cut short
      {0xB4},                               // a pop without a push
      std::vector<std::uint8_t>(17, 0xA4),  // pushes without end
  };
  for (const auto& d : bad) {
    const auto b = CountHidButtons(d.data(), d.size());
    EXPECT_FALSE(b.Valid) << d.size() << " bytes";
    EXPECT_FALSE(b.Fault.empty());
  }
  EXPECT_TRUE(CountHidButtons(nullptr, 0).Valid) << "empty is nothing, not a fault";
  // The widest range there is, 65536 usages, is counted as far as the
  // kernel maps a field (12288 usages), not refused.
  const std::vector<std::uint8_t> widest = {0x05, 0x09, 0x19, 0x00, 0x2A, 0xFF,
                                            0xFF, 0x95, 0x01, 0x81, 0x00};
  EXPECT_EQ(CountHidButtons(widest.data(), widest.size()).Count, 12287) << "usage 0 is none";
}

}  // namespace

// A descriptor of some 800 nested collections (the kernel takes up to 4 KiB
// of one): every item has its line, whole, with its name, and the indent
// stops at a depth no real device nests to, saying the depth past it.
TEST(HidDescriptor, DeeplyNestedCollectionsDecodeToOneWholeLineEach) {
  std::vector<std::uint8_t> d = {0x05, 0x01, 0x09, 0x04};  // Usage Page, Usage (Joystick)
  constexpr int kDepth = 800;
  for (int i = 0; i < kDepth; ++i) d.insert(d.end(), {0xa1, 0x00});  // Collection (Physical)
  for (int i = 0; i < kDepth; ++i) d.push_back(0xc0);                // End Collection
  const std::string text = diagnose::DecodeHidItems(d.data(), d.size());
  std::size_t lines = 0, ends = 0, longest = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "every line ends";
    const std::string line = text.substr(at, end - at);
    ++lines;
    ends += line.find("End Collection") != std::string::npos;
    longest = std::max(longest, line.size());
    at = end + 1;
  }
  EXPECT_EQ(lines, 2u + 2 * kDepth);
  EXPECT_EQ(ends, static_cast<std::size_t>(kDepth));
  EXPECT_LT(longest, 120u) << "the indent is capped";
  EXPECT_NE(text.find("[depth 799] Collection (Physical)"), std::string::npos);
}
