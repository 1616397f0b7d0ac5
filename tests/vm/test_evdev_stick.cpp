// The stick bench on a real driver: an Xbox 360 pad on xpad (the VM's own
// USB bus) whose left stick is drawn by the same stick of known faults the
// simulated backend has, 250 times a second; the terminal's commands give
// the figures it was made with.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "EvdevFixture.h"
#include "measure/Figures.h"
#include "platform/dinput/sim/sim_stick.h"

using namespace evdevtest;

namespace {

constexpr double kHalf = 32767.5;

figures::TSheet Sheet(const std::string& path) {
  figures::TSheet s;
  std::string why;
  EXPECT_TRUE(figures::ReadSheet(path, s, why)) << path << ": " << why;
  return s;
}

double Figure(const figures::TSheet& s, const char* key) {
  const figures::TFigure* f = s.Find(key);
  EXPECT_NE(f, nullptr) << key;
  return f ? f->Value() : NAN;
}

}  // namespace

TEST_F(Evdev, AKnownStickOnXpadGivesTheStickBenchItsFigures) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TXbox360Pad pad;
  ASSERT_EQ(pad.Error(), "");
  ASSERT_FALSE(WaitForNode(TXbox360Pad::kName, 20000).empty()) << "xpad did not take the pad";
  dinput::TStickFaults faults;
  faults.OffsetX = 600;
  faults.OffsetY = -400;
  faults.Noise = 30;
  faults.Reach = {1, 0.92, 1, 1};
  faults.FlatDeg = 45;
  faults.FlatRadius = 0.85;
  faults.Quantum = 4;
  // The left trigger: it rests at 0, ignores the first tenth of a press and
  // reaches 90% of its range.
  const dinput::TTriggerFaults trigger{0, 255, 0, 0.10, 0.9, 0};
  std::atomic<int> hand{static_cast<int>(dinput::EHand::Rest)};
  std::atomic<bool> stop{false};
  // When the sender really sent each report while the rate was measured: a
  // loaded machine holds it up, and the bench's figures are checked against
  // the pace it kept.
  std::atomic<bool> timing{false};
  std::mutex sentMutex;
  std::vector<std::int64_t> sentUs;
  // The hand's time counts the reports, one every 4 ms: a sender held up
  // (a sanitizer's slowness) catches up report by report, none skipped.
  std::thread drawer([&] {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    std::uint64_t since = 0;
    int drawn = -1;
    for (std::uint64_t n = 0; !stop; ++n) {
      if (hand != drawn) {
        drawn = hand;
        since = n;
      }
      const double t = static_cast<double>(n - since) * 0.004;
      const auto v = dinput::StickAt(faults, static_cast<dinput::EHand>(drawn), t, 0, n);
      TXbox360Pad::TControls c;
      c.LeftX = v[0];
      c.LeftY = -v[1] - 1;  // xpad turns Y over (~y): this is what it reports
      c.LeftTrigger = dinput::TriggerAt(trigger, static_cast<dinput::EHand>(drawn), t, n);
      pad.Send(c);
      if (timing) {
        std::lock_guard<std::mutex> lock(sentMutex);
        sentUs.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(clock::now().time_since_epoch())
                .count());
      }
      std::this_thread::sleep_until(start + std::chrono::microseconds(4000 * (n + 1)));
    }
  });
  const std::string circle = "/tmp/stick-circle.json", rest = "/tmp/stick-rest.json",
                    rate = "/tmp/stick-rate.json", pressed = "/tmp/stick-trigger.json";

  hand = static_cast<int>(dinput::EHand::Circle);
  {
    TWatcher run({"--stick", "0", "--step", "circle", "--seconds", "6", "--json", circle});
    EXPECT_EQ(run.End(0), 0);
  }
  {
    timing = true;
    TWatcher run({"--rate", "0", "--seconds", "3", "--json", rate});
    EXPECT_EQ(run.End(0), 0);
    timing = false;
  }
  hand = static_cast<int>(dinput::EHand::Push);
  {
    TWatcher run({"--trigger", "0", "z", "--seconds", "6.5", "--json", pressed});
    EXPECT_EQ(run.End(0), 0);
  }
  hand = static_cast<int>(dinput::EHand::Rest);
  {
    TWatcher run(
        {"--stick", "0", "--step", "rest", "--seconds", "2", "--json", rest, "--compare", circle});
    EXPECT_EQ(run.End(0), 0);
  }
  stop = true;
  drawer.join();

  const figures::TSheet c = Sheet(circle);
  EXPECT_EQ(c.Controller.Driver, "xpad");
  EXPECT_GE(Figure(c, "circle.turns"), 3.0);
  EXPECT_EQ(Figure(c, "circle.covered"), 360);
  EXPECT_NEAR(Figure(c, "circle.reach_right_pct"), (600 + 0.92 * kHalf) / kHalf * 100, 0.5);
  EXPECT_NEAR(Figure(c, "circle.reach_left_pct"), (kHalf - 600) / kHalf * 100, 0.5);
  EXPECT_NEAR(Figure(c, "circle.reach_down_pct"), (kHalf - 400) / kHalf * 100, 0.5);
  EXPECT_LT(Figure(c, "circle.reach_ne_pct"), 88) << "the flat spot up-right";
  EXPECT_GT(Figure(c, "circle.reach_nw_pct"), 98);
  EXPECT_NEAR(Figure(c, "values.bits_x"), 14.0, 0.05) << "values in steps of 4";

  // A report every 4 ms, as the pad was made to send them, the stick
  // changing in each while it circles (where the sender keeps its pace: a
  // sanitizer's slowness holds it up).
  const figures::TSheet paced = Sheet(rate);
  std::vector<double> kept;
  {
    std::lock_guard<std::mutex> lock(sentMutex);
    for (std::size_t i = 1; i < sentUs.size(); ++i)
      kept.push_back(static_cast<double>(sentUs[i] - sentUs[i - 1]));
  }
  ASSERT_GT(kept.size(), 100u);
  const double keptMean =
      std::accumulate(kept.begin(), kept.end(), 0.0) / static_cast<double>(kept.size());
  std::nth_element(kept.begin(), kept.begin() + kept.size() / 2, kept.end());
  const double keptMedian = kept[kept.size() / 2];
#ifdef AXISCOPE_STRICT_TIMING
  EXPECT_NEAR(Figure(paced, "rate.median_us"), keptMedian, 500) << "the sender kept " << keptMedian;
  EXPECT_NEAR(Figure(paced, "gamepadla.mean_ms"), keptMean / 1000, 0.6)
      << "the sender kept " << keptMean;
#else
  EXPECT_GT(Figure(paced, "rate.intervals"), 100);
#endif
  const figures::TSheet t = Sheet(pressed);
  EXPECT_EQ(Figure(t, "trigger.rest"), 0);
  EXPECT_GE(Figure(t, "trigger.presses"), 2);
  EXPECT_NEAR(Figure(t, "trigger.rest_deadzone_pct"), 9, 1);
  EXPECT_NEAR(Figure(t, "trigger.far_deadzone_pct"), 10, 1);

  const figures::TSheet r = Sheet(rest);
  EXPECT_NEAR(Figure(r, "rest.offset_x"), 600, 6);
  EXPECT_NEAR(Figure(r, "rest.offset_y"), -400, 6);
  EXPECT_GE(Figure(r, "rest.noise_pp_x"), 50);
  EXPECT_LE(Figure(r, "rest.noise_pp_x"), 68);
  EXPECT_NEAR(Figure(r, "rest.noise_rms_y"), 30 / std::sqrt(3.0), 3);

  // Unplugged in the middle of a step: said, waited for, and at the end the
  // figures of what was taken, the pad's settings put back by the kernel.
  TWatcher run({"--stick", "0", "--step", "rest", "--seconds", "600"});
  EXPECT_NE(run.Line(nullptr, 15000).find("measuring step rest"), std::string::npos);
  pad.Unplug();
  EXPECT_TRUE(WaitForNodeGone(TXbox360Pad::kName, 10000));
  std::string said;
  for (int i = 0; i < 4 && said.find("is gone") == std::string::npos; ++i) said = run.Line(run.Err);
  EXPECT_NE(said.find("controller 0 is gone (unplugged)"), std::string::npos) << said;
  EXPECT_EQ(run.End(SIGTERM), 0);
  std::string out;
  for (std::string line; !(line = run.Line(nullptr, 2000)).empty() && line[0] != '(';) out += line;
  EXPECT_NE(out.find("stopped before the end"), std::string::npos) << out;
  EXPECT_NE(out.find("Centre offset ABS_X: "), std::string::npos) << out;
}
