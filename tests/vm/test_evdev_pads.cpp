// Pads on their own drivers: the DualSense on hid-playstation, the Xbox 360 pad on xpad, on real
// kernel devices in the test VM (uinput, uhid and its own USB bus).
#include "EvdevFixture.h"

using namespace evdevtest;

// A DualSense on its own driver, hid-playstation (over uhid, its feature
// reports answered): the pad is one controller, its motion sensors and
// touchpad are not listed as others; the driver's name, ids and every
// control as the pad sent them; a rumble the tool plays reaches the pad's
// output report with both motors, then their stop, and stops too when the
// tool is killed; a recording of the pad plays back with its numbers.
TEST_F(Evdev, ADualSenseOnHidPlaystationIsOneControllerWithItsOwnControls) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TDualSense pad;
  ASSERT_TRUE(pad.Ok());
  const std::string name = TDualSense::kName;
  const std::string node = WaitForNode(name, 15000);
  ASSERT_FALSE(node.empty()) << "hid-playstation did not take the pad";
  ASSERT_FALSE(WaitForNode(name + " Motion Sensors", 5000).empty());
  ASSERT_FALSE(WaitForNode(name + " Touchpad", 5000).empty());
  const std::vector<int> asked = pad.Asked();
  for (int report : {0x05, 0x09, 0x20})
    EXPECT_NE(std::find(asked.begin(), asked.end(), report), asked.end())
        << "feature report " << report;

  {
    TWatcher list({"--list"});
    std::string out;
    for (std::string line; !(line = list.Line()).empty() && line[0] != '(';) out += line;
    EXPECT_EQ(list.End(0), 0);
    std::size_t pads = 0;
    for (std::size_t at = 0; (at = out.find(name, at)) != std::string::npos; at += name.size())
      ++pads;
    EXPECT_EQ(pads, 1u) << "one controller, not its sensors or touchpad:\n" << out;
  }
  ExpectPrinted({"--info", "0"},
                {"name: " + name + "\n", "vid:pid: 054C:0CE6\n", "driver: playstation\n",
                 "ABS_X slot=X min=0 max=255", "ABS_RZ slot=rZ min=0 max=255"});

  auto& m = Open();
  TDualSense::TControls c;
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
  for (const auto& [code, value] : sent) {
    EXPECT_EQ(values.count(code) ? values[code] : -1000, value) << dinput::CodeName(EV_ABS, code);
  }
  EXPECT_EQ(pressed, (std::set<unsigned>{BTN_SOUTH, BTN_MODE}));
  manager.reset();

  // The driver maps the pad itself (the touchpad's click to the touchpad's
  // node): the descriptor's buttons are not evdev's, and none is "lost".
  {
    TWatcher diagnosis({"--diagnose", "0"});
    std::string out;
    for (std::string line; !(line = diagnosis.Line()).empty() && line[0] != '(';) out += line;
    diagnosis.End(0);
    EXPECT_NE(out.find("OK       Every button the device declares reaches evdev\n"
                       "         its driver (playstation) maps the controls itself"),
              std::string::npos)
        << out;
  }

  // Rumble at 75%: both motors of output report 2 (bytes 3 and 4), then 0.
  TWatcher ff({"--ff", "0", "rumble", "75", "300"});
  EXPECT_EQ(ff.End(0), 0);
  std::vector<std::vector<unsigned char>> rumble;
  for (const auto& r : pad.Outputs())
    if (r.size() >= 5 && r[0] == 0x02 && (r[1] & 0x03)) rumble.push_back(r);
  ASSERT_FALSE(rumble.empty()) << "no rumble reached the pad";
  bool both = false;
  for (const auto& r : rumble) both = both || (r[3] >= 150 && r[4] >= 150);
  EXPECT_TRUE(both) << "both motors near 75%";
  EXPECT_EQ(rumble.back()[3], 0) << "told to stop";
  EXPECT_EQ(rumble.back()[4], 0) << "told to stop";
  ExpectForceStopsAfterASignal("rumble", [&] {
    return LastStrength(pad.Outputs(), [](const std::vector<unsigned char>& r) {
      return r.size() >= 5 && r[0] == 0x02 && (r[1] & 0x03) ? std::max<int>(r[3], r[4]) : -1;
    });
  });
  ExpectSdlGuidIsLibSdlsOwn(node);
  ExpectRecordingRoundTrip(
      [&](int i) {
        TDualSense::TControls c;
        c.LeftX = 10 * i;
        c.RightY = 250 - 5 * i;
        c.L2 = 12 * i;
        c.Dpad = i % 9;
        c.Buttons = 1u << (i % 13);
        pad.Send(c);
      },
      "/tmp/dualsense.evemu");
}

// Every part of a DualSense: its motion sensors and touchpad found as parts
// of the pad (hanging from its device), its battery as the driver reports
// it, its lights; and its motion sensors measured: the responder sends a
// known gyro bias and noise at rest with one report in 50 left out (the
// sensor's clock says so), then a steady turn, and --motion must find them
// within the tolerances below; two fingers on its touchpad; its lights set
// and put back however the tool ends.
TEST_F(Evdev, ADualSensesPartsAreFoundAndItsMotionSensorsMeasured) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TDualSense pad;
  ASSERT_TRUE(pad.Ok());
  const std::string name = TDualSense::kName;
  ASSERT_FALSE(WaitForNode(name, 15000).empty()) << "hid-playstation did not take the pad";
  const std::string motion = WaitForNode(name + " Motion Sensors", 5000);
  const std::string touchpad = WaitForNode(name + " Touchpad", 5000);
  ASSERT_FALSE(motion.empty());
  ASSERT_FALSE(touchpad.empty());
  TDualSense::TControls c;
  c.BatteryLevel = 7;  // 75%
  c.Charging = 1;
  pad.Send(c);
  ExpectPrinted({"--info", "0"},
                {"part: motion sensors " + motion + " \"" + name + " Motion Sensors\"\n",
                 "part: touchpad " + touchpad + " \"" + name + " Touchpad\"\n",
                 "battery: ps-controller-battery-00:11:22:33:44:55 75%, charging\n",
                 ":rgb:indicator 255/255 (red "});
  // Who may read the motion sensors: a user the pad's own node is open to,
  // but not its motion node, is told so with the rule.
  {
    const std::string padNode = WaitForNode(name, 1000);
    struct stat before {};
    ASSERT_EQ(stat(padNode.c_str(), &before), 0);
    ASSERT_EQ(chmod(padNode.c_str(), 0666), 0);
    ASSERT_EQ(chmod(motion.c_str(), 0600), 0);
    auto [text, status] = RunAs(65534, {"--diagnose", padNode});
    chmod(padNode.c_str(), before.st_mode & 07777);
    EXPECT_NE(text.find("warning  This user can read the motion sensors\n         " + motion +
                        ": no access (games and "
                        "emulators that use the gyro"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("ENV{ID_INPUT_ACCELEROMETER}==\"1\", ATTRS{id/vendor}==\"054c\", "
                        "ATTRS{id/product}==\"0ce6\", "
                        "TAG+=\"uaccess\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("warning  This user can set the pad's lights\n         only root may set "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("SUBSYSTEM==\"leds\", KERNELS==\"0003:054C:0CE6.*\""), std::string::npos)
        << text;
  }

  // The lights: the lightbar red and player lamp 1 lit until a signal, then
  // put back as the pad showed them (the driver's blue, which its LED class
  // does not know); after a kill, the next copy of the tool puts them back.
  {
    const dinput::TNodeParts found = dinput::PartsOfNode(WaitForNode(name, 1000));
    const std::string folder = found.Device;
    ASSERT_FALSE(found.Lights.empty());
    std::string bar, lamp;
    for (const auto& led : found.Lights) {
      if (led.Name.find(":rgb:indicator") != std::string::npos) bar = folder + "/leds/" + led.Name;
      if (led.Name.find(":white:player-1") != std::string::npos)
        lamp = folder + "/leds/" + led.Name;
    }
    ASSERT_FALSE(bar.empty());
    ASSERT_FALSE(lamp.empty());
    const auto read = [](const std::string& path) {
      std::ifstream in(path);
      std::string line;
      std::getline(in, line);
      return line;
    };
    const std::string lampBefore = read(lamp + "/brightness");
    // The lightbar's colour in the newest output report that sets it
    // (report 2: flag 0x04 of byte 2, red, green and blue at 45, 46, 47).
    const auto colour = [&] {
      std::string last;
      for (const auto& r : pad.Outputs())
        if (r.size() >= 48 && r[0] == 0x02 && (r[2] & 0x04))
          last = std::to_string(r[45]) + " " + std::to_string(r[46]) + " " + std::to_string(r[47]);
      return last;
    };
    EXPECT_TRUE(WaitUntil([&] { return colour() == "0 0 128"; }, 20000))
        << "the driver's blue: " << colour();
    // A reader of the output that goes away ends the hold as a signal does.
    const std::string closedPipe = "timeout 20 sh -c '" + Program() +
                                   " --lights 0 rgb:indicator=0,255,0 | head -1' >/dev/null";
    EXPECT_EQ(std::system(closedPipe.c_str()), 0) << "the tool went on after its reader went away";
    EXPECT_TRUE(WaitUntil([&] { return colour() == "0 0 128"; }, 20000))
        << "put back after a closed pipe: " << colour();
    for (const int sig : {SIGTERM, SIGKILL}) {
      TWatcher lights({"--lights", "0", "rgb:indicator=255,0,0", "player-1=1"});
      std::string out;
      for (std::string line; out.find("put back when this ends") == std::string::npos &&
                             !(line = lights.Line(nullptr, 20000)).empty();)
        out += line;
      ASSERT_NE(out.find("put back when this ends"), std::string::npos) << out;
      EXPECT_TRUE(WaitUntil([&] { return colour() == "255 0 0"; }, 20000))
          << "red reached the pad: " << colour();
      EXPECT_EQ(read(bar + "/multi_intensity"), "255 0 0");
      EXPECT_EQ(read(lamp + "/brightness"), "1");
      lights.End(sig);
      if (sig == SIGKILL) {
        EXPECT_EQ(colour(), "255 0 0") << "nothing puts it back at once after a kill";
        TWatcher list({"--list"});  // the next copy finds the entry of a holder that is gone
        for (std::string line; !(line = list.Line()).empty() && line[0] != '(';) {
        }
        list.End(0);
      }
      EXPECT_TRUE(WaitUntil([&] { return colour() == "0 0 128"; }, 20000))
          << "put back after signal " << sig << ": " << colour();
      EXPECT_EQ(read(bar + "/multi_intensity"), "0 0 128");
      EXPECT_EQ(read(lamp + "/brightness"), lampBefore) << "after signal " << sig;
    }
    // One word of two refused: the bar is never touched.
    {
      const std::size_t sent = pad.Outputs().size();
      TWatcher refused({"--lights", "0", "rgb:indicator=255,0,0", "player-1=9"});
      EXPECT_NE(refused.Line(refused.Err).find("brightness is a number from 0 to 1"),
                std::string::npos);
      EXPECT_EQ(refused.End(0), 2);
      const auto outputs = pad.Outputs();
      for (std::size_t i = sent; i < outputs.size(); ++i)
        EXPECT_FALSE(outputs[i].size() >= 48 && outputs[i][0] == 0x02 && (outputs[i][2] & 0x04) &&
                     outputs[i][45] == 255 && outputs[i][46] == 0)
            << "the bar turned red before the refusal";
      EXPECT_EQ(read(bar + "/multi_intensity"), "0 0 128");
    }
    // Two copies, each with its colour: the second's end leaves the bar to
    // the first, whose end brings back the driver's blue, not the red the
    // second found.
    {
      const auto holding = [](TWatcher& w) {
        std::string out;
        for (std::string line; out.find("put back when this ends") == std::string::npos &&
                               !(line = w.Line(nullptr, 20000)).empty();)
          out += line;
        return out;
      };
      TWatcher first({"--lights", "0", "rgb:indicator=255,0,0"});
      ASSERT_NE(holding(first).find("put back when this ends"), std::string::npos);
      TWatcher second({"--lights", "0", "rgb:indicator=255,255,0"});
      ASSERT_NE(holding(second).find("put back when this ends"), std::string::npos);
      EXPECT_TRUE(WaitUntil([&] { return colour() == "255 255 0"; }, 20000)) << colour();
      EXPECT_EQ(second.End(SIGTERM), 0);
      EXPECT_EQ(read(bar + "/multi_intensity"), "255 255 0") << "the first still holds it";
      EXPECT_EQ(first.End(SIGTERM), 0);
      EXPECT_TRUE(WaitUntil([&] { return colour() == "0 0 128"; }, 20000))
          << "the driver's blue, before the first: " << colour();
      EXPECT_EQ(read(bar + "/multi_intensity"), "0 0 128");
    }
  }

  // Two fingers on the touchpad, read as the details read it.
  ExpectTouchpadFollows(touchpad, 1919, 1079, [&](int step) {
    TDualSense::TControls two;
    if (step == 0 || step == 1) {
      two.Touch[0] = {step == 0, 3, 300, 200};
      two.Touch[1] = {true, 4, step == 0 ? 1500 : 1600, 900};
    }
    if (step == 1) two.Buttons = 1u << 13;
    pad.Send(two);
  });

  // The responder's reports at 250 Hz: at rest with a bias and noise, or
  // turning; every 50th report of the sensor's clock never sent.
  std::atomic<bool> stop{false};
  std::atomic<double> turn{0};
  std::thread sender([&] {
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0, 0.2);
    TDualSense::TControls r;
    auto next = std::chrono::steady_clock::now();
    for (std::uint32_t k = 0; !stop; ++k) {
      r.Motion.SensorUs = k * 4000;
      r.LeftX = 100 + static_cast<int>(k % 50);  // the pad's own node reports too (the CSV's rows)
      r.Motion.Gyro[0] = 0.5 + noise(random);
      r.Motion.Gyro[1] = -0.3 + turn + noise(random);
      r.Motion.Gyro[2] = 0.2 + noise(random);
      if (k % 50 != 49) pad.Send(r);
      next += std::chrono::microseconds(4000);
      std::this_thread::sleep_until(next);
    }
  });
  TRestMotion sent;
  sent.Bias = {0.5, -0.3, 0.2};
  sent.Noise = 0.2;
  sent.Hz = 250;
  sent.LostOneIn = 50;
  ExpectRestFigures(MeasuredMotion("8"), sent);

  // The CSV carries the motion sensors beside the pad's own columns.
  {
    TWatcher csv({"--watch", "0", "--csv"});
    const std::string header = csv.Line(nullptr, 20000);
    EXPECT_NE(
        header.find(
            ",accel_x_g,accel_y_g,accel_z_g,gyro_x_dps,gyro_y_dps,gyro_z_dps,motion_time_us\n"),
        std::string::npos)
        << header;
    const auto fields = [](const std::string& line) {
      std::vector<std::string> v;
      std::stringstream in(line.substr(0, line.find('\n')));
      for (std::string f; std::getline(in, f, ',');) v.push_back(f);
      if (!line.empty() && line[line.find('\n') - 1] == ',') v.push_back("");
      return v;
    };
    const std::size_t columns = fields(header).size();
    // Rows of frames from before the sensors were opened have empty motion
    // columns; from the first one that has them, every row has them.
    int withMotion = 0;
    for (int row = 0; row < 400 && withMotion < 40; ++row) {
      const auto f = fields(csv.Line(nullptr, 5000));
      ASSERT_EQ(f.size(), columns) << "row " << row;
      if (f[columns - 7].empty()) {
        EXPECT_EQ(withMotion, 0) << "a row without motion after one with it, row " << row;
        continue;
      }
      ++withMotion;
      EXPECT_NEAR(std::stod(f[columns - 6]), 1.0, 0.002) << "accel_y_g, row " << row;
      EXPECT_NEAR(std::stod(f[columns - 4]), 0.5, 1.2)
          << "gyro_x_dps (bias 0.5, noise 0.2), row " << row;
    }
    EXPECT_EQ(withMotion, 40);
    csv.End(SIGTERM);
  }

  turn = 90;
  const std::string turning = MeasuredMotion("3");
  const auto turnMean = NumbersOn(turning, "gyro mean:"),
             angle = NumbersOn(turning, "integrated angle:");
  stop = true;
  sender.join();
  ASSERT_EQ(turnMean.size(), 3u) << turning;
  EXPECT_NEAR(turnMean[1], 89.7, 0.5) << turning;
  ASSERT_EQ(angle.size(), 4u) << turning;
  EXPECT_NEAR(angle[1], 89.7 * angle[3], 0.02 * 89.7 * angle[3])
      << "the angle the turn integrates to\n"
      << turning;
  EXPECT_NE(turning.find("not at rest"), std::string::npos) << turning;
}

// A wired Xbox 360 pad on its own driver, xpad, over the VM's emulated USB
// (a FunctionFS gadget on dummy_hcd): every control exact as the pad sent it
// (the triggers as axes, the d-pad as a hat, the guide button BTN_MODE, the
// Y axes turned as xpad turns them); its ring lit for another player and
// put back after SIGTERM and SIGKILL; a rumble reaching the pad's OUT
// endpoint with both motors, then their stop, also after SIGTERM and
// SIGKILL; and a
// recording of the pad playing back with its numbers.
TEST_F(Evdev, AnXbox360PadOnXpadOverUsbHasEveryControlAndItsRumble) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TXbox360Pad pad;
  ASSERT_EQ(pad.Error(), "");
  const std::string node = WaitForNode(TXbox360Pad::kName, 20000);
  ASSERT_FALSE(node.empty()) << "xpad did not take the pad";
  ExpectPrinted({"--info", "0"},
                {"vid:pid: 045E:028E\n", "driver: xpad\n", "ABS_X slot=X min=-32768 max=32767",
                 "ABS_Z slot=Z min=0 max=255", "ABS_RZ slot=rZ min=0 max=255", "BTN_MODE"});
  // xpad hangs the ring's light from the USB device, above the interface:
  // it is the pad's light all the same (xpad0).
  ExpectPrinted({"--lights", "0"}, {"xpad"});
  // The ring: xpad lights the quarter of the pad's number as it binds it
  // through its LED class (command 2 + the number's place of four:
  // flashing, then steady); --lights sets another until a signal, then the
  // pad's own quarter is lit again.
  {
    const dinput::TNodeParts found = dinput::PartsOfNode(node);
    ASSERT_EQ(found.Lights.size(), 1u);
    const std::string led = found.Lights[0].Name;
    ASSERT_EQ(led.rfind("xpad", 0), 0u) << led;
    const int place = std::stoi(led.substr(4)) % 4;
    const auto ring = [&] {
      int last = -1;
      for (const auto& r : pad.Outputs())
        if (r.size() >= 3 && r[0] == 0x01 && r[1] == 0x03) last = r[2];
      return last;
    };
    ASSERT_TRUE(WaitUntil([&] { return ring() >= 0; }, 10000)) << "xpad lit no quarter";
    EXPECT_EQ(ring(), 2 + place);
    for (const int sig : {SIGTERM, SIGKILL}) {
      TWatcher lights({"--lights", "0", led + "=9"});
      std::string out;
      for (std::string line; out.find("put back when this ends") == std::string::npos &&
                             !(line = lights.Line(nullptr, 20000)).empty();)
        out += line;
      ASSERT_NE(out.find("put back when this ends"), std::string::npos) << out;
      EXPECT_TRUE(WaitUntil([&] { return ring() == 9; }, 10000)) << "player 4 never lit";
      lights.End(sig);
      if (sig == SIGKILL) {
        TWatcher list({"--list"});  // the next copy puts back what the killed one held
        for (std::string line; !(line = list.Line()).empty() && line[0] != '(';) {
        }
        list.End(0);
      }
      EXPECT_TRUE(WaitUntil([&] { return ring() == 2 + place; }, 10000))
          << "after signal " << sig << " the ring shows " << ring();
    }
  }

  auto& m = Open();
  TXbox360Pad::TControls c;
  c.LeftX = 12345;
  c.LeftY = -20000;
  c.RightX = -5;
  c.RightY = 32767;
  c.LeftTrigger = 200;
  c.RightTrigger = 17;
  c.Up = c.Right = true;
  c.A = c.Guide = c.LB = true;
  pad.Send(c);
  DIJOYSTATE2 s{};
  ASSERT_TRUE(
      ReadUntil(0, s, [](auto& r) { return r.lX == dinput::ScaleAxis(12345, -32768, 32767); }))
      << "read " << s.lX;
  auto [values, pressed] = NativeRead(m, s);
  // xpad reports the Y axes turned over (~y): down is positive, as on every
  // other stick.
  const std::map<unsigned, int> sent = {{ABS_X, 12345},   {ABS_Y, 19999}, {ABS_RX, -5},
                                        {ABS_RY, -32768}, {ABS_Z, 200},   {ABS_RZ, 17},
                                        {ABS_HAT0X, 1},   {ABS_HAT0Y, -1}};
  for (const auto& [code, value] : sent) {
    EXPECT_EQ(values.count(code) ? values[code] : -100000, value) << dinput::CodeName(EV_ABS, code);
  }
  EXPECT_EQ(pressed, (std::set<unsigned>{BTN_SOUTH, BTN_MODE, BTN_TL}));
  manager.reset();

  // Rumble at 75%: xpad's packet 00 08 00 strong weak, then its stop.
  TWatcher ff({"--ff", "0", "rumble", "75", "300"});
  EXPECT_EQ(ff.End(0), 0);
  std::vector<std::vector<unsigned char>> rumble;
  for (const auto& r : pad.Outputs())
    if (r.size() >= 5 && r[0] == 0x00 && r[1] == 0x08) rumble.push_back(r);
  ASSERT_FALSE(rumble.empty()) << "no rumble reached the pad";
  bool both = false;
  for (const auto& r : rumble) both = both || (r[3] >= 150 && r[4] >= 150);
  EXPECT_TRUE(both) << "both motors near 75%";
  EXPECT_EQ(rumble.back()[3], 0) << "told to stop";
  EXPECT_EQ(rumble.back()[4], 0) << "told to stop";
  ExpectForceStopsAfterASignal("rumble", [&] {
    return LastStrength(pad.Outputs(), [](const std::vector<unsigned char>& r) {
      return r.size() >= 5 && r[0] == 0x00 && r[1] == 0x08 ? std::max<int>(r[3], r[4]) : -1;
    });
  });
  ExpectSdlGuidIsLibSdlsOwn(node);
  ExpectRecordingRoundTrip(
      [&](int i) {
        TXbox360Pad::TControls c;
        c.LeftX = -30000 + 3000 * i;
        c.RightY = 1000 * i;
        c.RightTrigger = 12 * i;
        c.Down = i % 2;
        c.B = i % 3 == 0;
        pad.Send(c);
      },
      "/tmp/xbox360.evemu");
  pad.Unplug();
  EXPECT_TRUE(WaitForNodeGone(TXbox360Pad::kName, 10000));
}

TEST_F(Evdev, AnXbox360PadWithXpadsButtonMappingShowsTheDpadAndTriggersAsButtons) {
  const auto modprobe = [](std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/sbin/modprobe");
    const pid_t p = fork();
    if (p == 0) {
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    return waitpid(p, &status, 0) == p && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(modprobe({"-r", "xpad"}), 0);
  ASSERT_EQ(modprobe({"xpad", "dpad_to_buttons=1", "triggers_to_buttons=1"}), 0);
  {
    TXbox360Pad pad(0x045e, 0x7777);
    ASSERT_EQ(pad.Error(), "");
    ASSERT_FALSE(WaitForNode(TXbox360Pad::kUnknownName, 20000).empty())
        << "xpad did not take the pad";
    auto& m = Open();
    TXbox360Pad::TControls c;
    c.Up = c.Left = true;
    c.LeftTrigger = 255;
    c.LeftX = 777;
    pad.Send(c);
    DIJOYSTATE2 s{};
    ASSERT_TRUE(
        ReadUntil(0, s, [](auto& r) { return r.lX == dinput::ScaleAxis(777, -32768, 32767); }));
    dinput::INativeSource* source = dinput::NativeSourceOf(m.Joystick(0));
    ASSERT_NE(source, nullptr);
    const dinput::TNativeInfo native = source->NativeInfo();
    std::set<unsigned> axes, pressed;
    for (const auto& a : native.Axes) axes.insert(a.Code);
    for (std::size_t b = 0; b < native.Buttons.size() && b < 128; ++b)
      if (s.rgbButtons[b]) pressed.insert(native.Buttons[b]);
    EXPECT_EQ(axes, (std::set<unsigned>{ABS_X, ABS_Y, ABS_RX, ABS_RY}))
        << "no hat, no trigger axes";
    EXPECT_EQ(native.Hats, 0);
    // xpad's d-pad buttons: left, right, up, down are BTN_TRIGGER_HAPPY1 to 4.
    EXPECT_EQ(pressed, (std::set<unsigned>{BTN_TRIGGER_HAPPY1, BTN_TRIGGER_HAPPY3, BTN_TL2}));
    manager.reset();
  }
  ASSERT_TRUE(WaitForNodeGone(TXbox360Pad::kUnknownName, 10000));
  EXPECT_EQ(modprobe({"-r", "xpad"}), 0);
  EXPECT_EQ(modprobe({"xpad"}), 0) << "the module back as the other tests have it";
}
