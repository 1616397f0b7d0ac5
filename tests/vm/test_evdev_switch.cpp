// A Switch Pro Controller on its own driver, hid-nintendo, over USB (its
// handshake answered) and over Bluetooth (uhid with the Bluetooth bus): the
// driver's subcommands answered as the pad answers them; the pad is one
// controller with its IMU as its part, every control as the driver maps
// it from the pad's calibration, the connection shown, its player lights
// and battery, rumble in the driver's output reports and its stop also
// after SIGTERM and kill -9, its IMU measured (by the driver's clock and
// the kernel's), Wine's door, SDL's GUID and mapping as libSDL2 makes and
// applies them, record and replay. And a pad that leaves the input-mode subcommand unanswered gets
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
  // The battery as the driver tells it from the reports: a level, not a
  // percentage; on the cable over USB, on its own over Bluetooth.
  {
    TSwitchPro::TControls rest;
    rest.BatteryLevel = bluetooth ? 2 : 3;
    rest.Charging = !bluetooth;
    pad.Send(rest);
  }
  ExpectPrinted({"--info", "0"},
                {"name: " + name + "\n", "vid:pid: 057E:2009\n", "driver: nintendo\n",
                 std::string("bus: ") + (bluetooth ? "bluetooth" : "usb") + "\n",
                 "ABS_X slot=X min=-32767 max=32767", "part: motion sensors",
                 "battery: nintendo_switch_controller_battery_",
                 bluetooth ? " Normal, discharging\n" : " High, charging\n"});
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
    const std::string said = lights.OutputUntil("put back when this ends");
    ASSERT_NE(said.find("put back when this ends"), std::string::npos) << said;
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

  // The IMU at rest, three samples to a report every 15 ms with a bias and
  // noise on the gyro (in the pad's units, 1000/14247 deg/s each through
  // the driver's calibration), one report in 50 lost on the way. The pad
  // stamps nothing: the driver's clock counts the reports it was given
  // and the gaps it finds.
  {
    const double bias[3] = {0.5, -0.3, 0.2};
    auto random = std::make_shared<std::mt19937>(5);
    pad.SetImu(
        [random, bias](std::uint64_t, std::int16_t accel[3], std::int16_t gyro[3]) {
          std::normal_distribution<double> noise(0, 0.3);
          accel[0] = accel[1] = 0;
          accel[2] = 4096;
          for (int i = 0; i < 3; ++i)
            gyro[i] = static_cast<std::int16_t>(std::lround((bias[i] + noise(*random)) * 14.247));
        },
        50);
    TRestMotion sent;
    sent.Bias = {0.5, -0.3, 0.2};
    sent.Noise = 0.3;
    sent.Hz = 200;
    sent.LostOneIn = 50;
    sent.LostWithin = 6;  // by the kernel's clock: the VM's jitter
    sent.HzWithin = 15;   // the driver's estimate of the rate, which a busy machine moves
    const std::string rest = MeasuredMotion("8");
    EXPECT_NE(rest.find("sensor clock: the driver's count, not the pad's: "), std::string::npos)
        << rest;
    ExpectRestFigures(rest, sent);
    pad.SetImu(nullptr);
  }
  // libSDL2 2.26's own lines for the pad fit hid-nintendo's buttons on
  // neither bus: over USB its A and B are the labels' (the kernel puts them
  // by place), over Bluetooth it was made for a pad without the capture
  // button, every button after Y one off. The tool says so against the
  // kernel's layout.
  {
    const std::string said = ExpectMappingIsLibSdlsOwn(node, "libSDL2's own database");
    for (const std::string& conflict :
         bluetooth ? std::vector<std::string>{"back is b8 (BTN_TR2), but the kernel's gamepad "
                                              "layout puts back at BTN_SELECT (b9)",
                                              "guide is b12 (BTN_THUMBL), but the kernel's gamepad "
                                              "layout puts guide at BTN_MODE (b11)"}
                   : std::vector<std::string>{"a is b1 (BTN_EAST), but the kernel's gamepad layout "
                                              "puts a at BTN_SOUTH (b0)"})
      EXPECT_NE(said.find(conflict), std::string::npos) << said;
  }
  // Wine's bus reads Sony's pads through hidraw, not Nintendo's: for a user
  // the pad's event node is open to, Wine sees it through its SDL bus, its
  // hidraw node (root's) no matter.
  {
    struct stat mode {};
    ASSERT_EQ(stat(node.c_str(), &mode), 0);
    ASSERT_EQ(chmod(node.c_str(), 0666), 0);
    auto [doors, status] = RunAs(65534, {"--games"});
    chmod(node.c_str(), mode.st_mode & 07777);
    EXPECT_EQ(status, 0) << doors;
    EXPECT_NE(doors.find("  Wine                   seen: through Wine's SDL bus, as a gamepad "
                         "(Switch Pro)"),
              std::string::npos)
        << doors;
    EXPECT_EQ(doors.find("only through hidraw"), std::string::npos) << doors;
  }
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
