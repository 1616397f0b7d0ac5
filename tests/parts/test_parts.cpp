// The parts of a pad found in a sysfs tree made for the test, and the
// motion sensors' estimates from reports made with a known bias, noise,
// rotation and reports left out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "parts/LightsCommand.h"
#include "parts/LiveParts.h"
#include "parts/Motion.h"
#include "parts/MotionColumns.h"
#include "parts/PadParts.h"
#include "platform/dinput/kernel_node.h"

namespace fs = std::filesystem;

namespace {

// Checks how a pad's sibling nodes, lights and batteries are found in sysfs, how motion figures
// are estimated from made-up reports, how a light word is read, and how touch and motion state
// follow input events. The sysfs tests build a tree in a temporary folder and pass its root to the
// lookups, so they need no real pad. The motion tests make samples from known figures and compare
// what EstimateMotion gives back. The live tests feed events straight to the state objects, or
// through a pipe to the motion columns, which must be drained before a row can show them.
class TSysfs {
 public:
  TSysfs() {
    // mkdtemp writes the name it chose over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/axiscope-sysfs-XXXXXX";
    Root = mkdtemp(pattern);
    fs::create_directories(Root + "/class/input");
  }
  ~TSysfs() { fs::remove_all(Root); }
  // The path starts with a slash and is joined to Root as text; joining the two with the path
  // operator / would drop Root, since the right side is absolute. The newline ends the value as
  // the kernel's attribute files do.
  void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(Root + path).parent_path());
    std::ofstream(Root + path) << text << "\n";
  }
  // An input device under `device` with its event node, as the kernel lays
  // them out: devices/.../<device>/input/inputN/eventM, with the links.
  void Input(const std::string& device, int input, int event, const std::string& name,
             const std::string& phys, const std::string& uniq, const std::string& props,
             const std::string& abs) {
    // Input(pad, 7, 5, ...) gives /devices/uhid/0003:054C:0CE6.0001/input/input7, with event5
    // inside it.
    const std::string dir = "/devices/" + device + "/input/input" + std::to_string(input);
    Write(dir + "/name", name);
    Write(dir + "/phys", phys);
    Write(dir + "/uniq", uniq);
    Write(dir + "/properties", props);
    Write(dir + "/capabilities/abs", abs);
    // The event folder has to exist before the last link below, which is placed inside it.
    fs::create_directories(Root + dir + "/event" + std::to_string(event));
    // The inputN/device link leads up to the folder that all inputs of one pad share, which also
    // holds leds and power_supply.
    fs::create_directory_symlink(Root + "/devices/" + device, Root + dir + "/device");
    // The way in from a node's name: class/input/event5 leads to the event folder, its device link
    // to the attributes in inputN, and that folder's own device link to the pad.
    fs::create_directory_symlink(Root + dir + "/event" + std::to_string(event),
                                 Root + "/class/input/event" + std::to_string(event));
    fs::create_directory_symlink(Root + dir,
                                 Root + dir + "/event" + std::to_string(event) + "/device");
  }
  std::string Root;
};

}  // namespace

TEST(PadParts, SiblingsHangFromThePadsDeviceAndAgreeOnSerialAndPortLightsAndBattery) {
  TSysfs sys;
  const std::string pad = "uhid/0003:054C:0CE6.0001";
  // The pad, its motion sensors (no port path, as hid-playstation leaves
  // it), its touchpad; a second pad of the same name elsewhere; a node under
  // the same device whose serial differs.
  sys.Input(pad, 7, 5, "Wireless Controller", "usb-1/input0", "00:11:22:33:44:55", "0", "3f 0 0");
  sys.Input(pad, 8, 6, "Wireless Controller Motion Sensors", "", "00:11:22:33:44:55", "40", "3f");
  sys.Input(pad, 9, 7, "Wireless Controller Touchpad", "", "00:11:22:33:44:55", "4",
            "260800000000000 0");
  sys.Input("uhid/0003:054C:0CE6.0002", 10, 8, "Wireless Controller Motion Sensors", "",
            "00:11:22:33:44:66", "40", "3f");
  sys.Input(pad, 11, 9, "Stranger", "", "aa:bb:cc:dd:ee:ff", "40", "3f");
  sys.Write("/devices/" + pad + "/leds/input7:rgb:indicator/brightness", "255");
  sys.Write("/devices/" + pad + "/leds/input7:rgb:indicator/max_brightness", "255");
  sys.Write("/devices/" + pad + "/leds/input7:rgb:indicator/multi_index", "red green blue");
  sys.Write("/devices/" + pad + "/leds/input7:rgb:indicator/multi_intensity", "0 0 64");
  sys.Write("/devices/" + pad + "/leds/input7:white:player-1/brightness", "1");
  sys.Write("/devices/" + pad + "/leds/input7:white:player-1/max_brightness", "1");
  sys.Write("/devices/" + pad + "/power_supply/ps-controller-battery-00:11:22:33:44:55/type",
            "Battery");
  sys.Write("/devices/" + pad + "/power_supply/ps-controller-battery-00:11:22:33:44:55/capacity",
            "55");
  sys.Write("/devices/" + pad + "/power_supply/ps-controller-battery-00:11:22:33:44:55/status",
            "Discharging");
  sys.Write("/devices/" + pad + "/power_supply/usb/type", "USB");  // not a battery

  const dinput::TNodeParts found = dinput::PartsOfNode("/dev/input/event5", sys.Root);
  ASSERT_EQ(found.Nodes.size(), 2u) << "the motion sensors and the touchpad, nothing else";
  EXPECT_EQ(found.Nodes[0].Node, "/dev/input/event6");
  EXPECT_EQ(found.Nodes[0].Role, dinput::EPartRole::Motion);
  EXPECT_EQ(found.Nodes[1].Node, "/dev/input/event7");
  EXPECT_EQ(found.Nodes[1].Role, dinput::EPartRole::Touchpad);
  ASSERT_EQ(found.Batteries.size(), 1u);
  EXPECT_EQ(parts::BatteryText(found.Batteries[0]), "55%, discharging");
  ASSERT_EQ(found.Lights.size(), 2u);
  EXPECT_EQ(parts::LedText(found.Lights[0]),
            "input7:rgb:indicator 255/255 (red 0, green 0, blue 64)");
  EXPECT_EQ(parts::LedText(found.Lights[1]), "input7:white:player-1 1/1");
  EXPECT_EQ(parts::PartsSummary({found.Nodes, found.Lights, found.Batteries}),
            "motion sensors, touchpad \u00b7 battery 55%, discharging");
  EXPECT_TRUE(dinput::IsMotionNode("/dev/input/event6", sys.Root));
  EXPECT_FALSE(dinput::IsMotionNode("/dev/input/event5", sys.Root));
  // The motion node's own parts: the pad and the touchpad are its siblings.
  EXPECT_EQ(dinput::PartsOfNode("/dev/input/event6", sys.Root).Nodes.size(), 2u);
  // Names that are no event node find nothing.
  for (const char* node : {"/dev/input/js0", "/dev/input/event5x", "event", "/dev/input/event99"})
    EXPECT_TRUE(dinput::PartsOfNode(node, sys.Root).Nodes.empty()) << node;
}

TEST(PadParts, BatteryTextFromWhatTheDriverGives) {
  const struct {
    std::optional<int> Capacity;
    const char* Level;
    const char* Status;
    const char* Expected;
  } cases[] = {{100, "", "Full", "100%, full"},
               {std::nullopt, "Low", "Charging", "Low, charging"},
               {std::nullopt, "", "Unknown", "level unknown"},
               {5, "", "", "5%"}};
  for (const auto& c : cases) {
    dinput::TBattery b;
    b.Capacity = c.Capacity;
    b.Level = c.Level;
    b.Status = c.Status;
    EXPECT_EQ(parts::BatteryText(b), c.Expected);
  }
}

namespace {

// Reports at `hz` with the gyro at `rate` + `bias` degrees a second and
// Gaussian noise, the accelerometer at `accel` g; every `dropEvery`-th
// report left out (0: none). The DualSense's resolutions.
std::vector<parts::TMotionSample> Reports(double seconds, double hz, std::array<double, 3> bias,
                                          double noise, std::array<double, 3> rate,
                                          std::array<double, 3> accel, int dropEvery,
                                          std::uint32_t sensorStart = 0) {
  // The fixed seed gives the same noise on each run, so the tolerances in the tests cannot fail
  // now and then by chance.
  std::mt19937 random(7);
  std::normal_distribution<double> gauss(0, noise);
  std::vector<parts::TMotionSample> out;
  // The loop runs to n inclusive, so the stamps span the whole time: 20 s at 250 Hz gives n = 5000
  // and 5001 stamps, and 0 s still gives one report.
  const int n = static_cast<int>(seconds * hz);
  for (int k = 0; k <= n; ++k) {
    // With dropEvery 100 the reports 99, 199, ... 4999 go, 50 in all. The first and the last
    // report stay, so the span is still 20 s. A report left out still moves both clocks on, which
    // leaves a gap in the stamps.
    if (dropEvery && k % dropEvery == dropEvery - 1) continue;
    parts::TMotionSample s;
    // The kernel's stamps start at 1 s and run 0, 150 or 300 us late in turn. At 250 Hz the
    // reports are 4000 us apart, so the jitter never changes their order.
    s.KernelUs = 1000000 + static_cast<std::int64_t>(k * 1e6 / hz) +
                 (k % 3) * 150;  // the transport's jitter
    // The unsigned sum wraps at 32 bits as a sensor's counter does. Starting 3000000 below the
    // top, report 750 reads 0xFFFFFFFF and report 751 reads 3999.
    s.SensorUs = sensorStart + static_cast<std::uint32_t>(std::llround(k * 1e6 / hz));
    for (int i = 0; i < 3; ++i) {
      // 1024 counts make one degree a second, so a bias of 0.5 becomes about 512 before noise.
      // Rounding to whole counts costs at most half a count.
      s.Gyro[i] =
          static_cast<std::int32_t>(std::lround((bias[i] + rate[i] + gauss(random)) * 1024));
      s.Accel[i] = static_cast<std::int32_t>(std::lround(accel[i] * 8192));
    }
    out.push_back(s);
  }
  return out;
}

// Accelerometer counts per g first, then gyro counts per degree a second. They must match the
// factors in Reports, or the estimates come out scaled.
const parts::TMotionScale kDualSense{{8192, 8192, 8192}, {1024, 1024, 1024}};

}  // namespace

TEST(Motion, BiasNoiseDriftAndLostReportsComeOutOfReportsAtRest) {
  // 20 s at 250 Hz, one report in 100 left out; the sensor's clock wraps
  // during the run.
  const auto reports =
      Reports(20, 250, {0.5, -0.3, 0.2}, 0.2, {0, 0, 0}, {0, 1, 0}, 100, 0xFFFFFFFFu - 3000000);
  const parts::TMotionEstimate e = parts::EstimateMotion(reports, kDualSense);
  EXPECT_TRUE(e.AtRest);
  // The estimate is timed by the sensor's own stamps, which carry no jitter here.
  EXPECT_TRUE(e.SensorClock);
  EXPECT_EQ(e.Lost, 50) << "one report in 100 of 5001";
  // The rate is that of the sensor, not of the reports that came: about 4950 intervals in 20 s
  // would give 247.5 and fail.
  EXPECT_NEAR(e.SensorHz, 250, 0.5);
  // Holds only if the difference of two stamps is taken across the wrap.
  EXPECT_NEAR(e.SensorSeconds, 20, 0.01);
  const double bias[3] = {0.5, -0.3, 0.2};
  for (int i = 0; i < 3; ++i) {
    // The mean of 4951 samples with noise 0.2 strays by about 0.2 / sqrt(4951) = 0.003, so 0.02
    // leaves ample room.
    EXPECT_NEAR(e.Rate[i], bias[i], 0.02) << "axis " << i;
    EXPECT_NEAR(e.Noise[i], 0.2, 0.02) << "axis " << i;
    // At rest the bias is all there is to integrate: 0.5 degrees a second for 20 s turns the first
    // axis by 10 degrees.
    EXPECT_NEAR(e.Angle[i], bias[i] * 20, 0.5) << "axis " << i;
  }
  EXPECT_NEAR(e.Magnitude, 1.0, 0.001);
  const auto lines = parts::MotionLines(e);
  // The line is matched by its start, since rfind from position 0 can only find the text there.
  // The digits after "+30." are left open because the noise moves them.
  bool drift = false;
  for (const std::string& l : lines)
    drift = drift || l.rfind("drift of the integrated angle over 60 s: RX +30.", 0) == 0;
  EXPECT_TRUE(drift) << "0.5 deg/s for 60 s";
}

TEST(Motion, ASteadyTurnIsMeasuredAndIsNotTakenForRest) {
  // The accelerometer reads a steady 1 g here as well, so rest cannot be told from gravity alone;
  // the turn itself has to rule it out.
  const auto reports = Reports(4, 250, {0, 0, 0}, 0.1, {0, 90, 0}, {0, 1, 0}, 0);
  const parts::TMotionEstimate e = parts::EstimateMotion(reports, kDualSense);
  EXPECT_FALSE(e.AtRest);
  EXPECT_EQ(e.Lost, 0);
  EXPECT_NEAR(e.Rate[1], 90, 0.05);
  // The angle is the sum of the turn and is not folded back to 0 after a full circle.
  EXPECT_NEAR(e.Angle[1], 360, 1.0) << "90 deg/s for 4 s";
  // Without the sensor's clock the kernel's stamps time it, and no loss is told.
  auto unstamped = reports;
  // SensorUs is optional; with it empty in all samples, the estimate has to fall back on KernelUs.
  for (auto& s : unstamped) s.SensorUs.reset();
  const parts::TMotionEstimate k = parts::EstimateMotion(unstamped, kDualSense);
  EXPECT_FALSE(k.SensorClock);
  EXPECT_NEAR(k.Angle[1], 360, 2.0);
  EXPECT_NEAR(k.KernelHz, 250, 1);
}

TEST(Motion, ADriversOwnClockHidesLostReportsWhichTheKernelsGapsTell) {
  // hid-nintendo's way: three samples to each of the pad's reports, 15 ms
  // apart by the kernel's clock (with jitter), the driver stamping them 5 ms
  // apart by its count of the reports it got; one report in 50 lost on the
  // way leaves no gap in its stamps.
  std::vector<parts::TMotionSample> samples;
  std::uint32_t count = 0;
  for (int report = 0; report <= 1000; ++report) {
    if (report % 50 == 49) continue;
    for (int k = 0; k < 3; ++k) {
      parts::TMotionSample s;
      s.KernelUs = 2000000 + report * 15000 + (report % 4) * 1500 + k * 20;
      s.SensorUs = count++ * 5000;
      s.Accel = {0, 0, 4096};
      samples.push_back(s);
    }
  }
  parts::TMotionScale scale{{4096, 4096, 4096}, {14247, 14247, 14247}};
  EXPECT_EQ(parts::EstimateMotion(samples, scale).Lost, 0) << "by the stamps alone";
  scale.DriverClock = true;
  const parts::TMotionEstimate e = parts::EstimateMotion(samples, scale);
  EXPECT_TRUE(e.DriverClock);
  EXPECT_EQ(e.Lost, 20 * 3) << "20 reports of three";
  EXPECT_NEAR(e.SensorHz, 200, 0.1);
  EXPECT_EQ(parts::MotionLines(e)[1],
            "sensor clock: the driver's count, not the pad's: 14.71 s, 200.0 reports a second; "
            "60 lost by the kernel's clock");
  EXPECT_TRUE(parts::DriverStampsMotion("nintendo"));
  EXPECT_FALSE(parts::DriverStampsMotion("playstation"));
}

TEST(Motion, TooFewReportsMeasureNothing) {
  EXPECT_EQ(parts::MotionLines(parts::EstimateMotion({}, kDualSense)).front(),
            "no report came: nothing measured");
  // 0 seconds makes n = 0, so the loop runs once. One report has no interval to measure a rate
  // over.
  const auto one = Reports(0, 250, {0, 0, 0}, 0, {0, 0, 0}, {0, 1, 0}, 0);
  EXPECT_EQ(parts::MotionLines(parts::EstimateMotion(one, kDualSense)).front(),
            "one report only: nothing to measure");
}

TEST(Lights, AWordNamesOneLightAndItsValue) {
  std::vector<dinput::TLight> leds(3);
  leds[0].Name = "input2:rgb:indicator";
  leds[0].MaxBrightness = 255;
  leds[0].Colours = {"red", "green", "blue"};
  leds[1].Name = "input2:white:player-1";
  leds[1].MaxBrightness = 1;
  leds[2].Name = "input2:white:player-12";
  leds[2].MaxBrightness = 1;
  const struct {
    const char* Word;
    const char* Why;  // "" when it reads
    const char* Name;
    int Brightness;
    std::vector<int> Intensities;
  } cases[] = {
      {"rgb:indicator=255,0,0", "", "input2:rgb:indicator", 255, {255, 0, 0}},
      {"indicator=0,0,64", "", "input2:rgb:indicator", 255, {0, 0, 64}},
      {"player-1=1", "", "input2:white:player-1", 1, {}},
      {"input2:white:player-12=0", "", "input2:white:player-12", 0, {}},
      {"layer-1=1", "the pad has no light layer-1", "", 0, {}},
      {"player-1", "what is player-1? (lights are LIGHT=VALUE)", "", 0, {}},
      {"player-1=on", "what is on? (a brightness, or R,G,B)", "", 0, {}},
      {"indicator=255,x,0", "what is 255,x,0? (R,G,B: numbers)", "", 0, {}},
      {"=1", "what is =1? (lights are LIGHT=VALUE)", "", 0, {}},
  };
  for (const auto& c : cases) {
    std::string name;
    int brightness = -1;
    std::vector<int> intensities;
    EXPECT_EQ(parts::ReadLightWord(leds, c.Word, name, brightness, intensities), c.Why) << c.Word;
    if (*c.Why) continue;
    EXPECT_EQ(name, c.Name) << c.Word;
    EXPECT_EQ(brightness, c.Brightness) << c.Word;
    EXPECT_EQ(intensities, c.Intensities) << c.Word;
  }
}

namespace {

// Splits the microseconds into the two fields of the event: 2004000 becomes 2 s and 4000 us.
input_event Ev(unsigned type, unsigned code, int value, std::int64_t us = 0) {
  input_event e{};
  e.input_event_sec = us / 1000000;
  e.input_event_usec = us % 1000000;
  e.type = static_cast<std::uint16_t>(type);
  e.code = static_cast<std::uint16_t>(code);
  e.value = value;
  return e;
}

}  // namespace

TEST(LiveParts, TwoFingersDownThenOneLiftedAndTheClick) {
  // The events follow the kernel's slot protocol: ABS_MT_SLOT picks a finger, and the ABS_MT
  // events after it belong to that finger until another slot is picked. A tracking id of 0 or more
  // puts the finger down and -1 lifts it.
  parts::TTouchState t;
  for (const input_event& e :
       {Ev(EV_ABS, ABS_MT_SLOT, 0), Ev(EV_ABS, ABS_MT_TRACKING_ID, 5),
        Ev(EV_ABS, ABS_MT_POSITION_X, 100), Ev(EV_ABS, ABS_MT_POSITION_Y, 200),
        Ev(EV_ABS, ABS_MT_SLOT, 1), Ev(EV_ABS, ABS_MT_TRACKING_ID, 6),
        Ev(EV_ABS, ABS_MT_POSITION_X, 1800), Ev(EV_ABS, ABS_MT_POSITION_Y, 1000),
        Ev(EV_KEY, BTN_LEFT, 1), Ev(EV_SYN, SYN_REPORT, 0)})
    t.Apply(e);
  auto down = t.Contacts();
  ASSERT_EQ(down.size(), 2u);
  EXPECT_EQ(down[0].X, 100);
  EXPECT_EQ(down[0].Y, 200);
  EXPECT_EQ(down[1].X, 1800);
  EXPECT_EQ(down[1].Y, 1000);
  EXPECT_TRUE(t.Clicked());
  // The first finger lifts; a slot past the ones kept is not drawn.
  for (const input_event& e :
       {Ev(EV_ABS, ABS_MT_SLOT, 0), Ev(EV_ABS, ABS_MT_TRACKING_ID, -1), Ev(EV_ABS, ABS_MT_SLOT, 40),
        Ev(EV_ABS, ABS_MT_TRACKING_ID, 9), Ev(EV_KEY, BTN_LEFT, 0)})
    t.Apply(e);
  // No SYN_REPORT was sent after the lift, so the state has to follow the events as they come.
  down = t.Contacts();
  // If the id meant for slot 40 landed in slot 0, the lifted finger would be back and there would
  // be two contacts.
  ASSERT_EQ(down.size(), 1u);
  // The remaining contact keeps its slot number and does not move up to 0, so a finger can be
  // followed while others lift.
  EXPECT_EQ(down[0].Slot, 1);
  EXPECT_FALSE(t.Clicked());
}

TEST(LiveParts, TiltFromGravityAndYawFromTheGyroBySensorTime) {
  parts::TMotionState m;
  // The scale has to be set before the angles are read, as the values below are raw counts.
  m.SetScale({8192, 8192, 8192}, {1024, 1024, 1024});
  // Tipped 30 degrees in roll: gravity split between Y and X.
  m.SetValue(ABS_X, static_cast<int>(std::lround(std::sin(M_PI / 6) * 8192)));
  // sin 30 and cos 30 of 8192 give X = 4096 and Y = 7094, together still 1 g. Z is left unset,
  // which makes the pitch 0.
  m.SetValue(ABS_Y, static_cast<int>(std::lround(std::cos(M_PI / 6) * 8192)));
  EXPECT_NEAR(m.Roll(), 30, 0.1);
  EXPECT_NEAR(m.Pitch(), 0, 0.1);
  // 90 deg/s about Y for one second of the sensor's clock, 250 reports;
  // the kernel's stamps (every 5 ms here) are not what times it.
  m.SetValue(ABS_RY, 90 * 1024);
  for (int k = 0; k <= 250; ++k) {
    // The sensor's stamp has to come before the SYN_REPORT that ends its report, and Apply tells
    // that end by returning true. 251 reports make 250 steps of 4 ms, or 1 s and 90 degrees. The
    // kernel's 5 ms steps would give 112.5.
    m.Apply(Ev(EV_MSC, MSC_TIMESTAMP, k * 4000));
    EXPECT_TRUE(m.Apply(Ev(EV_SYN, SYN_REPORT, 0, 1000000 + k * 5000)));
  }
  EXPECT_NEAR(m.Yaw(), 90, 0.01);
  m.ResetYaw();
  EXPECT_EQ(m.Yaw(), 0);
}

TEST(MotionColumns, EachRowTakesTheNewestReportStampedNoLaterThanItsFrame) {
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC), 0);
  parts::TMotionColumns columns;
  columns.Watch(std::make_unique<dinput::TFdPartStream>(pipeFds[0]), kDualSense);
  EXPECT_EQ(columns.Row(5000000, 1000000), ",,,,,,,") << "before the first report";
  const auto report = [&](std::int64_t us, int accelY, int gyroX) {
    const input_event events[] = {Ev(EV_ABS, ABS_Y, accelY, us), Ev(EV_ABS, ABS_RX, gyroX, us),
                                  Ev(EV_SYN, SYN_REPORT, 0, us)};
    ASSERT_EQ(write(pipeFds[1], events, sizeof events), static_cast<ssize_t>(sizeof events));
  };
  report(2000000, 8192, 512);
  report(2004000, 4096, -1024);
  ASSERT_TRUE(columns.Drain());
  EXPECT_EQ(columns.Row(2000010, 1000000), ",0.0000,1.0000,0.0000,0.500,0.000,0.000,1000000");
  // The sensors' stamp a little after the pad's frame of the same report.
  EXPECT_EQ(columns.Row(2003500, 1000000), ",0.0000,0.5000,0.0000,-1.000,0.000,0.000,1004000");
  EXPECT_EQ(columns.Row(1990000, 1000000), ",,,,,,,") << "no report stamped that early";
  close(pipeFds[1]);
  EXPECT_FALSE(columns.Drain());
  EXPECT_FALSE(columns.Open());
  EXPECT_EQ(columns.Row(2004000, 1000000), ",,,,,,,")
      << "nothing taken from before the sensors went";
}

// A writer of rows far behind the sensors' reader (a busy machine): every
// row from the first report on has its columns, never empty again.
TEST(MotionColumns, RowsFarBehindTheSensorsKeepTheirColumns) {
  int pipeFds[2];
  ASSERT_EQ(pipe2(pipeFds, O_NONBLOCK | O_CLOEXEC), 0);
  parts::TMotionColumns columns;
  columns.Watch(std::make_unique<dinput::TFdPartStream>(pipeFds[0]), kDualSense);
  // Three seconds of reports at 250 Hz, all read before any row is written.
  for (int k = 0; k < 750; ++k) {
    const std::int64_t us = 2000000 + k * 4000;
    const input_event events[] = {Ev(EV_ABS, ABS_Y, 8192, us), Ev(EV_SYN, SYN_REPORT, 0, us)};
    ASSERT_EQ(write(pipeFds[1], events, sizeof events), static_cast<ssize_t>(sizeof events));
    if (k % 100 == 99) {
      ASSERT_TRUE(columns.Drain());
    }
  }
  ASSERT_TRUE(columns.Drain());
  for (int k = 0; k < 750; ++k) {
    const std::string row = columns.Row(2000000 + k * 4000 + 100, 1000000);
    ASSERT_NE(row, ",,,,,,,") << "row " << k << " after rows with motion";
    EXPECT_EQ(row.substr(row.rfind(',') + 1), std::to_string(1000000 + k * 4000)) << k;
  }
  close(pipeFds[1]);
}
