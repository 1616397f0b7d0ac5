// Recordings of real devices played back with the same numbers, on real kernel devices in the test
// VM (uinput, uhid and its own USB bus).
#include "EvdevFixture.h"

using namespace evdevtest;

// A recording made with --record plays back with the same numbers: the
// CSV of the live stick and of its replay have the same rows, and the same
// intervals to within a millisecond; and --replay --uinput plays it into a
// kernel device another reader sees.
TEST_F(Evdev, ARecordingPlaysBackWithTheSameNumbers) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  const std::string file = "/tmp/stick.evemu";
  std::vector<std::vector<std::string>> live;
  {
    TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
    ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
    TWatcher watch({"--watch", "0", "--csv"});
    TWatcher rec({"--record", "0", file});
    // Both reading before the stick moves (a sanitizer build starts slowly).
    ASSERT_EQ(watch.Line(nullptr, 20000).rfind("time_us,", 0), 0u);
    ASSERT_NE(rec.Line(rec.Err, 20000).find("recording /dev/input/event"), std::string::npos);
    for (int i = 0; i < 30; ++i) {
      stick.Send(100 + 25 * i, 900 - 20 * i, 128 + i, 200, i % 9, i % 3 ? 1u << (i % 12) : 0u);
      std::this_thread::sleep_for(std::chrono::milliseconds(5 + (i % 4) * 3));
    }
    // Every report's row, waited for however slowly the watcher writes;
    // the recorder takes what is queued for it when the signal comes.
    for (std::string line;
         live.size() < 30 && !(line = watch.Line(nullptr, 20000)).empty() && line[0] != '(';) {
      std::vector<std::string> cells;
      std::stringstream in(line.substr(0, line.size() - 1));
      for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
      live.push_back(cells);
    }
    EXPECT_EQ(rec.End(SIGINT), 0);
    EXPECT_EQ(watch.End(SIGINT), 0);
    for (auto& row : CsvRows(watch)) live.push_back(std::move(row));
  }
  ASSERT_TRUE(WaitForNodeGone("Tamric Test Stick"));
  ASSERT_EQ(live.size(), 30u);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().rfind("# EVEMU 1.3\n", 0), 0u);
  EXPECT_NE(text.str().find("\nA: 00 0 1023 3 "), std::string::npos) << "the device's own fuzz";
  EXPECT_NE(text.str().find("\nE: 0.000001 "), std::string::npos) << "rebased to 0.000001";

  TWatcher replay({"--replay", file, "--watch", "0", "--csv"});
  ASSERT_EQ(replay.Line(nullptr, 20000).rfind("time_us,", 0), 0u);
  // Every recorded row, each within its deadline; then nothing more.
  std::vector<std::vector<std::string>> played;
  for (std::string line; played.size() < live.size() &&
                         !(line = replay.Line(nullptr, 5000)).empty() && line[0] != '(';) {
    std::vector<std::string> cells;
    std::stringstream in(line.substr(0, line.size() - 1));
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    played.push_back(cells);
  }
  EXPECT_EQ(replay.End(SIGINT), 0);
  for (const auto& extra : CsvRows(replay)) played.push_back(extra);
  ASSERT_EQ(played.size(), live.size());
  for (std::size_t r = 0; r < live.size(); ++r) {
    ASSERT_EQ(played[r].size(), live[r].size());
    for (std::size_t c = 3; c < live[r].size(); ++c)
      EXPECT_EQ(played[r][c], live[r][c]) << "row " << r << " column " << c;
    if (r) {
      const long long a = std::stoll(live[r][0]) - std::stoll(live[r - 1][0]);
      const long long b = std::stoll(played[r][0]) - std::stoll(played[r - 1][0]);
      EXPECT_NEAR(b, a, 1000) << "the interval before row " << r;
    }
  }

  // Into a kernel device: another reader sees the recorded reports.
  TWatcher uinput({"--replay", file, "--uinput"});
  const std::string said = uinput.Line(nullptr, 20000);
  ASSERT_EQ(said.rfind("/dev/input/event", 0), 0u) << said;
  const std::string node = said.substr(0, said.find(':'));
  const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0) << node;
  std::vector<int> xs;
  int reports = 0;
  for (int waited = 0; waited < 4000 && reports < 30; waited += 10) {
    input_event ev{};
    while (read(fd, &ev, sizeof(ev)) == sizeof(ev)) {
      if (ev.type == EV_ABS && ev.code == ABS_X) xs.push_back(ev.value);
      if (ev.type == EV_SYN && ev.code == SYN_REPORT) ++reports;
    }
    std::this_thread::sleep_for(10ms);
  }
  close(fd);
  EXPECT_EQ(reports, 30);
  std::vector<int> expected;
  for (int i = 0; i < 30; ++i) expected.push_back(100 + 25 * i);
  EXPECT_EQ(xs, expected);
  EXPECT_EQ(uinput.End(0), 0) << "it ends when the recording does";
}

// A recording at 8 kHz for 5 s: every report is in the file, or the
// program says how often the kernel dropped events (on standard error and
// in the file). The performance harness's recording figure is the line
// this test prints.
TEST_F(Evdev, ARecordingAtEightKilohertzLosesNothingOrSaysSo) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  const std::string file = "/tmp/fast.evemu";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
  TWatcher rec({"--record", "0", file});
  EXPECT_NE(rec.Line(rec.Err, 20000).find("recording /dev/input/event"), std::string::npos);
  const auto start = std::chrono::steady_clock::now();
  int sent = 0;
  while (std::chrono::steady_clock::now() - start < 5s) {
    // A button that changes in every report: the kernel passes each on (an
    // axis moving by one may be smoothed away by its fuzz).
    stick.Send(sent % 1000, 500, 128, 200, 8, sent % 2 ? 1u : 0u);
    ++sent;
    // Sleeping, not spinning: the VM has one processor, which the
    // recorder needs too.
    std::this_thread::sleep_until(start + std::chrono::microseconds(125 * sent));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(rec.End(SIGINT), 0);
  std::string said;
  for (std::string line; !(line = rec.Line(rec.Err, 500)).empty() && line[0] != '(';) said += line;
  std::ifstream in(file);
  int frames = 0, marked = 0;
  for (std::string line; std::getline(in, line);) {
    frames += line.rfind("E: ", 0) == 0 && line.find(" 0000 0000 0000") != std::string::npos;
    marked += line.rfind("# SYN_DROPPED", 0) == 0;
  }
  std::printf("recording figure: %d of %d reports at %.0f Hz recorded, %d overflows said\n", frames,
              sent, sent / seconds, marked);
  if (frames == sent) {
    EXPECT_EQ(marked, 0);
    EXPECT_EQ(said.find("dropped"), std::string::npos) << said;
  } else {
    EXPECT_GT(marked, 0) << "a loss is never silent";
    EXPECT_NE(said.find("the kernel dropped events"), std::string::npos) << said;
  }
  EXPECT_NE(said.find(std::to_string(frames) + " frames"), std::string::npos) << said;
}
