// The button and hat log.
#include <gtest/gtest.h>

#include "FakeView.h"
#include "monitor/ButtonLog.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace {

// Runs series of controller samples through the button log and compares the lines it adds to the
// view. The log keeps its own copy of the last buttons and hat, so a line depends on the
// difference from the previous Step call, and Reset puts that memory back to nothing pressed and a
// centred hat. The table covers single series; the last test covers the memory across Reset.
struct Step {
  std::vector<std::pair<int, std::uint8_t>> buttons;  // index, byte
  std::uint32_t hat;
};

struct LogCase {
  const char* name;
  std::vector<Step> samples;
  QStringList lines;
};
void PrintTo(const LogCase& c, std::ostream* os) { *os << c.name; }

class EventLog : public ::testing::TestWithParam<LogCase> {};

TEST_P(EventLog, WritesOneLinePerChangeAgainstItsOwnMemory) {
  TButtonLog log;
  log.Reset();
  TFakeView view;
  for (const Step& step : GetParam().samples) {
    DIJOYSTATE2 s{};
    // Buttons a step does not list stay 0 in the fresh record, so an empty list releases
    // everything held before.
    for (auto [index, byte] : step.buttons) s.rgbButtons[index] = byte;
    s.rgdwPOV[0] = step.hat;
    log.Step(s, view);
  }
  EXPECT_EQ(view.Buttons, GetParam().lines);
}

// The hat value that counts as centred; the cases below show that 65535 does not.
constexpr std::uint32_t C = 0xFFFFFFFFu;

// Lines number the buttons from 1, so index 127 is Pressed 128. A byte going from 128 to 1 gives a
// second press, since the whole byte is compared and not just its top bit. Hat 0 gives a line on
// the very first sample, which shows that the memory starts at centred and not at 0.
INSTANTIATE_TEST_SUITE_P(
    Samples, EventLog,
    ::testing::Values(
        LogCase{"HeldButtonGivesOneLine",
                {{{{0, 0x80}}, C}, {{{0, 0x80}}, C}, {{{0, 0x80}}, C}, {{}, C}, {{}, C}},
                {"Pressed 1", "Unpressed 1"}},
        LogCase{"PressAndReleaseBetweenSamplesGivesNone", {{{}, C}, {{}, C}}, {}},
        LogCase{"AscendingOrderThenTheHat",
                {{{{4, 0x80}, {1, 0x80}}, 9000}},
                {"Pressed 2", "Pressed 5", "HAT-9000"}},
        LogCase{"AByteFrom128To1IsAnotherPress",
                {{{{3, 128}}, C}, {{{3, 1}}, C}},
                {"Pressed 4", "Pressed 4"}},
        LogCase{"HatToEastAndBack", {{{}, C}, {{}, 9000}, {{}, C}}, {"HAT-9000", "HAT in center"}},
        LogCase{"HatNorthIsAPosition", {{{}, 0}}, {"HAT-0"}},
        LogCase{"SixteenBitCentreIsAPosition", {{{}, 65535}}, {"HAT-65535"}},
        LogCase{"UnsignedHatValue", {{{}, 0x80000000u}}, {"HAT-2147483648"}},
        LogCase{
            "Button128", {{{{127, 0x80}}, C}, {{{127, 0}}, C}}, {"Pressed 128", "Unpressed 128"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventLogMemory, HeldButtonsAndHatAtConnectAreLoggedAfterTheReset) {
  TButtonLog log;
  TFakeView view;
  DIJOYSTATE2 s{};
  s.rgbButtons[2] = 0x80;
  s.rgdwPOV[0] = 18000;
  log.Step(s, view);
  // Drops the first step's lines so that the next check sees only what the repeated sample adds.
  view.Buttons.clear();
  log.Step(s, view);
  EXPECT_TRUE(view.Buttons.isEmpty()) << "remembered";
  log.Reset();  // the connect step
  log.Step(s, view);
  EXPECT_EQ(view.Buttons, (QStringList{"Pressed 3", "HAT-18000"}));
  s.rgdwPOV[0] = C;
  // The reset also forgets the hat at 18000; without it the centred hat would count as a change
  // and give a line.
  log.Reset();
  view.Buttons.clear();
  log.Step(s, view);
  EXPECT_EQ(view.Buttons, QStringList{"Pressed 3"}) << "a centred hat gives nothing";
}

}  // namespace
