// An Xbox Wireless Controller over Bluetooth on its own driver,
// hid-microsoft (uhid with the Bluetooth bus, as BlueZ hands it over): one
// controller, every control exact as its descriptor lays it out, the
// connection and address shown, no battery of the kernel's (BlueZ keeps
// it), rumble in the driver's output report and its stop also after
// SIGTERM and kill -9, SDL's GUID as libSDL2 makes it, record and replay.
#include "EvdevFixture.h"
#include "testbed/XboxBluetooth.h"
#include "testbed/XboxOnePad.h"

using namespace evdevtest;

TEST_F(Evdev, AnXboxPadOverBluetoothOnHidMicrosoftIsOneControllerWithItsOwnControlsAndRumble) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TXboxBluetooth pad;
  ASSERT_TRUE(pad.Ok());
  const std::string name = TXboxBluetooth::kName;
  const std::string node = WaitForNode(name, 15000);
  ASSERT_FALSE(node.empty()) << "hid-microsoft did not take the pad";
  {
    TWatcher list({"--list"});
    std::string out;
    for (std::string line; !(line = list.Line()).empty() && line[0] != '(';) out += line;
    EXPECT_EQ(list.End(0), 0);
    std::size_t pads = 0;
    for (std::size_t at = 0; (at = out.find("VID=045E PID=0B13", at)) != std::string::npos; ++at)
      ++pads;
    EXPECT_EQ(pads, 1u) << out;
  }
  {
    TWatcher info({"--info", "0"});
    std::string out;
    for (std::string line; !(line = info.Line(nullptr, 20000)).empty() && line[0] != '(';)
      out += line;
    EXPECT_EQ(info.End(0), 0);
    for (const char* said :
         {"vid:pid: 045E:0B13\n", "driver: microsoft\n", "bus: bluetooth\n",
          "uniq: c8:3f:26:11:22:33\n", "ABS_X slot=X min=0 max=65535",
          // Its triggers find their entries taken by the right stick: the sliders.
          "ABS_GAS slot=Slider1", "ABS_BRAKE slot=Slider2"})
      EXPECT_NE(out.find(said), std::string::npos) << said << " in:\n" << out;
    EXPECT_EQ(out.find("battery:"), std::string::npos)
        << "its battery is BlueZ's, not the kernel's";
  }

  auto& m = Open();
  TXboxBluetooth::TControls c;
  c.LeftX = 1000;
  c.LeftY = 64000;
  c.RightX = 20000;
  c.RightY = 45000;
  c.LeftTrigger = 1023;
  c.RightTrigger = 300;
  c.Hat = 3;       // east
  c.Buttons = 1u;  // A
  pad.Send(c);
  DIJOYSTATE2 s{};
  ASSERT_TRUE(ReadUntil(0, s, [](auto& r) { return r.lX == dinput::ScaleAxis(1000, 0, 65535); }))
      << "read " << s.lX;
  auto [values, pressed] = NativeRead(m, s);
  const std::map<unsigned, int> sent = {{ABS_X, 1000},   {ABS_Y, 64000},    {ABS_Z, 20000},
                                        {ABS_RZ, 45000}, {ABS_BRAKE, 1023}, {ABS_GAS, 300},
                                        {ABS_HAT0X, 1},  {ABS_HAT0Y, 0}};
  for (const auto& [code, value] : sent)
    EXPECT_EQ(values.count(code) ? values[code] : -100000, value) << dinput::CodeName(EV_ABS, code);
  EXPECT_EQ(pressed, (std::set<unsigned>{BTN_SOUTH}));
  EXPECT_EQ(s.rglSlider[0], dinput::ScaleAxis(300, 0, 1023)) << "the right trigger (gas)";
  EXPECT_EQ(s.rglSlider[1], dinput::ScaleAxis(1023, 0, 1023)) << "the left trigger (brake)";
  manager.reset();

  // Rumble at 75%: the strong and weak motors of report 3, then 0.
  TWatcher ff({"--ff", "0", "rumble", "75", "300"});
  EXPECT_EQ(ff.End(0), 0);
  std::vector<std::vector<unsigned char>> rumble;
  for (const auto& r : pad.Outputs())
    if (TXboxBluetooth::StrongOf(r) >= 0) rumble.push_back(r);
  ASSERT_FALSE(rumble.empty()) << "no rumble reached the pad";
  bool both = false;
  for (const auto& r : rumble)
    both = both || (TXboxBluetooth::StrongOf(r) >= 70 && TXboxBluetooth::WeakOf(r) >= 70);
  EXPECT_TRUE(both) << "both motors near 75%";
  EXPECT_EQ(TXboxBluetooth::StrongOf(rumble.back()), 0) << "told to stop";
  ExpectForceStopsAfterASignal("rumble", [&] {
    const int percent = LastStrength(pad.Outputs(), [](const std::vector<unsigned char>& r) {
      return std::max(TXboxBluetooth::StrongOf(r), TXboxBluetooth::WeakOf(r));
    });
    return percent < 0 ? -1 : percent * 255 / 100;
  });
  // libSDL2's own line for the pad over Bluetooth fits the driver's buttons.
  {
    const std::string said = ExpectMappingIsLibSdlsOwn(node, "libSDL2's own database");
    EXPECT_EQ(said.find("conflicts:"), std::string::npos) << said;
  }
  ExpectSdlGuidIsLibSdlsOwn(node);
  ExpectRecordingRoundTrip(
      [&](int i) {
        TXboxBluetooth::TControls c;
        c.LeftX = 3000 * i;
        c.RightY = 60000 - 2500 * i;
        c.LeftTrigger = 40 * i;
        c.Hat = i % 9;
        c.Buttons = 1u << (i % 15);
        pad.Send(c);
      },
      "/tmp/xbox-bt.evemu");
  pad.Destroy();
  EXPECT_TRUE(WaitForNodeGone(name, 10000));
}

// A wired Xbox Series X|S pad on xpad, over its own protocol (GIP): xpad's
// power-on reaches the pad before it streams; one controller, every
// control exact (the guide button from its packet of its own), rumble in
// xpad's GIP packet and its stop also after SIGTERM and kill -9, SDL's GUID
// as libSDL2 makes it, record and replay.
TEST_F(Evdev, AWiredXboxSeriesPadOnXpadSpeaksGipWithEveryControlAndRumble) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TXboxOnePad pad;
  ASSERT_EQ(pad.Error(), "");
  const std::string node = WaitForNode(TXboxOnePad::kName, 20000);
  ASSERT_FALSE(node.empty()) << "xpad did not take the pad";
  ExpectPrinted({"--info", "0"},
                {"vid:pid: 045E:0B12\n", "driver: xpad\n", "bus: usb\n",
                 "ABS_X slot=X min=-32768 max=32767", "ABS_Z slot=Z min=0 max=1023"});
  auto& m = Open();
  ASSERT_TRUE(WaitUntil([&] { return pad.PoweredOn(); }, 10000)) << "xpad sent no power-on";
  TXboxOnePad::TControls c;
  c.LeftX = 12345;
  c.LeftY = -20000;
  c.RightX = -5;
  c.RightY = 32767;
  c.LeftTrigger = 1000;
  c.RightTrigger = 17;
  c.Up = c.Right = true;
  c.A = c.LB = c.Menu = true;
  c.Guide = true;
  pad.Send(c);
  DIJOYSTATE2 s{};
  ASSERT_TRUE(
      ReadUntil(0, s, [](auto& r) { return r.lX == dinput::ScaleAxis(12345, -32768, 32767); }))
      << "read " << s.lX;
  auto [values, pressed] = NativeRead(m, s);
  // xpad turns the Y axes over (~y), as for the Xbox 360 pad.
  const std::map<unsigned, int> sent = {{ABS_X, 12345},   {ABS_Y, 19999}, {ABS_RX, -5},
                                        {ABS_RY, -32768}, {ABS_Z, 1000},  {ABS_RZ, 17},
                                        {ABS_HAT0X, 1},   {ABS_HAT0Y, -1}};
  for (const auto& [code, value] : sent)
    EXPECT_EQ(values.count(code) ? values[code] : -100000, value) << dinput::CodeName(EV_ABS, code);
  EXPECT_EQ(pressed, (std::set<unsigned>{BTN_SOUTH, BTN_TL, BTN_START, BTN_MODE}));
  manager.reset();

  TWatcher ff({"--ff", "0", "rumble", "75", "300"});
  EXPECT_EQ(ff.End(0), 0);
  std::vector<std::vector<unsigned char>> rumble;
  for (const auto& r : pad.Outputs())
    if (TXboxOnePad::StrongOf(r) >= 0) rumble.push_back(r);
  ASSERT_FALSE(rumble.empty()) << "no rumble reached the pad";
  bool both = false;
  for (const auto& r : rumble)
    both = both || (TXboxOnePad::StrongOf(r) >= 90 && TXboxOnePad::WeakOf(r) >= 90);
  EXPECT_TRUE(both) << "both motors near 75% of 127";
  EXPECT_EQ(TXboxOnePad::StrongOf(rumble.back()), 0) << "told to stop";
  ExpectForceStopsAfterASignal("rumble", [&] {
    const int m = LastStrength(pad.Outputs(), [](const std::vector<unsigned char>& r) {
      return std::max(TXboxOnePad::StrongOf(r), TXboxOnePad::WeakOf(r));
    });
    return m < 0 ? -1 : m * 2;
  });
  // libSDL2 2.26 has no line for the wired Series pad: it makes one from
  // the kernel's gamepad layout.
  ExpectMappingIsLibSdlsOwn(node, "libSDL2's own guess from the kernel's gamepad layout");
  ExpectSdlGuidIsLibSdlsOwn(node);
  ExpectRecordingRoundTrip(
      [&](int i) {
        TXboxOnePad::TControls c;
        c.LeftX = -30000 + 3000 * i;
        c.RightY = 1000 * i;
        c.RightTrigger = 50 * i;
        c.Down = i % 2;
        c.B = i % 3 == 0;
        pad.Send(c);
      },
      "/tmp/xboxone.evemu");
  pad.Unplug();
  EXPECT_TRUE(WaitForNodeGone(TXboxOnePad::kName, 10000));
}
