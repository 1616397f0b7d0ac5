// A DualShock 4 on its own driver, hid-sony (Debian 12's kernel), over USB
// and over Bluetooth (uhid with the Bluetooth bus, as BlueZ hands a pad to
// the kernel, its Bluetooth reports with the CRC the driver checks): the
// pad is one controller with its motion sensors and touchpad as its parts,
// every control exact, the connection shown, its four lights, its battery,
// rumble reaching the pad's output report and its stop also after SIGTERM
// and kill -9, its motion sensors measured and its touchpad followed, the
// doors table's hidraw door for Wine with the rule that opens it on either
// bus, SDL's GUID and mapping as libSDL2 makes and applies them, and a
// recording played back.
#include <array>

#include "EvdevFixture.h"
#include "testbed/DualShock4.h"

using namespace evdevtest;

namespace {

class Ds4 : public Evdev, public ::testing::WithParamInterface<bool> {};

TEST_P(Ds4, ADualShock4OnHidSonyIsOneControllerWithItsOwnControlsPartsAndRumble) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  const bool bluetooth = GetParam();
  TDualShock4 pad(bluetooth);
  ASSERT_TRUE(pad.Ok());
  const std::string name = pad.Name();
  const std::string node = WaitForNode(name, 15000);
  ASSERT_FALSE(node.empty()) << "hid-sony did not take the pad";
  ASSERT_FALSE(WaitForNode(name + " Motion Sensors", 5000).empty());
  const std::string touchpad = WaitForNode(name + " Touchpad", 5000);
  ASSERT_FALSE(touchpad.empty());
  const std::vector<int> asked = pad.Asked();
  for (int report : bluetooth ? std::vector<int>{0x05, 0xa3} : std::vector<int>{0x02, 0x81, 0xa3})
    EXPECT_NE(std::find(asked.begin(), asked.end(), report), asked.end())
        << "feature report " << report;

  // The battery as the driver reads it from the reports: on the cable and
  // charging over USB, on its own over Bluetooth.
  {
    TDualShock4::TControls rest;
    rest.BatteryLevel = bluetooth ? 4 : 5;
    rest.Cable = !bluetooth;
    pad.Send(rest);
  }
  {
    TWatcher list({"--list"});
    std::string out;
    for (std::string line; !(line = list.Line()).empty() && line[0] != '(';) out += line;
    EXPECT_EQ(list.End(0), 0);
    std::size_t pads = 0;
    for (std::size_t at = 0; (at = out.find("VID=054C PID=09CC", at)) != std::string::npos; ++at)
      ++pads;
    EXPECT_EQ(pads, 1u) << "one controller, not its sensors or touchpad:\n" << out;
  }
  ExpectPrinted({"--info", "0"},
                {"name: " + name + "\n", "vid:pid: 054C:09CC\n", "driver: sony\n",
                 std::string("bus: ") + (bluetooth ? "bluetooth" : "usb") + "\n",
                 std::string("uniq: ") + TDualShock4::kAddress + "\n", "ABS_X slot=X min=0 max=255",
                 "part: motion sensors", "part: touchpad",
                 std::string("battery: sony_controller_battery_00:11:22:33:44:66 ") +
                     (bluetooth ? "45%, discharging\n" : "55%, charging\n")});
  // Its four lights: the bar's red, green and blue, and their switch; the
  // bar set red until a signal, then put back as it was.
  ExpectPrinted({"--lights", "0"}, {":red", ":green", ":blue", ":global"});
  const auto colour = [&] {
    int rgb[3] = {-1, -1, -1};
    for (const auto& r : pad.Outputs()) TDualShock4::ColourOf(r, rgb);
    return std::array<int, 3>{rgb[0], rgb[1], rgb[2]};
  };
  ASSERT_TRUE(WaitUntil([&] { return colour()[0] >= 0; }, 10000)) << "the driver set no colour";
  const std::array<int, 3> before = colour();
  {
    TWatcher lights({"--lights", "0", "red=255", "green=0", "blue=0"});
    const std::string said = lights.OutputUntil("put back when this ends");
    ASSERT_NE(said.find("put back when this ends"), std::string::npos) << said;
    EXPECT_TRUE(WaitUntil(
        [&] {
          return colour() == std::array<int, 3>{255, 0, 0};
        },
        10000))
        << "the bar never turned red";
    EXPECT_EQ(lights.End(SIGTERM), 0);
  }
  EXPECT_TRUE(WaitUntil([&] { return colour() == before; }, 10000)) << "the bar was not put back";
  // The mapping games get is for this connection: the other's line is offered.
  ExpectPrinted({"--mapping", "0"}, {std::string("over ") + (bluetooth ? "USB" : "Bluetooth") +
                                     " SDL gives the pad another GUID"});

  auto& m = Open();
  TDualShock4::TControls c;
  c.LeftX = 10;
  c.LeftY = 250;
  c.RightX = 60;
  c.RightY = 200;
  c.L2 = 255;
  c.R2 = 128;
  c.Dpad = 2;                      // east
  c.Buttons = 1u << 1 | 1u << 12;  // cross, PS
  pad.Send(c);
  DIJOYSTATE2 s{};
  ASSERT_TRUE(ReadUntil(0, s, [](auto& r) { return r.lX == dinput::ScaleAxis(10, 0, 255); }))
      << "read " << s.lX;
  auto [values, pressed] = NativeRead(m, s);
  const std::map<unsigned, int> sent = {{ABS_X, 10},    {ABS_Y, 250},  {ABS_RX, 60},
                                        {ABS_RY, 200},  {ABS_Z, 255},  {ABS_RZ, 128},
                                        {ABS_HAT0X, 1}, {ABS_HAT0Y, 0}};
  for (const auto& [code, value] : sent)
    EXPECT_EQ(values.count(code) ? values[code] : -1000, value) << dinput::CodeName(EV_ABS, code);
  EXPECT_EQ(pressed, (std::set<unsigned>{BTN_SOUTH, BTN_MODE}));
  if (bluetooth) {
    // A report whose CRC is wrong is the driver's to drop: nothing moves.
    c.LeftX = 200;
    pad.SendWithBadCrc(c);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    manager->GetJoyState(0, s);
    EXPECT_EQ(s.lX, dinput::ScaleAxis(10, 0, 255)) << "a report with a bad CRC was taken";
  }
  manager.reset();

  // Rumble at 75%: both motors of the driver's output report, then 0.
  TWatcher ff({"--ff", "0", "rumble", "75", "300"});
  EXPECT_EQ(ff.End(0), 0);
  std::vector<std::vector<unsigned char>> rumble;
  for (const auto& r : pad.Outputs())
    if (TDualShock4::StrongOf(r) >= 0) rumble.push_back(r);
  ASSERT_FALSE(rumble.empty()) << "no output report reached the pad";
  bool both = false;
  for (const auto& r : rumble)
    both = both || (TDualShock4::StrongOf(r) >= 150 && TDualShock4::WeakOf(r) >= 150);
  EXPECT_TRUE(both) << "both motors near 75%";
  EXPECT_EQ(TDualShock4::StrongOf(rumble.back()), 0) << "told to stop";
  EXPECT_EQ(TDualShock4::WeakOf(rumble.back()), 0) << "told to stop";
  ExpectForceStopsAfterASignal("rumble", [&] {
    return LastStrength(pad.Outputs(), [](const std::vector<unsigned char>& r) {
      return std::max(TDualShock4::StrongOf(r), TDualShock4::WeakOf(r));
    });
  });
  ExpectTouchpadFollows(touchpad, 1920, 942,  // the driver's own maxima
                        [&](int step) {
                          TDualShock4::TControls two;
                          if (step == 0 || step == 1) {
                            two.Touch[0] = {step == 0, 3, 300, 200};
                            two.Touch[1] = {true, 4, step == 0 ? 1500 : 1600, 900};
                          }
                          if (step == 1) two.Buttons = 1u << 13;
                          pad.Send(two);
                        });

  // The motion sensors at rest, reported at 250 Hz by the pad's clock with
  // a bias and noise on the gyro, one report in 50 never sent.
  {
    std::atomic<bool> stop{false};
    std::thread sender([&] {
      std::mt19937 random(7);
      std::normal_distribution<double> noise(0, 0.3);
      TDualShock4::TControls r;
      auto next = std::chrono::steady_clock::now();
      for (std::uint32_t k = 0; !stop; ++k) {
        r.Motion.SensorUs = k * 4000;
        r.Motion.Gyro[0] = -0.4 + noise(random);
        r.Motion.Gyro[1] = 0.7 + noise(random);
        r.Motion.Gyro[2] = 0.1 + noise(random);
        if (k % 50 != 49) pad.Send(r);
        next += std::chrono::microseconds(4000);
        std::this_thread::sleep_until(next);
      }
    });
    TRestMotion sent;
    sent.Bias = {-0.4, 0.7, 0.1};
    sent.Noise = 0.3;
    sent.Hz = 250;
    sent.LostOneIn = 50;
    ExpectRestFigures(MeasuredMotion("6"), sent);
    stop = true;
    sender.join();
  }
  ExpectWineReadsThroughHidraw(node, "054c:09cc");
  // libSDL2 2.26's own line for the pad over USB numbers its buttons as
  // hid-sony did before it took the gamepad layout (Cross b1); over
  // Bluetooth its line fits the driver's buttons. The tool says which.
  {
    const std::string said = ExpectMappingIsLibSdlsOwn(node, "libSDL2's own database");
    if (bluetooth)
      EXPECT_EQ(said.find("conflicts:"), std::string::npos) << said;
    else
      EXPECT_NE(said.find("a (Cross) is b1 (BTN_EAST), but the kernel's gamepad layout puts a at "
                          "BTN_SOUTH (b0)"),
                std::string::npos)
          << said;
  }
  ExpectSdlGuidIsLibSdlsOwn(node);
  ExpectRecordingRoundTrip(
      [&](int i) {
        TDualShock4::TControls c;
        c.LeftX = 10 * i;
        c.RightY = 250 - 5 * i;
        c.L2 = 12 * i;
        c.Dpad = i % 9;
        c.Buttons = 1u << (i % 13);
        pad.Send(c);
      },
      bluetooth ? "/tmp/ds4-bt.evemu" : "/tmp/ds4.evemu");
  pad.Destroy();
  EXPECT_TRUE(WaitForNodeGone(name, 10000));
}

INSTANTIATE_TEST_SUITE_P(Connections, Ds4, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Bluetooth" : "Usb"; });

}  // namespace
