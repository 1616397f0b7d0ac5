// Tuning an axis live, putting the defaults back, and a kept tune through udev, on real kernel
// devices in the test VM (uinput, uhid and its own USB bus).
#include "EvdevFixture.h"

using namespace evdevtest;

// A tune is live for every program at once, the program's own scaling
// follows, and the tuned fuzz (not the old one) is what comes back on
// release; the device's values from its plug-in are its defaults.
TEST_F(Evdev, ATuneIsLiveAndTheScalingFollows) {
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  ASSERT_FALSE(node.empty());
  const input_absinfo own = AbsOf(node, ABS_X);
  ASSERT_EQ(own.fuzz, 3);
  auto& m = Open();
  DIJOYSTATE2 s{};
  ASSERT_TRUE(ReadUntil(0, s, [](auto&) { return true; }));
  dinput::IAxisTuning* source = dinput::TuningOf(m.Joystick(0));
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->TuneAxis(ABS_X, Tune(900, 100, {}, {})).Error, EINVAL) << "min above max";
  EXPECT_EQ(source->TuneAxis(ABS_HAT3X, Tune({}, {}, 0, 0)).Error, EINVAL) << "an axis it lacks";
  EXPECT_EQ(AbsOf(node, ABS_X).minimum, own.minimum) << "a refused tune changes nothing";
  ASSERT_EQ(source->TuneAxis(ABS_X, Tune(100, 923, 7, 0)).Reason, "");
  const input_absinfo now = AbsOf(node, ABS_X);
  EXPECT_EQ(now.minimum, 100);
  EXPECT_EQ(now.maximum, 923);
  EXPECT_EQ(now.flat, 0);
  EXPECT_EQ(now.fuzz, 0) << "held: the program's own 0";
  stick.Send(923, 512, 128, 0, 8, 0);
  EXPECT_TRUE(ReadUntil(0, s, [](auto& r) { return r.lX == 65535; })) << "read " << s.lX;
  stick.Send(100, 512, 128, 0, 8, 0);
  EXPECT_TRUE(ReadUntil(0, s, [](auto& r) { return r.lX == 0; })) << "read " << s.lX;
  const auto defaults = source->Defaults();
  ASSERT_TRUE(defaults.count(ABS_X));
  EXPECT_EQ(defaults.at(ABS_X),
            (dinput::TAxisValues{own.minimum, own.maximum, own.resolution, own.fuzz, own.flat}));
  manager.reset();
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 7) << "the tuned fuzz comes back, not the old one";
  EXPECT_EQ(AbsOf(node, ABS_X).maximum, 923);
}

// A holder killed after a tune leaves the tuned values once any copy starts
// again; --defaults puts the plug-in values back, and --tune refuses text.
TEST_F(Evdev, AKilledHolderLeavesTheTuneAndDefaultsPutItBack) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  ASSERT_FALSE(node.empty());
  const input_absinfo own = AbsOf(node, ABS_X);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    TdxInputManager m(1);
    m.FJoyFormat = c_dfDIJoystick2;
    m.InitDevices();
    m.SetActiveMask(4);
    DIJOYSTATE2 s{};
    m.GetJoyState(0, s);
    dinput::IAxisTuning* source = dinput::TuningOf(m.Joystick(0));
    const char ok = source && source->TuneAxis(ABS_X, Tune({}, {}, 9, 0)).Done() ? 1 : 0;
    (void)!write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 0);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  {
    TWatcher next({"--list"});
    EXPECT_EQ(next.End(0), 0);
  }
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 9) << "the tuned fuzz, put back by the next copy";
  EXPECT_EQ(AbsOf(node, ABS_X).flat, 0);
  {
    TWatcher refused({"--tune", "0", "ABS_X=zero::::"});
    EXPECT_EQ(refused.End(0), 2);
  }
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 9) << "a refused tune changes nothing";
  {
    TWatcher back({"--defaults", "0"});
    EXPECT_EQ(back.End(0), 0);
  }
  const input_absinfo after = AbsOf(node, ABS_X);
  EXPECT_EQ(after.fuzz, own.fuzz);
  EXPECT_EQ(after.flat, own.flat);
  EXPECT_EQ(after.minimum, own.minimum);
  EXPECT_EQ(after.maximum, own.maximum);
}

TEST_F(Evdev, AKeptTuneComesBackAfterAReplugThroughUdev) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUdevd udev;
  if (const std::string why = udev.Start(); !why.empty()) {
    // The test VM has udev: only elsewhere may it be missing.
    if (udev.Pid < 0 && !std::getenv("AXISCOPE_VM")) GTEST_SKIP() << why;
    FAIL() << why;
  }
  const std::string other =
      "# Another controller's block, kept as it is\nevdev:input:b0003v1DD2p100Ce*\n"
      " EVDEV_ABS_02=0:4095:0:0:0\n";
  const std::string block =
      "# Tamric Test Stick\nevdev:input:b0003v1234p5678e*\n"
      " EVDEV_ABS_00=::::0\n EVDEV_ABS_01=10:1000:::0\n";
  const std::string file = other + "\n" + block;
  {
    std::filesystem::create_directories("/etc/udev/hwdb.d");
    std::ofstream("/etc/udev/hwdb.d/61-tamric-axiscope.hwdb") << other;
  }
  std::string node;
  {
    TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
    node = WaitForNode("Tamric Test Stick");
    ASSERT_FALSE(node.empty());
    ASSERT_EQ(AbsOf(node, ABS_Y).minimum, 0);
    // What is not this device's own block is refused, and nothing written:
    // another device's block, two blocks, values the kernel would misread,
    // and a node that is no game controller.
    const struct {
      const char* Name;
      std::string Node, Text;
    } refused[] = {
        {"another device's block", node, other},
        {"two blocks", node, file},
        {"min above max", node, "evdev:input:b0003v1234p5678e*\n EVDEV_ABS_00=5000:-5000:0:0:0\n"},
        {"a value past 32 bits", node,
         "evdev:input:b0003v1234p5678e*\n EVDEV_ABS_00=0:9999999999:::\n"},
        {"an axis it lacks", node, "evdev:input:b0003v1234p5678e*\n EVDEV_ABS_2F=0:1:::\n"},
        {"the block in a comment", node, "# evdev:input:b0003v1234p5678e*\n"},
    };
    for (const auto& r : refused) {
      const auto [status, said] = InstallHwdb(r.Node, r.Text);
      EXPECT_EQ(status, 2) << r.Name << ": " << said;
    }
    {
      std::ifstream kept("/etc/udev/hwdb.d/61-tamric-axiscope.hwdb");
      std::stringstream text;
      text << kept.rdbuf();
      EXPECT_EQ(text.str(), other) << "nothing was written";
    }
    // The privileged mode, with the device's block on its standard input.
    const auto [status, said] = InstallHwdb(node, block);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(AbsOf(node, ABS_Y).minimum, 10) << "applied at once through udev";
  }
  ASSERT_TRUE(WaitForNodeGone("Tamric Test Stick"));
  {
    TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
    node = WaitForNode("Tamric Test Stick");
    ASSERT_FALSE(node.empty());
    // udev applies the block when it handles the new device.
    input_absinfo y{};
    for (int i = 0; i < 1500 && (y = AbsOf(node, ABS_Y)).minimum != 10; ++i)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(y.minimum, 10) << "the kept range, after a replug";
    EXPECT_EQ(y.maximum, 1000);
    EXPECT_EQ(y.flat, 0);
    EXPECT_EQ(AbsOf(node, ABS_X).flat, 0);
    // udev writes its database once it has handled the device.
    std::vector<std::string> overrides;
    for (int i = 0; i < 1500 && (overrides = tune::UdevOverrides(node)).empty(); ++i)
      std::this_thread::sleep_for(10ms);
    EXPECT_NE(std::find(overrides.begin(), overrides.end(), "EVDEV_ABS_01=10:1000:::0"),
              overrides.end())
        << "what udev applies is shown as such";
    EXPECT_EQ(tune::TwinsOf(node), 0);
    TUhidStick twin("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-2/input0");
    ASSERT_TRUE(WaitForNodes("Tamric Test Stick", 2));
    int twins = 0;
    for (int i = 0; i < 1500 && (twins = tune::TwinsOf(node)) != 1; ++i)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(twins, 1) << "the same vendor and product on another port";
  }
  std::ifstream kept("/etc/udev/hwdb.d/61-tamric-axiscope.hwdb");
  std::stringstream text;
  text << kept.rdbuf();
  EXPECT_EQ(text.str(), file) << "merged, the other block kept byte for byte";
}
