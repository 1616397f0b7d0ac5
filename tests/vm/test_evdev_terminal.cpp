// The terminal: the list, --watch, --info, --rate and the CSV, every report kept, on real kernel
// devices in the test VM (uinput, uhid and its own USB bus).
#include "EvdevFixture.h"

using namespace evdevtest;

TEST_F(Evdev, ListAndWatchInTheTerminal) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  {
    TWatcher list({"--list"});
    EXPECT_EQ(list.Line(), "0 Tamric Test Stick VID=1234 PID=5678\n");
    EXPECT_EQ(list.End(0), 0);
  }
  TWatcher watch({"--watch", "0"});
  EXPECT_EQ(watch.Line(), "Connected\n");
  watch.Line();  // the state at rest
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 0) << "the watcher holds the stick unfiltered";
  stick.Send(1023, 0, 0, 255, 0, 0x801);
  // Reports may arrive in parts: read on to the line with all of it.
  std::string text = watch.Line();
  for (int i = 0; i < 5 && text.find("BUTTONS=1,12") == std::string::npos; ++i) text = watch.Line();
  EXPECT_NE(
      text.find(" X=65535 Y=0 Z=0 rX=0 rY=0 rZ=0 Slider1=65535 Slider2=0 HAT=0 BUTTONS=1,12\n"),
      std::string::npos)
      << text;
  // Unplugged and plugged back: a line for each transition. The kernel may
  // first send the frame in which the departing device lets go of its
  // buttons: that line is the device's own, and expected.
  stick.Destroy();
  std::string gone = watch.Line();
  if (gone.find("BUTTONS=-") != std::string::npos) gone = watch.Line();
  EXPECT_EQ(gone, "Disconnected\n");
  TUhidStick again("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  EXPECT_EQ(watch.Line(), "Connected\n");
  const std::string node2 = WaitForNode("Tamric Test Stick");
  EXPECT_EQ(watch.End(SIGTERM), 0);
  EXPECT_EQ(AbsOf(node2, ABS_X).fuzz, 3) << "the fuzz is back after SIGTERM";
}

// The details in the terminal against the descriptor, with the device's own
// fuzz while another copy reads it with the fuzz at 0.
TEST_F(Evdev, InfoGivesTheNativeAxesAsTheDescriptorHasThem) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  stick.Send(700, 512, 128, 0, 8, 0);
  std::this_thread::sleep_for(20ms);
  // Another copy of the program reads it: the journal tells the device's
  // own fuzz.
  auto holder = std::make_unique<TWatcher>(std::vector<std::string>{"--watch", "0"});
  ASSERT_EQ(holder->Line(nullptr, 10000), "Connected\n");
  ASSERT_EQ(AbsOf(node, ABS_X).fuzz, 0);
  TWatcher info({"--info", "0"});
  std::string out;
  for (std::string line = info.Line(); !line.empty() && line[0] != '('; line = info.Line())
    out += line;
  for (const std::string& expected : std::vector<std::string>{
           "name: Tamric Test Stick\n", "vid:pid: 1234:5678\n", "bus: usb\n",
           "node: " + node + "\n", "phys: usb-vm-1/input0\n", "driver: hid-generic\n",
           "ABS_X slot=X min=0 max=1023 bits=10 fuzz=3 flat=63 res=0 value=700\n",
           "ABS_Y slot=Y min=0 max=1023 bits=10 fuzz=3 flat=63 res=0 value=512\n",
           "ABS_RZ slot=rZ min=0 max=255 bits=8 fuzz=0 flat=15 res=0 value=128\n",
           "ABS_THROTTLE slot=Slider1 min=0 max=255 bits=8 fuzz=0 flat=15 res=0 value=0\n",
           "ABS_HAT0X slot=- min=-1 max=1 bits=2", "buttons: BTN_TRIGGER BTN_THUMB ",
           "properties: none\n", "misc: MSC_SCAN\n"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << " in:\n" << out;
  EXPECT_EQ(info.End(SIGTERM), 0);
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 0) << "0 while the other copy reads";
  EXPECT_EQ(holder->End(SIGTERM), 0);
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 3);

  // A journal whose holder is no copy of this program (this test, holding it
  // at 0) is not believed: the reader puts the device's own value back, and
  // it stays when the reader lets go.
  Open();
  ASSERT_EQ(AbsOf(node, ABS_X).fuzz, 0);
  TWatcher again({"--info", "0"});
  std::string out2;
  for (std::string line = again.Line(); !line.empty() && line[0] != '('; line = again.Line())
    out2 += line;
  EXPECT_NE(out2.find("ABS_X slot=X min=0 max=1023 bits=10 fuzz=3 "), std::string::npos) << out2;
  EXPECT_EQ(again.End(SIGTERM), 0);
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 3) << "no holder that is a copy keeps it at 0";
}

namespace {

// The holders named in a node's fuzz journal entry.
std::set<long> JournalHolders(const std::string& node) {
  std::ifstream in("/tmp/tamric-axiscope-0/" + node.substr(node.rfind('/') + 1) + ".journal");
  std::set<long> holders;
  for (std::string line; std::getline(in, line);)
    if (line.rfind("holder ", 0) == 0) holders.insert(std::stol(line.substr(7)));
  return holders;
}

}  // namespace

// The window holds the stick; the commands that only read read beside it,
// while one that changes it is still refused. The fuzz stays 0 while any
// copy reads, whichever ends first and however (the window killed), and
// comes back with the last.
TEST_F(Evdev, CommandsThatOnlyReadReadBesideTheWindow) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  ASSERT_EQ(AbsOf(node, ABS_X).fuzz, 3);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  auto window = std::make_unique<TWatcher>(std::vector<std::string>{});
  unsetenv("QT_QPA_PLATFORM");
  const long windowPid = window->Pid;
  ASSERT_TRUE(WaitUntil(
      [&] { return JournalHolders(node).count(windowPid) == 1 && AbsOf(node, ABS_X).fuzz == 0; },
      60000))
      << "the window did not take the stick";

  TWatcher watch({"--watch", "0"});
  EXPECT_EQ(watch.Line(nullptr, 20000), "Connected\n");
  watch.Line();  // the state at rest
  stick.Send(1023, 0, 0, 255, 0, 0x1);
  std::string text = watch.Line();
  for (int i = 0; i < 5 && text.find("BUTTONS=1") == std::string::npos; ++i) text = watch.Line();
  EXPECT_NE(text.find(" X=65535 "), std::string::npos) << "read beside the window: " << text;
  EXPECT_EQ(JournalHolders(node), (std::set<long>{windowPid, watch.Pid}));
  {
    TWatcher info({"--info", "0"});
    std::string out;
    for (std::string line = info.Line(); !line.empty() && line[0] != '('; line = info.Line())
      out += line;
    EXPECT_NE(out.find("ABS_X slot=X min=0 max=1023 bits=10 fuzz=3 "), std::string::npos)
        << "the device's own fuzz: " << out;
    EXPECT_EQ(info.End(0), 0);
  }
  {
    TWatcher tune({"--tune", "0", "ABS_X=::::9"});
    EXPECT_EQ(tune.End(0), 1);
    EXPECT_NE(tune.Line(tune.Err).find("held by another copy"), std::string::npos);
  }
  if (HasFailure()) {
    std::string said;
    for (std::string line;
         said.size() < 4000 && !(line = window->Line(window->Err, 500)).empty() && line[0] != '(';)
      said += line;
    ADD_FAILURE() << "the window " << (kill(windowPid, 0) == 0 ? "runs" : "is gone")
                  << "; it said:\n"
                  << said;
  }
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 0) << "the readers' 0, while they read";
  EXPECT_EQ(AbsOf(node, ABS_X).flat, 63) << "the refused tune changed nothing";

  window->End(SIGKILL);
  window.reset();
  {
    TWatcher rate({"--rate", "0", "--seconds", "1"});
    EXPECT_EQ(rate.End(0), 0);
  }
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 0) << "--watch still reads";
  EXPECT_EQ(JournalHolders(node), (std::set<long>{watch.Pid}));
  EXPECT_EQ(watch.End(SIGTERM), 0);
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 3) << "back with the last reader";
  EXPECT_TRUE(JournalHolders(node).empty());
}

// A watcher of a controller that sends nothing sleeps: nothing but the
// device wakes it (the kernel's ranges are asked again once a second), and
// each report wakes it about once.
TEST_F(Evdev, AnIdleWatcherSleepsAndAReportWakesIt) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
  TWatcher watch({"--watch", "0", "--csv"});
  ASSERT_EQ(watch.Line(nullptr, 20000).rfind("time_us,", 0), 0u);
  ASSERT_TRUE(WaitForHolder(WaitForNode("Tamric Test Stick"), 20000));
  const long before = WakeUps(watch.Pid);
  std::this_thread::sleep_for(3s);
  const long idle = WakeUps(watch.Pid) - before;
#ifdef AXISCOPE_STRICT_TIMING
  constexpr long kOthers = 8;
#else
  constexpr long kOthers = 60;  // a sanitizer's own thread wakes about ten times a second
#endif
  EXPECT_LE(idle, kOthers) << "wake-ups in 3 s with nothing coming";
  const long sending = WakeUps(watch.Pid);
  Burst(stick, 5ms, 200);
  int rows = 0;
  for (std::string line;
       rows < 200 && !(line = watch.Line(nullptr, 5000)).empty() && line[0] != '(';)
    ++rows;
  EXPECT_EQ(rows, 200);
  EXPECT_LE(WakeUps(watch.Pid) - sending, 200 * 3 + kOthers) << "for 200 reports";
  EXPECT_EQ(watch.End(SIGTERM), 0);
}

TEST_F(Evdev, RateMeasuresABurstAtAKnownInterval) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
  TWatcher rate({"--rate", "0"});
  // Its first line says it reads (a slow machine, a sanitizer build, takes
  // a while to start): only then the burst.
  ASSERT_NE(rate.Line(nullptr, 15000).find("frames="), std::string::npos);
  std::thread sender([&] { Burst(stick, 5ms, 700); });
  std::vector<double> rates;
  for (int i = 0; i < 4; ++i) {
    const std::string line = rate.Line();
    const auto at = line.find("rate=");
    if (at != std::string::npos) rates.push_back(std::stod(line.substr(at + 5)));
  }
  sender.join();
  EXPECT_EQ(rate.End(SIGTERM), 0);
  ASSERT_GE(rates.size(), 3u);
  // The second and third seconds lie wholly inside the burst.
  for (std::size_t i = 1; i < 3; ++i) EXPECT_NEAR(rates[i], 200.0, 4.0) << "second " << i;
}

TEST_F(Evdev, CsvHasOneRowPerReportWithTheKernelsIntervals) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  // Another reader of the same node sees the kernel's stamps.
  const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK);
  libevdev* reader = nullptr;
  ASSERT_EQ(libevdev_new_from_fd(fd, &reader), 0);
  libevdev_set_clock_id(reader, CLOCK_MONOTONIC);
  TWatcher csv({"--watch", "0", "--csv"});
  EXPECT_EQ(csv.Line(),
            "time_us,lost,resync,X,Y,Z,rX,rY,rZ,Slider1,Slider2,POV,buttons,ABS_X,ABS_Y,ABS_RZ,"
            "ABS_THROTTLE,"
            "ABS_HAT0X,ABS_HAT0Y\n");
  std::this_thread::sleep_for(200ms);
  input_event ev;
  while (libevdev_next_event(reader, LIBEVDEV_READ_FLAG_NORMAL, &ev) >= 0) {
  }
  constexpr int kReports = 40;
  Burst(stick, 3ms, kReports);
  std::vector<std::int64_t> kernel;
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (static_cast<int>(kernel.size()) < kReports && std::chrono::steady_clock::now() < end) {
    if (libevdev_next_event(reader, LIBEVDEV_READ_FLAG_NORMAL, &ev) == 0) {
      if (ev.type == EV_SYN && ev.code == SYN_REPORT)
        kernel.push_back(ev.input_event_sec * 1000000ll + ev.input_event_usec);
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
  ASSERT_EQ(static_cast<int>(kernel.size()), kReports);
  std::vector<std::string> rows;
  for (int i = 0; i < kReports; ++i) rows.push_back(csv.Line());
  EXPECT_EQ(csv.Line(nullptr, 300), "(nothing within 300 ms)") << "one row per report, no more";
  for (int i = 0; i < kReports; ++i) {
    const std::int64_t t = std::stoll(rows[static_cast<std::size_t>(i)]);
    EXPECT_EQ(t, kernel[static_cast<std::size_t>(i)] - kernel[0]) << "row " << i;
    const std::string& row = rows[static_cast<std::size_t>(i)];
    const std::string tail = i % 2 ? ",,100,512,128,0,0,0\n" : ",,900,512,128,0,0,0\n";
    EXPECT_TRUE(row.size() > tail.size() &&
                row.compare(row.size() - tail.size(), tail.size(), tail) == 0)
        << row;
  }
  EXPECT_EQ(csv.End(SIGTERM), 0);
  libevdev_free(reader);
  close(fd);
}

// The details read the frames the reader thread keeps, while the thread that
// reads the record stalls every 100 ms: a full circle and 22 presses, all
// there.
TEST_F(Evdev, DetailsSeeEveryReportWhileTheReadingThreadIsBusy) {
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
  auto& m = Open();
  DIJOYSTATE2 s{};
  ASSERT_EQ(m.GetJoyState(0, s), DI_OK);
  dinput::INativeSource* source = dinput::NativeSourceOf(m.Joystick(0));
  ASSERT_NE(source, nullptr);
  const dinput::TNativeInfo info = source->NativeInfo();
  TCoverageModel model;
  model.SetSource(&source->Frames(), static_cast<int>(info.Axes.size()));
  std::atomic<bool> sending{true};
  std::thread sender([&] {
    constexpr int kSteps = 720;
    int presses = 0;
    for (int i = 0; i <= kSteps; ++i) {
      const double a = 2 * M_PI * i / kSteps;
      const int x = static_cast<int>(std::lround(511.5 + 511.5 * std::cos(a)));
      const int y = static_cast<int>(std::lround(511.5 + 511.5 * std::sin(a)));
      const bool down = presses < 22 && i % 32 < 16;
      if (i % 32 == 16 && presses < 22) ++presses;
      stick.Send(x, y, 128, 0, 8, down ? 1u : 0u);
      std::this_thread::sleep_for(500us);
    }
    stick.Send(511, 511, 128, 0, 8, 0);
    sending = false;
  });
  // The reading thread: busy for 10 ms of every 100.
  while (sending) {
    const auto busyUntil = std::chrono::steady_clock::now() + 10ms;
    while (std::chrono::steady_clock::now() < busyUntil) {
    }
    m.GetJoyState(0, s);
    model.Consume(MonotonicUs());
    std::this_thread::sleep_for(90ms);
  }
  sender.join();
  std::this_thread::sleep_for(100ms);
  model.Consume(MonotonicUs());
  ASSERT_GE(info.Axes.size(), 2u);
  EXPECT_EQ(model.Axes()[0].Low, 0);
  EXPECT_EQ(model.Axes()[0].High, 1023);
  EXPECT_EQ(model.Axes()[1].Low, 0);
  EXPECT_EQ(model.Axes()[1].High, 1023);
  EXPECT_EQ(model.Presses()[0], 22u) << "every press counted";
  EXPECT_EQ(model.FramesLost(), 0u);
  EXPECT_EQ(model.KernelOverflows(), 0u);
}

// The CSV into a pipe nobody reads for six seconds during a burst of 2000
// reports: every row, or a loss it states.
TEST_F(Evdev, CsvIntoAStalledPipeHasEveryRowOrSaysWhatItLost) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
  TWatcher csv({"--watch", "0", "--csv"});
  ASSERT_EQ(csv.Line().rfind("time_us,lost,resync,", 0), 0u);
  constexpr int kReports = 2000;
  std::thread sender([&] { Burst(stick, 1ms, kReports); });
  std::this_thread::sleep_for(6s);  // nobody reads meanwhile
  sender.join();
  int rows = 0, rebuilt = 0;
  std::uint64_t lost = 0;
  for (;;) {
    const std::string row = csv.Line(nullptr, 1000);
    if (row.rfind("(nothing", 0) == 0) break;
    ++rows;
    const std::size_t lostAt = row.find(',') + 1;
    lost += std::stoull(row.substr(lostAt));
    rebuilt += row.compare(row.find(',', lostAt) + 1, 1, "1") == 0;
  }
  std::string said;
  for (std::string line = csv.Line(csv.Err, 100); line.rfind("(nothing", 0) != 0;
       line = csv.Line(csv.Err, 100))
    said += line;
    // Every report has its row, or the loss is stated: frames this program
    // lost are counted, and what the kernel dropped (a machine too slow to
    // read in time) is marked and said.
#ifdef AXISCOPE_STRICT_TIMING
  EXPECT_EQ(rebuilt, 0) << "a build without a sanitizer keeps up with 1 kHz: " << said;
#endif
  if (rebuilt == 0) {
    EXPECT_EQ(rows + static_cast<int>(lost), kReports) << said;
  } else {
    EXPECT_NE(said.find("the kernel dropped events"), std::string::npos) << said;
    std::printf("the kernel dropped events %d times; %d rows of %d reports\n", rebuilt, rows,
                kReports);
  }
  if (lost) {
    EXPECT_NE(said.find("frames lost"), std::string::npos) << said;
  }
  EXPECT_EQ(csv.End(SIGTERM), 0);
}

// A command that only reads reads beside the copy that holds the controller,
// and says why it waits when the controller is unplugged: waiting is never
// measuring.
TEST_F(Evdev, ReadingBesideAHolderAndWaitingForAnUnplugged) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  auto stick = std::make_unique<TUhidStick>("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
  Open();  // the first copy holds it
  TWatcher rate({"--rate", "0"});
  ASSERT_NE(rate.Line(nullptr, 15000).find("frames="), std::string::npos);
  std::thread sender([&] { Burst(*stick, 5ms, 700); });
  std::string lines;
  double most = 0;
  for (int i = 0; i < 4; ++i) {
    const std::string line = rate.Line();
    lines += line;
    if (const auto at = line.find("rate="); at != std::string::npos)
      most = std::max(most, std::stod(line.substr(at + 5)));
  }
  sender.join();
  EXPECT_NEAR(most, 200.0, 4.0) << "read beside the holder: " << lines;
  manager.reset();
  stick->Destroy();
  ASSERT_TRUE(WaitForNodeGone("Tamric Test Stick"));
  std::string said;
  for (int i = 0; i < 3 && said.find("is gone") == std::string::npos; ++i)
    said = rate.Line(rate.Err);
  EXPECT_NE(said.find("controller 0 is gone (unplugged)"), std::string::npos) << said;
  EXPECT_EQ(said.find("held by another copy"), std::string::npos) << said;
  const std::string next = rate.Line(nullptr, 1500);
  EXPECT_EQ(next.find("rate="), std::string::npos) << "no rate lines while it is gone: " << next;
  EXPECT_EQ(rate.End(SIGTERM), 0);
}

// A burst written faster than anyone reads: when the kernel's buffer
// overflows (on this one-processor machine it does), the overflow is
// counted and the rebuilt frame is marked, stamped no earlier than the
// frames before it.
TEST_F(Evdev, AnOverflowWhileHeldIsCountedAndMarked) {
  libevdev* t = GamepadTemplate("Tamric Pad", "vm-pad/input0", 4);
  TUinputDevice pad(t);
  libevdev_free(t);
  ASSERT_FALSE(WaitForNode("Tamric Pad").empty());
  auto& m = Open();
  DIJOYSTATE2 s{};
  ASSERT_EQ(m.GetJoyState(0, s), DI_OK);
  const dinput::TFrameRing& ring = dinput::NativeSourceOf(m.Joystick(0))->Frames();
  dinput::TFrameCursor cursor;
  cursor.StartAt(ring);
  for (int i = 0; i < 3000; ++i) {
    pad.Write(EV_ABS, ABS_Y, i % 1000);
    pad.Write(EV_KEY, BTN_TRIGGER, i % 2);
    pad.Sync();
  }
  pad.Write(EV_ABS, ABS_Y, 1000);
  pad.Sync();
  const std::int32_t last = dinput::ScaleAxis(1000, 0, 1023);
  ASSERT_TRUE(ReadUntil(0, s, [last](auto& r) { return r.lY == last; }));
  std::this_thread::sleep_for(50ms);
  int rebuilt = 0;
  std::int64_t previous = 0;
  cursor.Take(ring, [&](const dinput::TFrame& f, std::uint64_t) {
    if (f.Resync) {
      ++rebuilt;
      EXPECT_GE(f.TimeUs, previous) << "a rebuilt frame carries the time it was rebuilt";
    }
    previous = f.TimeUs;
  });
  std::printf("kernel overflows: %llu, rebuilt frames: %d\n",
              static_cast<unsigned long long>(ring.Overflows()), rebuilt);
  EXPECT_EQ(static_cast<std::uint64_t>(rebuilt), ring.Overflows())
      << "each overflow gives one rebuilt frame";
}

// Sticks that live a moment, four at a time: plugged, held, three reports,
// unplugged, round after round, each round in other ports. --watch all --csv
// has every report of every one of them, though the next ones take their
// slots.
TEST_F(Evdev, WatchAllCsvKeepsTheRowsOfControllersThatLiveAMoment) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TWatcher all({"--watch", "all", "--csv"});
  ASSERT_EQ(all.Line(nullptr, 20000),
            "device,time_us,lost,resync,X,Y,Z,rX,rY,rZ,Slider1,Slider2,POV,buttons,native\n");
  constexpr int kRounds = 12, kSticks = 4, kReports = 3;
  std::set<int> sent;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<TUinputDevice>> sticks;
    for (int s = 0; s < kSticks; ++s) {
      // Each round in other ports: new controllers, more than there are slots.
      libevdev* t = StickTemplate(
          "Tamric Churn Stick " + std::to_string(s),
          "usb-churn-" + std::to_string(round) + "-" + std::to_string(s) + "/input0", 0x7000 + s);
      sticks.push_back(std::make_unique<TUinputDevice>(t));
      libevdev_free(t);
      ASSERT_TRUE(sticks.back()->Ok());
    }
    for (const auto& stick : sticks)
      ASSERT_TRUE(WaitForHolder(stick->Node(), 10000)) << "round " << round;
    for (int k = 0; k < kReports; ++k)
      for (int s = 0; s < kSticks; ++s) {
        const int value = 1 + round * 40 + s * 10 + k;
        sticks[static_cast<std::size_t>(s)]->Write(EV_ABS, ABS_X, value);
        sticks[static_cast<std::size_t>(s)]->Sync();
        sent.insert(value);
      }
    for (const auto& stick : sticks) stick->Destroy();
  }
  EXPECT_EQ(all.End(SIGINT), 0);
  std::multiset<int> seen;
  for (std::string row; !(row = all.Line(nullptr, 1000)).empty() && row[0] != '(';) {
    const std::size_t at = row.find("ABS_X=");
    if (at != std::string::npos) seen.insert(std::stoi(row.substr(at + 6)));
  }
  std::vector<int> missing;
  for (int v : sent)
    if (seen.count(v) != 1) missing.push_back(v);
#ifdef AXISCOPE_STRICT_TIMING
  EXPECT_TRUE(missing.empty()) << missing.size() << " of " << sent.size()
                               << " reports missing or doubled, the first " << missing.front();
#else
  // A sanitizer's slowness can leave a stick's last report unread when it
  // is gone a moment after: a few, never many.
  EXPECT_LE(missing.size(), sent.size() / 50)
      << missing.size() << " of " << sent.size() << " reports missing or doubled";
#endif
}

// The terminal has no list of ten to fill: with twelve sticks, --list names
// each and --watch all --csv has the rows of the eleventh and twelfth too.
TEST_F(Evdev, TheTerminalFollowsMoreThanTenControllers) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  constexpr int kSticks = 12;
  std::vector<std::unique_ptr<TUinputDevice>> sticks;
  for (int s = 0; s < kSticks; ++s) {
    libevdev* t = StickTemplate("Tamric Many Stick " + std::to_string(s),
                                "usb-many-" + std::to_string(s) + "/input0", 0x7100 + s);
    sticks.push_back(std::make_unique<TUinputDevice>(t));
    libevdev_free(t);
    ASSERT_TRUE(sticks.back()->Ok());
  }
  for (const auto& stick : sticks) ASSERT_FALSE(stick->Node().empty());
  {
    TWatcher list({"--list"});
    int listed = 0;
    std::string out;
    for (std::string line; !(line = list.Line()).empty() && line[0] != '(';) {
      out += line;
      listed += line.find("Tamric Many Stick") != std::string::npos;
    }
    EXPECT_EQ(listed, kSticks) << out;
    EXPECT_EQ(list.End(0), 0);
  }
  TWatcher all({"--watch", "all", "--csv"});
  ASSERT_EQ(all.Line(nullptr, 20000).rfind("device,time_us,", 0), 0u);
  for (const auto& stick : sticks)
    ASSERT_TRUE(WaitForHolder(stick->Node(), 20000)) << stick->Node();
  for (int s = 0; s < kSticks; ++s) {
    sticks[static_cast<std::size_t>(s)]->Write(EV_ABS, ABS_X, 500 + s);
    sticks[static_cast<std::size_t>(s)]->Sync();
  }
  std::set<int> values, devices;
  for (std::string row;
       values.size() < kSticks && !(row = all.Line(nullptr, 10000)).empty() && row[0] != '(';) {
    const std::size_t at = row.find("ABS_X=");
    if (at == std::string::npos) continue;
    values.insert(std::stoi(row.substr(at + 6)));
    devices.insert(std::stoi(row));
  }
  EXPECT_EQ(values.size(), static_cast<std::size_t>(kSticks)) << "a row for each stick's report";
  EXPECT_EQ(devices.size(), static_cast<std::size_t>(kSticks)) << "each under its own index";
  EXPECT_EQ(all.End(SIGTERM), 0);
  std::string err;
  for (std::string line; !(line = all.Line(all.Err, 200)).empty() && line[0] != '(';) err += line;
  EXPECT_EQ(err.find("is not opened"), std::string::npos) << err;
}

// A HOTAS session in one stream: a stick, a throttle with 40 buttons and
// pedals report in turn, and --watch all --csv shows each report of each
// device once, each row led by its index, the times in order.
TEST_F(Evdev, WatchAllCsvShowsEachReportOfEachDeviceOnceInTimeOrder) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  TUhidStick throttle("Tamric Test Throttle", 0x1234, 0x5679, "usb-vm-2/input0",
                      kThrottleDescriptor);
  TUhidStick pedals("Tamric Test Pedals", 0x1234, 0x567A, "usb-vm-3/input0", kPedalsDescriptor);
  for (const char* name : {"Tamric Test Stick", "Tamric Test Throttle", "Tamric Test Pedals"})
    ASSERT_FALSE(WaitForNode(name).empty()) << name;
  TWatcher all({"--watch", "all", "--csv"});
  ASSERT_EQ(all.Line(nullptr, 20000),
            "device,time_us,lost,resync,X,Y,Z,rX,rY,rZ,Slider1,Slider2,POV,buttons,native\n");
  for (const char* name : {"Tamric Test Stick", "Tamric Test Throttle", "Tamric Test Pedals"})
    ASSERT_TRUE(WaitForHolder(WaitForNode(name), 20000)) << name << " held by the watcher";
  constexpr int kReports = 20;
  for (int i = 0; i < kReports; ++i) {
    stick.Send(100 + i, 500, 128, 200, 8, 0);
    std::this_thread::sleep_for(2ms);
    std::vector<unsigned char> t(9, 0);
    t[0] = static_cast<unsigned char>(200 + i);
    if (i == 10) t[8] = 0x80;  // button 40
    throttle.SendReport(t);
    std::this_thread::sleep_for(2ms);
    std::vector<unsigned char> p(6, 0);
    p[0] = static_cast<unsigned char>(30 + i);
    pedals.SendReport(p);
    std::this_thread::sleep_for(2ms);
  }
  // Every report's row, waited for however slowly the watcher writes.
  std::vector<std::string> rows;
  for (std::string line;
       rows.size() < 3 * kReports && !(line = all.Line(nullptr, 20000)).empty() && line[0] != '(';)
    rows.push_back(line);
  EXPECT_EQ(all.End(SIGINT), 0);
  for (std::string line; !(line = all.Line(nullptr, 1000)).empty() && line[0] != '(';)
    rows.push_back(line);
  // Each device by what it has: the stick's hat, the throttle's Z.
  std::map<std::string, std::vector<int>> seen;  // device -> its values, in order
  std::map<std::string, std::string> kind;
  long long lastTime = -1;
  int button40 = 0;
  for (const std::string& row : rows) {
    std::vector<std::string> cells;
    std::stringstream in(row.substr(0, row.size() - 1));
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    ASSERT_EQ(cells.size(), 15u) << row;
    const long long time = std::stoll(cells[1]);
    EXPECT_GE(time, lastTime) << "times in order: " << row;
    lastTime = time;
    EXPECT_EQ(cells[2], "0") << "nothing lost: " << row;
    const std::string& native = cells[14];
    const std::string k = native.find("ABS_HAT0X") != std::string::npos ? "stick"
                          : native.find("ABS_Z=") != std::string::npos  ? "throttle"
                                                                        : "pedals";
    if (kind.count(cells[0])) {
      EXPECT_EQ(kind[cells[0]], k) << "one device per index: " << row;
    }
    kind[cells[0]] = k;
    const std::string key = k == "throttle" ? "ABS_Z=" : "ABS_X=";
    seen[k].push_back(std::stoi(native.substr(native.find(key) + key.size())));
    if (k == "throttle" && cells[13] == "40") ++button40;
  }
  EXPECT_EQ(kind.size(), 3u) << "three indices";
  std::vector<int> expected;
  for (const auto& [k, first] :
       std::map<std::string, int>{{"stick", 100}, {"throttle", 200}, {"pedals", 30}}) {
    expected.clear();
    for (int i = 0; i < kReports; ++i) expected.push_back(first + i);
    EXPECT_EQ(seen[k], expected) << k << ": each report once, in order";
  }
  EXPECT_EQ(button40, 1) << "button 40 pressed in one report";
  EXPECT_EQ(all.Line(all.Err, 100).find("lost"), std::string::npos);
}

// --watch all --csv says what --watch N --csv says: a controller read beside
// another copy that holds it, unplugged, and plugged back (read again,
// which is no loss of the kernel's).
TEST_F(Evdev, WatchAllCsvSaysWaitsUnplugsAndReplugs) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  auto stick = std::make_unique<TUhidStick>("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
  Open();  // another copy holds it first
  TWatcher all({"--watch", "all", "--csv"});
  ASSERT_EQ(all.Line(nullptr, 20000).rfind("device,time_us,", 0), 0u);
  const auto said = [&](const std::string& what) {
    std::string err;
    for (std::string line; err.find(what) == std::string::npos &&
                           !(line = all.Line(all.Err, 10000)).empty() && line[0] != '(';)
      err += line;
    return err;
  };
  const auto rowWith = [&](const std::string& what) {
    std::string rows;
    for (std::string line; rows.find(what) == std::string::npos &&
                           !(line = all.Line(nullptr, 10000)).empty() && line[0] != '(';)
      rows += line;
    return rows;
  };
  stick->Send(123, 500, 128, 200, 8, 0);
  std::string rows = rowWith("ABS_X=123");
  EXPECT_NE(rows.find("ABS_X=123"), std::string::npos) << "read beside the holder: " << rows;
  manager.reset();
  std::string err;
  stick->Destroy();
  ASSERT_TRUE(WaitForNodeGone("Tamric Test Stick"));
  err = said("controller 0 is gone (unplugged)");
  EXPECT_NE(err.find("controller 0 is gone (unplugged); waiting for it to come back"),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("held by another copy"), std::string::npos) << err;
  stick = std::make_unique<TUhidStick>("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
  err = said("controller 0 is read again");
  EXPECT_NE(err.find("controller 0 is read again"), std::string::npos) << err;
  stick->Send(321, 500, 128, 200, 8, 0);
  rows = rowWith("ABS_X=321");
  EXPECT_NE(rows.find("ABS_X=321"), std::string::npos) << "the replugged stick's rows: " << rows;
  EXPECT_EQ(all.End(SIGTERM), 0);
  for (std::string line; !(line = all.Line(all.Err, 200)).empty() && line[0] != '(';) err += line;
  EXPECT_EQ(err.find("the kernel dropped events"), std::string::npos)
      << "a replug is no loss: " << err;
}
