// A Switch Pro Controller on its own driver, hid-nintendo, over USB (its
// handshake answered) and over Bluetooth (uhid with the Bluetooth bus): the
// driver's subcommands answered as the pad answers them; the pad is one
// controller with its IMU as its part, every control as the driver maps
// it from the pad's calibration, the connection shown, its player lights
// and battery, rumble in the driver's output reports and its stop also
// after SIGTERM and kill -9, SDL's GUID as libSDL2 makes it, record and
// replay. And a pad that leaves the input-mode subcommand unanswered gets
// no controller at all.
#include "EvdevFixture.h"
#include "testbed/SwitchPro.h"

using namespace evdevtest;

namespace {

class SwitchPro : public Evdev, public ::testing::WithParamInterface<bool> {};

TEST_P(SwitchPro, ASwitchProControllerOnHidNintendoIsOneControllerWithItsOwnControlsAndRumble) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  const bool bluetooth = GetParam();
  TSwitchPro pad({bluetooth, true});
  ASSERT_TRUE(pad.Ok());
  const std::string name = TSwitchPro::kName;
  // Over Bluetooth the driver waits out its USB handshake first.
  const std::string node = WaitForNode(name, 20000);
  ASSERT_FALSE(node.empty()) << "hid-nintendo did not take the pad";
  ASSERT_FALSE(WaitForNode(name + " IMU", 5000).empty());
  const std::vector<int> asked = pad.Subcommands();
  for (int subcommand : {0x02, 0x10, 0x03, 0x48, 0x40})
    EXPECT_NE(std::find(asked.begin(), asked.end(), subcommand), asked.end())
        << "subcommand " << subcommand;
  if (!bluetooth) {
    const std::vector<int> usb = pad.UsbCommands();
    EXPECT_NE(std::find(usb.begin(), usb.end(), 0x03), usb.end()) << "the USB baud rate";
  }

  {
    TWatcher list({"--list"});
    std::string out;
    for (std::string line; !(line = list.Line()).empty() && line[0] != '(';) out += line;
    EXPECT_EQ(list.End(0), 0);
    std::size_t pads = 0;
    for (std::size_t at = 0; (at = out.find("VID=057E PID=2009", at)) != std::string::npos; ++at)
      ++pads;
    EXPECT_EQ(pads, 1u) << "one controller, not its IMU:\n" << out;
  }
  ExpectPrinted({"--info", "0"},
                {"name: " + name + "\n", "vid:pid: 057E:2009\n", "driver: nintendo\n",
                 std::string("bus: ") + (bluetooth ? "bluetooth" : "usb") + "\n",
                 "ABS_X slot=X min=-32767 max=32767", "part: motion sensors", "battery:"});
  ExpectPrinted({"--lights", "0"}, {"player-1", "player-4"});
  // The player lights as the last subcommand 0x30 set them.
  const auto lamps = [&] {
    int on = -1;
    for (const auto& r : pad.Outputs())
      if (r.size() > 11 && r[0] == 0x01 && r[10] == 0x30) on = r[11] & 0x0F;
    return on;
  };
  ASSERT_TRUE(WaitUntil([&] { return lamps() >= 0; }, 10000)) << "the driver set no player lights";
  const int before = lamps();
  {
    TWatcher lights({"--lights", "0", "player-4=1"});
    EXPECT_TRUE(WaitUntil([&] { return lamps() >= 0 && (lamps() & 0x08); }, 10000))
        << "player 4's lamp never lit";
    EXPECT_EQ(lights.End(SIGTERM), 0);
  }
  EXPECT_TRUE(WaitUntil([&] { return lamps() == before; }, 10000)) << "the lamps were not put back";

  auto& m = Open();
  TSwitchPro::TControls c;
  c.LeftX = TSwitchPro::kCentre + TSwitchPro::kReach;  // all the way right
  c.LeftY = TSwitchPro::kCentre - 750;                 // half way down
  c.RightX = TSwitchPro::kCentre - 300;
  c.RightY = TSwitchPro::kCentre + 1200;
  c.Buttons = 1u << 2 | 1u << 12 | 1u << 18;  // B, home, right on the d-pad
  pad.Set(c);
  DIJOYSTATE2 s{};
  ASSERT_TRUE(ReadUntil(0, s, [](auto& r) { return r.lX == 65535; })) << "read " << s.lX;
  auto [values, pressed] = NativeRead(m, s);
  // The driver's mapping from the pad's calibration; Y the other way up.
  const std::map<unsigned, int> sent = {{ABS_X, TSwitchPro::Mapped(c.LeftX)},
                                        {ABS_Y, -TSwitchPro::Mapped(c.LeftY)},
                                        {ABS_RX, TSwitchPro::Mapped(c.RightX)},
                                        {ABS_RY, -TSwitchPro::Mapped(c.RightY)},
                                        {ABS_HAT0X, 1},
                                        {ABS_HAT0Y, 0}};
  for (const auto& [code, value] : sent)
    EXPECT_EQ(values.count(code) ? values[code] : -100000, value) << dinput::CodeName(EV_ABS, code);
  EXPECT_EQ(pressed, (std::set<unsigned>{BTN_SOUTH, BTN_MODE}));
  manager.reset();

  // Rumble at 75%: the driver's rumble data, then its neutral data.
  TWatcher ff({"--ff", "0", "rumble", "75", "300"});
  EXPECT_EQ(ff.End(0), 0);
  EXPECT_TRUE(
      WaitUntil([&] { return LastStrength(pad.Outputs(), TSwitchPro::RumbleOf) == 0; }, 5000));
  int most = 0;
  for (const auto& r : pad.Outputs()) most = std::max(most, TSwitchPro::RumbleOf(r));
  EXPECT_GE(most, 150) << "both motors near 75%";
  ExpectForceStopsAfterASignal("rumble",
                               [&] { return LastStrength(pad.Outputs(), TSwitchPro::RumbleOf); });
  ExpectSdlGuidIsLibSdlsOwn(node);
  ExpectRecordingRoundTrip(
      [&](int i) {
        TSwitchPro::TControls c;
        c.LeftX = TSwitchPro::kCentre + 70 * i;
        c.RightY = TSwitchPro::kCentre - 60 * i;
        c.Buttons = 1u << (i % 14);
        pad.Send(c);
      },
      bluetooth ? "/tmp/switchpro-bt.evemu" : "/tmp/switchpro.evemu");
  pad.Destroy();
  EXPECT_TRUE(WaitForNodeGone(name, 10000));
}

INSTANTIATE_TEST_SUITE_P(Connections, SwitchPro, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Bluetooth" : "Usb"; });

}  // namespace

// A Switch pad that leaves the input-mode subcommand unanswered (as some
// third-party pads in Switch mode do): hid-nintendo gives up on it, no
// controller appears, and --list and the doors table say so with what
// sysfs says of it.
TEST_F(Evdev, APadThatGetsNoControllerIsSaidWithWhatSysfsSaysOfIt) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TSwitchPro pad({true, false});
  ASSERT_TRUE(pad.Ok());
  // The driver waits out the USB handshake, then the input mode twice.
  ASSERT_TRUE(WaitUntil(
      [&] {
        const std::vector<int> asked = pad.Subcommands();
        return std::count(asked.begin(), asked.end(), 0x03) >= 2;
      },
      20000))
      << "the driver never asked for the input mode";
  std::string said;
  ASSERT_TRUE(WaitUntil(
      [&] {
        TWatcher list({"--list"});
        said.clear();
        for (std::string line; !(line = list.Line(list.Err, 3000)).empty() && line[0] != '(';)
          said += line;
        list.End(0);
        return said.find(
                   "no controller: \"Pro Controller\" 057e:2009 over bluetooth: hid_nintendo "
                   "matches its ids but did not take it") != std::string::npos;
      },
      20000))
      << said;
  EXPECT_NE(said.find("hid_nintendo matches its ids but did not take it"), std::string::npos)
      << said;
  EXPECT_TRUE(WaitForNode(TSwitchPro::kName, 500).empty()) << "no controller node";
  TWatcher games({"--games"});
  std::string doors;
  for (std::string line; !(line = games.Line(nullptr, 30000)).empty() && line[0] != '(';)
    doors += line;
  games.End(0);
  EXPECT_NE(doors.find("(no event node) \"Pro Controller\" 057e:2009"), std::string::npos) << doors;
  EXPECT_NE(doors.find("it has no event node: hid_nintendo matches its ids"), std::string::npos)
      << doors;
  pad.Destroy();
}
