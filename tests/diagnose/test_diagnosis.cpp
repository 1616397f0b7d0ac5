// The diagnosis's checks that need no kernel: hats and unusual codes on
// real devices' axis sets, joydev's correction against the one the kernel
// sets up, and SDL's numbers in a line.
#include <gtest/gtest.h>
#include <linux/joystick.h>

#include "diagnose/Diagnosis.h"

namespace {

using diagnose::EVerdict;
using dinput::TAxisValues;

const TAxisValues kStickAxis{0, 1023, 0, 3, 0};
const TAxisValues kUnit{-1, 1, 0, 0, 0};

TEST(Diagnosis, HatsAndUnusualCodes) {
  const struct {
    const char* Name;
    std::map<unsigned, TAxisValues> Abs;
    int DeclaredHats;
    EVerdict Verdict;
    std::string Says, Fix;
  } cases[] = {
      {"stick with a hat",
       {{ABS_X, kStickAxis}, {ABS_Y, kStickAxis}, {ABS_HAT0X, kUnit}, {ABS_HAT0Y, kUnit}},
       1, EVerdict::Ok, "1 hat on hat codes", ""},
      {"a hat with a flat, taken for axes",
       {{ABS_X, kStickAxis}, {ABS_Y, kStickAxis}, {ABS_HAT0X, {0, 255, 0, 0, 15}},
        {ABS_HAT0Y, {0, 255, 0, 0, 15}}},
       -1, EVerdict::Warning, "SDL takes it for axes (a2, a3)", "SDL_LINUX_DIGITAL_HATS=1"},
      {"half a hat", {{ABS_HAT1Y, kUnit}}, -1, EVerdict::Warning,
       "ABS_HAT1Y without ABS_HAT1X: half a hat", ""},
      {"a hat on one axis", {{ABS_X, kStickAxis}, {ABS_RZ, {0, 7, 0, 0, 0}}}, 1, EVerdict::Warning,
       "ABS_RZ takes only 8 values (0..7): a hat sent as one axis", "newer kernel"},
      {"axes past the named ones",
       {{ABS_X, kStickAxis}, {ABS_MISC, kStickAxis}, {ABS_MISC + 1, kStickAxis}}, -1,
       EVerdict::Warning, "ABS_MISC+1 is past the named axes: SDL numbers it (a2)", ""},
      {"an axis on a multitouch code", {{ABS_X, kStickAxis}, {ABS_MT_SLOT, kStickAxis}}, -1,
       EVerdict::Warning, "ABS_MT_SLOT is a multitouch code", ""},
      {"two hats folded into one", {{ABS_HAT0X, kUnit}, {ABS_HAT0Y, kUnit}}, 2, EVerdict::Warning,
       "declares 2 hat switches, evdev has 1", "newer kernel"},
  };
  for (const auto& c : cases) {
    const auto check = diagnose::HatsAndCodes(c.Abs, c.DeclaredHats);
    EXPECT_EQ(check.Verdict, c.Verdict) << c.Name << ": " << check.Facts;
    EXPECT_NE(check.Facts.find(c.Says), std::string::npos) << c.Name << ": " << check.Facts;
    EXPECT_NE(check.Fix.find(c.Fix), std::string::npos) << c.Name << ": " << check.Fix;
    if (c.Fix.empty()) EXPECT_EQ(check.Fix, "") << c.Name;
  }
}

TEST(Diagnosis, JoydevCorrectionAgainstTheKernels) {
  // joydev_connect for 0..1023 with no flat: the centre 511 twice, and
  // 2^29 / 511 on each side.
  const diagnose::TJsCorrection kernel{JS_CORR_BROKEN, {511, 511, (1 << 29) / 511, (1 << 29) / 511}};
  const diagnose::TJsCorrection raw{JS_CORR_NONE, {}};
  // jscal's result for a stick that reaches only 100..720 around 410.
  const diagnose::TJsCorrection calibrated{JS_CORR_BROKEN,
                                           {400, 420, (1 << 29) / 300, (1 << 29) / 300}};
  const std::map<unsigned, TAxisValues> abs = {{ABS_X, kStickAxis}, {ABS_Y, kStickAxis}};
  const std::vector<unsigned> axes = {ABS_X, ABS_Y};

  auto c = diagnose::JoydevCorrection(axes, {kernel, raw}, abs);
  EXPECT_EQ(c.Verdict, EVerdict::Ok) << c.Facts;
  c = diagnose::JoydevCorrection(axes, {kernel, calibrated}, abs);
  EXPECT_EQ(c.Verdict, EVerdict::Warning);
  EXPECT_NE(c.Facts.find("js axis 1 (ABS_Y): full scale at 100..720, centre 410, dead zone 10; "
                         "the device reports 0..1023"),
            std::string::npos)
      << c.Facts;
  EXPECT_EQ(c.Facts.find("js axis 0"), std::string::npos) << c.Facts;
  EXPECT_NE(c.Fix.find("replug"), std::string::npos);
}

TEST(Diagnosis, SdlNumbersInRuns) {
  std::bitset<KEY_CNT> keys;
  for (unsigned code = BTN_TRIGGER; code <= BTN_BASE6; ++code) keys.set(code);
  keys.set(BTN_TRIGGER_HAPPY1);
  keys.set(BTN_TRIGGER_HAPPY2);
  const std::map<unsigned, TAxisValues> abs = {
      {ABS_X, kStickAxis}, {ABS_Y, kStickAxis}, {ABS_HAT0X, kUnit}, {ABS_HAT0Y, kUnit}};
  EXPECT_EQ(diagnose::SdlControlsText(sdl::SdlLayout(keys, abs)),
            "axes: a0-a1 ABS_X...ABS_Y; hats: h0 ABS_HAT0X/ABS_HAT0Y; buttons: b0-b11 "
            "BTN_TRIGGER...BTN_BASE6, b12-b13 BTN_TRIGGER_HAPPY1...BTN_TRIGGER_HAPPY2");
  EXPECT_EQ(diagnose::SdlControlsText(sdl::SdlLayout({}, {})),
            "axes: none; hats: none; buttons: none");
}

}  // namespace
