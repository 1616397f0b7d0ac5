// Every part of a pad asked through the seam of a simulated pad, as the
// terminal commands and the details ask a kernel pad: its parts listed,
// lights set and put back (or kept), the motion sensors measured from
// reports of a known bias and rate with reports left out, the touchpad's
// fingers already down read at opening, and a part's end at an unplug.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <cerrno>
#include <string>
#include <vector>

#include "input/DxInputManager.h"
#include "parts/LightsCommand.h"
#include "parts/LiveParts.h"
#include "parts/Motion.h"
#include "parts/MotionColumns.h"
#include "parts/MotionCommand.h"
#include "parts/PadParts.h"
#include "platform/dinput/sim/sim_backend.h"

namespace {

// The time stays zero here, so a test that needs a stamped report sets it on the SYN_REPORT event
// afterwards.
input_event Ev(unsigned type, unsigned code, int value) {
  input_event e{};
  e.type = static_cast<std::uint16_t>(type);
  e.code = static_cast<std::uint16_t>(code);
  e.value = value;
  return e;
}

// `resolution` turns raw units into real ones: units per g for an accelerometer axis, per degree a
// second for a gyro axis, per millimetre for a touchpad position. `value` is the axis's state
// before any report is sent.
input_absinfo Abs(int min, int max, int resolution, int value = 0) {
  input_absinfo a{};
  a.minimum = min;
  a.maximum = max;
  a.resolution = resolution;
  a.value = value;
  return a;
}

// One zero intensity goes in for each colour, so the two lists match by index; a plain LED has
// both empty. The size has to be taken before `colours` is moved from.
dinput::TLight Light(const char* name, int max, std::vector<std::string> colours = {}) {
  dinput::TLight l;
  l.Name = name;
  l.MaxBrightness = max;
  l.Intensities.assign(colours.size(), 0);
  l.Colours = std::move(colours);
  l.Writable = true;
  return l;
}

// The tests change `pad` and look at its fields directly while the code under test reaches the
// same pad through `device`, so each side sees what the other did.
class SimPad : public ::testing::Test {
 protected:
  void SetUp() override {
    // Backends are registered for the whole process. Clearing them first leaves the simulated pad
    // as the one that Joystick(0) finds.
    dinput::ClearBackends();
    sim = std::make_shared<dinput::TSimBackend>();
    pad = sim->Add("Tamric Test Pad", 0x1209, 0x7A5D);
    dinput::TSimPart motion;
    motion.Role = dinput::EPartRole::Motion;
    motion.Name = "Tamric Test Pad Motion Sensors";
    // At 8192 units per g the range of 32768 covers about 4 g each way; at 1024 units per degree a
    // second the gyro's covers about 32 deg/s.
    for (unsigned c : {ABS_X, ABS_Y, ABS_Z}) motion.Axes[c] = Abs(-32768, 32767, 8192);
    for (unsigned c : {ABS_RX, ABS_RY, ABS_RZ}) motion.Axes[c] = Abs(-32768, 32767, 1024);
    // A report that leaves ABS_Y out still means 1 g, which the CSV row in the motion test relies
    // on.
    motion.Axes[ABS_Y].value = 8192;  // lying flat: 1 g along Y
    dinput::TSimPart touch;
    touch.Role = dinput::EPartRole::Touchpad;
    touch.Name = "Tamric Test Pad Touchpad";
    touch.Axes[ABS_MT_SLOT] = Abs(0, 1, 0);
    touch.Axes[ABS_MT_POSITION_X] = Abs(0, 1919, 20);
    touch.Axes[ABS_MT_POSITION_Y] = Abs(0, 1079, 20);
    touch.Axes[ABS_MT_TRACKING_ID] = Abs(0, 65535, 0);
    // Agrees with the ABS_MT_SLOT range of 0 to 1 above: two fingers at once.
    touch.Slots = 2;
    pad->Parts = {motion, touch};
    dinput::TBattery battery;
    battery.Name = "tamric-pad-battery";
    battery.Capacity = 80;
    battery.Status = "Discharging";
    pad->Batteries = {battery};
    pad->Lights = {Light("pad:rgb:indicator", 255, {"red", "green", "blue"}),
                   Light("pad:white:player-1", 1)};
    // This lit state, blue at 128, is what the lights test expects to find again after putting
    // back.
    pad->Lights[0].Brightness = 255;
    pad->Lights[0].Intensities = {0, 0, 128};
    dinput::RegisterBackend(sim);
    manager.FJoyFormat = dinput::c_dfDIJoystick2;
    ASSERT_EQ(manager.InitDevices(), dinput::DI_OK);
    device = manager.Joystick(0);
    ASSERT_NE(device, nullptr);
  }
  void TearDown() override { dinput::ClearBackends(); }

  std::shared_ptr<dinput::TSimBackend> sim;
  std::shared_ptr<dinput::TSimController> pad;
  // Declared after `sim` and `pad`, so it is destroyed before them. `device` is a plain pointer
  // got from it and is not released here.
  TdxInputManager manager{1};
  dinput::IDirectInputDevice8A* device = nullptr;
};

TEST_F(SimPad, ItsPartsAreAbilitiesOfItsDevice) {
  const parts::TPadParts found = parts::PartsOf(device);
  ASSERT_EQ(found.Nodes.size(), 2u);
  EXPECT_EQ(found.Find(dinput::EPartRole::Motion)->Name, "Tamric Test Pad Motion Sensors");
  EXPECT_EQ(found.Find(dinput::EPartRole::Touchpad)->Name, "Tamric Test Pad Touchpad");
  EXPECT_EQ(parts::PartsSummary(found), "motion sensors, touchpad \u00b7 battery 80%, discharging");
  ASSERT_EQ(found.Lights.size(), 2u);
  EXPECT_EQ(parts::LedText(found.Lights[0]),
            "pad:rgb:indicator 255/255 (red 0, green 0, blue 128)");
  EXPECT_EQ(dinput::KernelNodeOf(device), nullptr) << "a simulated pad is no kernel node";
  EXPECT_EQ(dinput::WheelSettingsOf(device), nullptr) << "nor a wheel";

  // A controller without parts answers for none of them.
  auto stick = sim->Add("Tamric Test Stick", 0x1209, 0x7A5C);
  // The fixture's manager listed its devices before the stick was added, so a second one is made
  // to list both: the pad at 0, the stick at 1.
  TdxInputManager other(1);
  other.FJoyFormat = dinput::c_dfDIJoystick2;
  ASSERT_EQ(other.InitDevices(), dinput::DI_OK);
  dinput::IDirectInputDevice8A* plain = other.Joystick(1);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(dinput::PadPartsOf(plain), nullptr);
  EXPECT_EQ(dinput::LightsOf(plain), nullptr);
  EXPECT_TRUE(parts::PartsOf(plain).Empty());
}

// Set, then put back as they were; a refused word puts back what the
// words before it set; kept, they stay.
TEST_F(SimPad, LightsArePutBackUnlessKept) {
  dinput::ILights* lights = dinput::LightsOf(device);
  ASSERT_NE(lights, nullptr);
  // An empty Reason means success.
  EXPECT_EQ(lights->SetLight("pad:rgb:indicator", 255, {255, 0, 0}).Reason, "");
  EXPECT_EQ(lights->SetLight("pad:white:player-1", 1, {}).Reason, "");
  EXPECT_EQ(pad->Lights[0].Intensities, (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(pad->Lights[1].Brightness, 1);
  // This light's maximum is 1, so 2 is just out of range. The refusal must not disturb what the
  // two calls before it set.
  const dinput::TResult over = lights->SetLight("pad:white:player-1", 2, {});
  EXPECT_EQ(over.Reason, "pad:white:player-1's brightness is a number from 0 to 1");
  EXPECT_EQ(over.Error, EINVAL);
  lights->PutBackLights();
  EXPECT_EQ(pad->Lights[0].Intensities, (std::vector<int>{0, 0, 128}));
  EXPECT_EQ(pad->Lights[1].Brightness, 0);

  // The first word is good and the second names no light, so the command returns 2 and player-1
  // must be back at 0. The last argument says whether the lights are kept.
  EXPECT_EQ(parts::RunLights(manager, 0, {"player-1=1", "player-2=1"}, false), 2);
  EXPECT_EQ(pad->Lights[1].Brightness, 0) << "nothing half done";
  EXPECT_EQ(parts::RunLights(manager, 0, {"indicator=0,255,0"}, true), 0);
  EXPECT_EQ(pad->Lights[0].Intensities, (std::vector<int>{0, 255, 0})) << "kept";
}

// Reports at 250 Hz by the sensor's clock with every 50th left out, the
// gyro at a known bias: --motion tells the rate, the reports lost and the
// bias; the CSV's columns take the newest report.
TEST_F(SimPad, TheMotionSensorsAreMeasuredFromTheirOwnReports) {
  int k = 0;
  // One second at this pace gives about 500 reports, which by their own stamps span about two
  // seconds.
  pad->Parts[0].Hz = 500;  // the sender's pace; the sensor's clock says 250 Hz
  // `k` is captured by reference, so the generator must not run once this test's body has ended;
  // it is cleared further down.
  pad->Parts[0].Generator = [&k](double, std::vector<input_event>& report) {
    const int n = k++;
    // `n` has already been counted, so the loss shows in the stamps: 48 * 4000 = 192000 is
    // followed by 50 * 4000 = 200000, a step of 8000 where 4000 is usual.
    if (n % 50 == 49) return;  // lost on the way
    // 512 / 1024 is 0.5 deg/s and -307 / 1024 is -0.2998, printed as -0.300. The values do not
    // vary, so the pad counts as at rest and the rates are told as bias.
    report = {Ev(EV_ABS, ABS_RX, 512),
              Ev(EV_ABS, ABS_RY, -307),
              Ev(EV_ABS, ABS_RZ, 0),
              Ev(EV_ABS, ABS_Y, 8192),
              Ev(EV_MSC, MSC_TIMESTAMP, n * 4000),
              Ev(EV_SYN, SYN_REPORT, 0)};
  };
  testing::internal::CaptureStdout();
  EXPECT_EQ(parts::RunMotion(manager, 0, 1.0), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("accelerometer: 8192 8192 8192 units per g; gyro: 1024 1024 1024"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("250.0 reports a second"), std::string::npos) << out;
  EXPECT_NE(out.find("at rest: gyro bias RX +0.500  RY -0.300  RZ +0.000 deg/s"), std::string::npos)
      << out;
  const std::size_t lost = out.find(" lost");
  ASSERT_NE(lost, std::string::npos) << out;
  // Takes the number standing between the last space before " lost" and that word. Only a minimum
  // of one is asked for, since the count depends on how many reports came in the second.
  const std::size_t number = out.rfind(' ', lost - 1);
  EXPECT_GE(std::stoi(out.substr(number + 1, lost - number - 1)), 1) << out;

  parts::TMotionColumns columns;
  // From here on the only reports are those sent by hand.
  pad->Parts[0].Generator = nullptr;
  ASSERT_EQ(columns.Open(device), "");
  input_event report[] = {Ev(EV_ABS, ABS_RX, -1024), Ev(EV_SYN, SYN_REPORT, 0)};
  // The stamp on SYN_REPORT dates the whole report: 2 s is 2000000 us, and a row asked for at
  // exactly that time may use it.
  report[1].input_event_sec = 2;
  pad->SendPart(dinput::EPartRole::Motion, {report[0], report[1]});
  ASSERT_TRUE(columns.Drain());
  // Only RX was sent. RY still holds the generator's last -307 and Y its 8192, so axes missing
  // from a report keep their earlier values. The last column is the report's stamp less the start:
  // 2000000 - 1000000.
  EXPECT_EQ(columns.Row(2000000, 1000000), ",0.0000,1.0000,0.0000,-1.000,-0.300,0.000,1000000");
}

TEST_F(SimPad, FingersAlreadyDownAreReadAtOpeningAndAnUnplugEndsThePart) {
  // Sent before the part is opened, so these fingers can be learnt only from the part's present
  // state, not from events read later.
  pad->SendPart(dinput::EPartRole::Touchpad,
                {Ev(EV_ABS, ABS_MT_SLOT, 0), Ev(EV_ABS, ABS_MT_TRACKING_ID, 3),
                 Ev(EV_ABS, ABS_MT_POSITION_X, 300), Ev(EV_ABS, ABS_MT_POSITION_Y, 200),
                 Ev(EV_ABS, ABS_MT_SLOT, 1), Ev(EV_ABS, ABS_MT_TRACKING_ID, 4),
                 Ev(EV_ABS, ABS_MT_POSITION_X, 1500), Ev(EV_ABS, ABS_MT_POSITION_Y, 900),
                 Ev(EV_SYN, SYN_REPORT, 0)});
  dinput::TResult error;
  const auto part = dinput::PadPartsOf(device)->OpenPart(dinput::EPartRole::Touchpad, error);
  ASSERT_TRUE(part) << error.Reason;
  parts::TTouchState touches;
  parts::TTouchArea area;
  ASSERT_TRUE(parts::ReadTouchNow(*part, touches, area));
  EXPECT_EQ(area.MaxX, 1919);
  EXPECT_EQ(area.ResY, 20);
  const auto down = touches.Contacts();
  ASSERT_EQ(down.size(), 2u);
  EXPECT_EQ(down[0].X, 300);
  EXPECT_EQ(down[1].Y, 900);

  pad->SendPart(dinput::EPartRole::Touchpad,
                {Ev(EV_ABS, ABS_MT_SLOT, 0), Ev(EV_ABS, ABS_MT_TRACKING_ID, -1),
                 Ev(EV_KEY, BTN_LEFT, 1), Ev(EV_SYN, SYN_REPORT, 0)});
  input_event events[64];
  const int got = part->Read(events, 64);
  // Exactly the four events just sent: the nine from before the opening are not queued for this
  // reader.
  ASSERT_EQ(got, 4);
  // Applied on top of the state read at opening; lifting slot 0 therefore leaves the finger in
  // slot 1.
  for (int i = 0; i < got; ++i) touches.Apply(events[i]);
  EXPECT_EQ(touches.Contacts().size(), 1u);
  EXPECT_TRUE(touches.Clicked());
  EXPECT_EQ(part->Read(events, 64), 0) << "nothing more waits";

  pad->Unplug();
  // Read gives the error as a negative number, which keeps it apart from 0 for nothing waiting,
  // while TResult holds it positive.
  EXPECT_EQ(part->Read(events, 64), -ENODEV);
  EXPECT_EQ(dinput::PadPartsOf(device)->OpenPart(dinput::EPartRole::Touchpad, error), nullptr);
  EXPECT_EQ(error.Error, ENODEV);
  // The device still hands out its lights interface after the unplug; LightsPresent is what tells
  // that the pad has gone.
  EXPECT_FALSE(dinput::LightsOf(device)->LightsPresent());
}

}  // namespace
