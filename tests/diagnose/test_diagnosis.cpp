// The diagnosis's checks that need no kernel: hats and unusual codes on
// real devices' axis sets, joydev's correction against the one the kernel
// sets up, and SDL's numbers in a line.
#include <gtest/gtest.h>
#include <linux/joystick.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "diagnose/Diagnosis.h"

namespace {

using diagnose::EVerdict;
using dinput::TAxisValues;

// The first two numbers are the minimum and maximum and the last is the flat. This axis has no
// flat, which the joydev figures further down rely on.
const TAxisValues kStickAxis{0, 1023, 0, 3, 0};
// The three values -1, 0 and 1 of a digital hat axis.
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
       1,
       EVerdict::Ok,
       "1 hat on hat codes",
       ""},
      {"a hat with a flat, taken for axes",
       {{ABS_X, kStickAxis},
        {ABS_Y, kStickAxis},
        {ABS_HAT0X, {0, 255, 0, 0, 15}},
        {ABS_HAT0Y, {0, 255, 0, 0, 15}}},
       -1,
       EVerdict::Warning,
       "SDL takes it for axes (a2, a3)",
       "SDL_LINUX_DIGITAL_HATS=1"},
      {"half a hat",
       {{ABS_HAT1Y, kUnit}},
       -1,
       EVerdict::Warning,
       "ABS_HAT1Y without ABS_HAT1X: half a hat",
       ""},
      {"a hat on one axis",
       {{ABS_X, kStickAxis}, {ABS_RZ, {0, 7, 0, 0, 0}}},
       1,
       EVerdict::Warning,
       "ABS_RZ takes only 8 values (0..7): a hat sent as one axis",
       "newer kernel"},
      {"axes past the named ones",
       {{ABS_X, kStickAxis}, {ABS_MISC, kStickAxis}, {ABS_MISC + 1, kStickAxis}},
       -1,
       EVerdict::Warning,
       "ABS_MISC+1 is past the named axes: SDL numbers it (a2)",
       ""},
      {"an axis on a multitouch code",
       {{ABS_X, kStickAxis}, {ABS_MT_SLOT, kStickAxis}},
       -1,
       EVerdict::Warning,
       "ABS_MT_SLOT is a multitouch code",
       ""},
      {"two hats folded into one",
       {{ABS_HAT0X, kUnit}, {ABS_HAT0Y, kUnit}},
       2,
       EVerdict::Warning,
       "declares 2 hat switches, evdev has 1",
       "newer kernel"},
  };
  for (const auto& c : cases) {
    const auto check = diagnose::HatsAndCodes(c.Abs, c.DeclaredHats);
    EXPECT_EQ(check.Verdict, c.Verdict) << c.Name << ": " << check.Facts;
    EXPECT_NE(check.Facts.find(c.Says), std::string::npos) << c.Name << ": " << check.Facts;
    EXPECT_NE(check.Fix.find(c.Fix), std::string::npos) << c.Name << ": " << check.Fix;
    if (c.Fix.empty()) {
      EXPECT_EQ(check.Fix, "") << c.Name;
    }
  }
}

TEST(Diagnosis, JoydevCorrectionAgainstTheKernels) {
  // joydev_connect for 0..1023 with no flat: the centre 511 twice, and
  // 2^29 / 511 on each side.
  const diagnose::TJsCorrection kernel{JS_CORR_BROKEN,
                                       {511, 511, (1 << 29) / 511, (1 << 29) / 511}};
  const diagnose::TJsCorrection raw{JS_CORR_NONE, {}};
  // jscal's result for a stick that reaches only 100..720 around 410.
  const diagnose::TJsCorrection calibrated{JS_CORR_BROKEN,
                                           {400, 420, (1 << 29) / 300, (1 << 29) / 300}};
  const std::map<unsigned, TAxisValues> abs = {{ABS_X, kStickAxis}, {ABS_Y, kStickAxis}};
  const std::vector<unsigned> axes = {ABS_X, ABS_Y};

  auto c = diagnose::JoydevCorrection(axes, {kernel, kernel}, abs);
  EXPECT_EQ(c.Verdict, EVerdict::Ok) << c.Facts;
  // jscal -s with an axis marked "no correction": js programs see raw values.
  c = diagnose::JoydevCorrection(axes, {kernel, raw}, abs);
  EXPECT_EQ(c.Verdict, EVerdict::Warning) << c.Facts;
  EXPECT_NE(c.Facts.find("js axis 1 (ABS_Y): no correction: js passes the raw 0..1023"),
            std::string::npos)
      << c.Facts;
  // The kernel's own "none": an axis whose range is one value.
  const std::map<unsigned, TAxisValues> flatY = {{ABS_X, kStickAxis}, {ABS_Y, {7, 7, 0, 0, 0}}};
  EXPECT_EQ(diagnose::JoydevCorrection(axes, {kernel, raw}, flatY).Verdict, EVerdict::Ok);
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
  // BTN_TRIGGER to BTN_BASE6 are 12 consecutive codes and become b0-b11. The two further buttons
  // continue as b12 and b13 but form a run of their own, because their codes do not follow on from
  // BTN_BASE6.
  for (unsigned code = BTN_TRIGGER; code <= BTN_BASE6; ++code) keys.set(code);
  keys.set(BTN_TRIGGER_HAPPY1);
  keys.set(BTN_TRIGGER_HAPPY2);
  const std::map<unsigned, TAxisValues> abs = {
      {ABS_X, kStickAxis}, {ABS_Y, kStickAxis}, {ABS_HAT0X, kUnit}, {ABS_HAT0Y, kUnit}};
  EXPECT_EQ(diagnose::SdlControlsText(sdl::SdlLayout(keys, abs)),
            "axes: a0-a1 ABS_X...ABS_Y; hats: h0 ABS_HAT0X/ABS_HAT0Y; buttons: b0-b11 "
            "BTN_TRIGGER...BTN_BASE6, b12-b13 BTN_TRIGGER_HAPPY1...BTN_TRIGGER_HAPPY2");
  // An empty layout still names all three kinds, each with "none", so the line keeps its shape.
  EXPECT_EQ(diagnose::SdlControlsText(sdl::SdlLayout({}, {})),
            "axes: none; hats: none; buttons: none");
}

// The verdict follows udev's database where udev has handled the node, and
// the fix is there whenever the database lacks the mark.
TEST(Diagnosis, UdevsDatabaseDecidesAndAMissingMarkHasItsFix) {
  dinput::evdev::TCapabilities xyz, xyRz, stick, keyboard;
  for (unsigned a : {ABS_X, ABS_Y, ABS_Z}) xyz.Abs.set(a);
  for (unsigned a : {ABS_X, ABS_Y, ABS_RZ}) xyRz.Abs.set(a);
  stick.Abs = xyRz.Abs;
  stick.Keys.set(BTN_TRIGGER);
  for (unsigned k = KEY_ESC; k <= KEY_Z; ++k) keyboard.Keys.set(k);
  using TProps = std::map<std::string, std::string>;
  const struct {
    const char* Name;
    dinput::evdev::TCapabilities Caps;
    TProps Udev;
    EVerdict Verdict;
    std::string Says, Fix;
  } cases[] = {
      {"pedals taken for an accelerometer",
       xyz,
       {{"ID_INPUT", "1"}, {"ID_INPUT_ACCELEROMETER", "1"}},
       EVerdict::Problem,
       "from the capabilities: X, Y and Z without a single button",
       " ID_INPUT_JOYSTICK=1\n ID_INPUT_ACCELEROMETER=0\n"},
      {"pedals the rules would mark but the database does not",
       xyRz,
       {{"ID_INPUT", "1"}},
       EVerdict::Problem,
       "no ID_INPUT_JOYSTICK; its rules alone would say otherwise",
       " ID_INPUT=1\n ID_INPUT_JOYSTICK=1\n"},
      {"a stick udev marked",
       stick,
       {{"ID_INPUT", "1"}, {"ID_INPUT_JOYSTICK", "1"}},
       EVerdict::Ok,
       "ID_INPUT_JOYSTICK=1; from the capabilities",
       ""},
      {"a stick udev has not handled", stick, {}, EVerdict::Warning, "nothing for this node", ""},
      // Handled is having an entry, as the doors table has it too: one
      // without ID_INPUT is udev's word, not a node it has not seen.
      {"a stick udev handled without marking it",
       stick,
       {{"ID_PATH", "platform-uhid"}},
       EVerdict::Problem,
       "no ID_INPUT_JOYSTICK; its rules alone would say otherwise",
       " ID_INPUT=1\n ID_INPUT_JOYSTICK=1\n"},
      {"a keyboard",
       keyboard,
       {{"ID_INPUT", "1"}, {"ID_INPUT_KEYBOARD", "1"}},
       EVerdict::Problem,
       "no joystick buttons",
       ""},
  };
  for (const auto& c : cases) {
    const auto check =
        diagnose::UdevClassification(c.Caps, c.Udev, "Pedals\x1b", 0x03, 0x044F, 0xB687);
    EXPECT_EQ(check.Verdict, c.Verdict) << c.Name << ": " << check.Facts;
    EXPECT_NE(check.Facts.find(c.Says), std::string::npos) << c.Name << ": " << check.Facts;
    if (c.Fix.empty()) {
      EXPECT_EQ(check.HwdbBlock, "") << c.Name;
    } else {
      EXPECT_NE(check.HwdbBlock.find(c.Fix), std::string::npos)
          << c.Name << ": " << check.HwdbBlock;
      EXPECT_EQ(
          check.HwdbBlock.rfind("# Pedals\\x1B\nid-input:modalias:input:b0003v044FpB687*\n", 0), 0u)
          << check.HwdbBlock;
    }
  }
}

}  // namespace

// The access rules the diagnosis proposes name the node kind, the bus and
// a joystick's event node (or the HID device's own raw node): a keyboard or
// mouse claiming the same ids (0001:0001 is the AT keyboard's) gets no seat
// access from them; and where one on the machine has the same bus and ids,
// none is proposed.
TEST(Diagnosis, TheProposedAccessRulesNeverTakeInAKeyboardOrMouse) {
  const std::string event =
      diagnose::SeatAccessRule(diagnose::ESeatNode::Event, 0x0003, 0x0001, 0x0001);
  for (const char* part :
       {"SUBSYSTEM==\"input\"", "KERNEL==\"event*\"", "ENV{ID_INPUT_JOYSTICK}==\"1\"",
        "ATTRS{id/bustype}==\"0003\"", "ATTRS{id/vendor}==\"0001\"", "ATTRS{id/product}==\"0001\"",
        "TAG+=\"uaccess\""})
    EXPECT_NE(event.find(part), std::string::npos) << part << " in " << event;
  const std::string raw =
      diagnose::SeatAccessRule(diagnose::ESeatNode::Hidraw, 0x0005, 0x054C, 0x09CC);
  for (const char* part : {"SUBSYSTEM==\"hidraw\"", "KERNEL==\"hidraw*\"",
                           "KERNELS==\"0005:054C:09CC.*\"", "TAG+=\"uaccess\""})
    EXPECT_NE(raw.find(part), std::string::npos) << part << " in " << raw;

  // A machine with an AT keyboard (0011:0001:0001), a mouse 0003:046d:c077
  // and a pad 0003:054c:09cc.
  char dir[] = "/tmp/axiscope-sysfs-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string sys = dir;
  const auto node = [&](const char* name, const char* bus, const char* vendor, const char* product,
                        const char* keys) {
    const std::string device = sys + "/" + name + "/device";
    std::filesystem::create_directories(device + "/id");
    std::filesystem::create_directories(device + "/capabilities");
    std::ofstream(device + "/id/bustype") << bus << "\n";
    std::ofstream(device + "/id/vendor") << vendor << "\n";
    std::ofstream(device + "/id/product") << product << "\n";
    std::ofstream(device + "/capabilities/key") << keys << "\n";
  };
  node("event0", "0011", "0001", "0001", "fffffffffffffffe");            // KEY_ESC and on
  node("event1", "0003", "046d", "c077", "1f0000 0 0 0 0");              // BTN_LEFT..BTN_EXTRA
  node("event2", "0003", "054c", "09cc", "0 7fff000000000000 0 0 0 0");  // BTN_SOUTH..BTN_THUMBR
  EXPECT_NE(diagnose::NoSeatAccessRule(0x0011, 0x0001, 0x0001, "", sys).find("event0 (a keyboard)"),
            std::string::npos);
  EXPECT_NE(diagnose::NoSeatAccessRule(0x0003, 0x046d, 0xc077, "", sys).find("event1 (a mouse)"),
            std::string::npos);
  EXPECT_EQ(diagnose::NoSeatAccessRule(0x0003, 0x0001, 0x0001, "", sys), "")
      << "another bus: the AT keyboard is not matched";
  EXPECT_EQ(diagnose::NoSeatAccessRule(0x0003, 0x054c, 0x09cc, "", sys), "") << "the pad alone";
  // The pad's own touchpad (mouse buttons, the pad's HID device) counts
  // only when the pad is not named.
  node("event3", "0003", "054c", "09cc", "1f0000 0 0 0 0");
  std::filesystem::create_directories(sys + "/hid-pad");
  std::filesystem::create_directory_symlink(sys + "/hid-pad", sys + "/event2/device/device");
  std::filesystem::create_directory_symlink(sys + "/hid-pad", sys + "/event3/device/device");
  EXPECT_EQ(diagnose::NoSeatAccessRule(0x0003, 0x054c, 0x09cc, "/dev/input/event2", sys), "");
  EXPECT_NE(diagnose::NoSeatAccessRule(0x0003, 0x054c, 0x09cc, "", sys).find("event3 (a mouse)"),
            std::string::npos);
  // A keyboard collection of the controller's own HID device counts: its
  // keys reach the raw node the rule would give.
  node("event4", "0003", "054c", "09cc", "fffffffffffffffe");
  std::filesystem::create_directory_symlink(sys + "/hid-pad", sys + "/event4/device/device");
  EXPECT_NE(diagnose::NoSeatAccessRule(0x0003, 0x054c, 0x09cc, "/dev/input/event2", sys)
                .find("event4 (a keyboard)"),
            std::string::npos);
  std::filesystem::remove_all(sys + "/event4");
  // A pad's own key (an Xbox pad's share button, KEY_RECORD) is no keyboard
  // beside it.
  node("event5", "0003", "045e", "0b12", "8000000000 0 0");
  EXPECT_EQ(diagnose::NoSeatAccessRule(0x0003, 0x045e, 0x0b12, "/dev/input/event5", sys), "");
  const std::string refused = diagnose::SeatAccessRules(0x0011, 0x0001, 0x0001, true, "", sys);
  EXPECT_EQ(refused.find("uaccess"), std::string::npos) << refused;
  EXPECT_EQ(refused.rfind("no rule is proposed", 0), 0u) << refused;
  const std::string rules =
      diagnose::SeatAccessRules(0x0003, 0x054c, 0x09cc, true, "/dev/input/event2", sys);
  EXPECT_EQ(rules.rfind(diagnose::kSeatAccessRulesFile, 0), 0u) << rules;
  EXPECT_NE(rules.find("KERNELS==\"0003:054C:09CC.*\""), std::string::npos) << rules;
  std::filesystem::remove_all(sys);
}
