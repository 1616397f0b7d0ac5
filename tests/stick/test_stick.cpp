// The stick bench: each figure of a stick, a trigger and the report timing
// against what a stick of known faults was made with; the figures' file
// read back, refused where it is not one, and compared; the terminal's
// commands on the simulated stick.
#include <gtest/gtest.h>
#include <linux/input.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/CommandLine.h"
#include "input/DxInputManager.h"
#include "measure/Figures.h"
#include "measure/ReportStats.h"
#include "platform/dinput/backend.h"
#include "platform/dinput/sim/sim_backend.h"
#include "stick/StickSheet.h"
#include "stick/StickTest.h"

using namespace dinput;
using stick::EStep;

namespace {

constexpr double kHalf = 32767.5;

// The stick's frames as it reports them at 1 kHz, `seconds` of the hand's
// motion, into the test's step.
void Feed(stick::TStickTest& test, const TStickFaults& faults, EHand hand, double seconds,
          EStep step, double driftFrom = -1) {
  const std::int64_t t0 = 100000000;
  test.Begin(step, t0);
  for (std::uint64_t n = 0; n <= static_cast<std::uint64_t>(seconds * 1000); ++n) {
    const double t = static_cast<double>(n) / 1000;
    const auto v = StickAt(faults, hand, t, driftFrom < 0 ? 0 : driftFrom + t, n);
    test.Add(v[0], v[1], t0 + static_cast<std::int64_t>(n) * 1000);
  }
  test.Settle(t0 + static_cast<std::int64_t>(seconds * 1e6) + 1000);
}

// Every fault the bench measures (KnownStickFaults()): an offset, noise,
// drift, returns that stop short on the side they came from, the device's
// own inner dead zone, the right short of its range, a flat spot up-right,
// values in steps of 4.
TStickFaults Faulty() { return KnownStickFaults(); }

stick::TStickFigures TakeEveryStep(const TStickFaults& f) {
  stick::TStickTest test;
  test.SetRanges({f.Min, f.Max}, {f.Min, f.Max});
  Feed(test, f, EHand::Rest, 4, EStep::Rest, 0);
  Feed(test, f, EHand::LetGo, 8 * THandTimes::kLetGoSeconds, EStep::LetGo);
  Feed(test, f, EHand::Circle, 3.05 * THandTimes::kTurnSeconds, EStep::Circle);
  Feed(test, f, EHand::Push, 4 * THandTimes::kPushCycle, EStep::Push);
  return test.Figures();
}

TEST(StickTest, EveryFigureOfAStickOfKnownFaults) {
  const TStickFaults f = Faulty();
  const stick::TStickFigures s = TakeEveryStep(f);
  EXPECT_EQ(s.Taken, (std::array<bool, 4>{true, true, true, true}));

  // At rest: the offset (the drift's mean over 4 s adds 100 on X), the noise
  // of +-30 counts on Y (X's peak holds the drift too), the drift of 50 a second.
  const stick::TRestFigures& r = s.Rest;
  EXPECT_NEAR(r.OffsetX, 600 + 50 * 2, 4);
  EXPECT_NEAR(r.OffsetY, -400, 4);
  EXPECT_NEAR(r.OffsetXPct, (600 + 100) / kHalf * 100, 0.02);
  EXPECT_NEAR(r.OffsetYPct, -400 / kHalf * 100, 0.02);
  EXPECT_GE(r.PeakY, 56);
  EXPECT_LE(r.PeakY, 64 + 4);
  EXPECT_NEAR(r.RmsY, 30 / std::sqrt(3.0), 1.5) << "uniform noise of +-30";
  EXPECT_NEAR(r.DriftX, 200, 6) << "50 counts a second over 4 s";
  EXPECT_NEAR(r.DriftY, 0, 6);

  // Let go from eight directions: each return 1500 counts off the rest on
  // its side, so opposite ones are 3000 apart.
  const stick::TLetGoFigures& l = s.LetGo;
  ASSERT_EQ(l.Returns.size(), 8u);
  double worst = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    const double a = 3.14159265358979 / 4 * static_cast<double>(k);
    const double x = (600 + 1500 * std::cos(a)) / kHalf * 100,
                 y = (400 + 1500 * std::sin(a)) / kHalf * 100;
    EXPECT_EQ(l.Returns[k].FromDeg, static_cast<int>(45 * k));
    EXPECT_NEAR(l.Returns[k].X, x, 0.05) << "return " << k;
    EXPECT_NEAR(l.Returns[k].Y, y, 0.05) << "return " << k;
    worst = std::max(worst, std::hypot(x, y));
  }
  EXPECT_NEAR(l.SpreadPct, 3000 / kHalf * 100, 0.1);
  EXPECT_NEAR(l.WorstPct, worst, 0.05);
  EXPECT_GE(l.DeadZonePct, worst);
  EXPECT_LE(l.DeadZonePct, worst + 0.25) << "and its noise";

  // Around the edge: the flat spot up-right, the right short of its range.
  const stick::TCircleFigures& c = s.Circle;
  EXPECT_GE(c.Turns, 3.0);
  EXPECT_EQ(c.Covered, 360);
  // At 45 degrees the gate is 0.85 and the right reaches 0.92 of its range.
  EXPECT_NEAR(c.DiagonalPct[0],
              85 * std::hypot(0.92 * 0.7071 + 600 / kHalf / 0.85, 0.7071 + 400 / kHalf / 0.85),
              1.0);
  EXPECT_NEAR(c.DirectionPct[0], (600 + 0.92 * kHalf) / kHalf * 100, 0.3) << "right";
  EXPECT_NEAR(c.DirectionPct[1], 100, 0.3) << "up, clamped at the range's end";
  EXPECT_NEAR(c.DirectionPct[2], (kHalf - 600) / kHalf * 100, 0.3) << "left";
  EXPECT_NEAR(c.DirectionPct[3], (kHalf - 400) / kHalf * 100, 0.3) << "down";
  EXPECT_NEAR(c.WorstErrorPct, 100 - c.DiagonalPct[0], 1.5) << "the flat spot is the worst";
  EXPECT_GT(c.MeanErrorPct, 1);
  EXPECT_LT(c.MeanErrorPct, 6);

  // Pushed slowly: the first value away is the device's dead zone, 6% of
  // the push (the right's 6% is 0.92 of that).
  const stick::TPushFigures& p = s.Push;
  EXPECT_EQ(p.Done, (std::array<bool, 4>{true, true, true, true}));
  EXPECT_NEAR(p.FirstAwayPct[0], 6 * 0.92, 0.3);
  for (std::size_t k = 1; k < 4; ++k) EXPECT_NEAR(p.FirstAwayPct[k], 6, 0.3) << "direction " << k;
  EXPECT_NEAR(p.DeadZonePct, 6, 0.3);
  for (const auto& curve : p.Curve) {
    ASSERT_EQ(curve.size(), 11u);
    for (std::size_t i = 1; i < curve.size(); ++i) EXPECT_GE(curve[i], curve[i - 1] - 0.3);
    EXPECT_GT(curve.back(), 85);
  }

  // Values in steps of 4: 14 bits of the 16-bit range.
  for (const auto& v : s.Values) {
    EXPECT_EQ(v.Step, 4);
    EXPECT_NEAR(v.Bits, 14.0, 0.01);
    EXPECT_GT(v.Distinct, 5000);
  }
}

TEST(StickTest, TheGateTellsItselfAgainstTheCircleAndTheSquare) {
  const struct {
    const char* Name;
    bool Square;
    double MeanCircle, WorstCircle, MeanSquare;
  } cases[] = {
      {"round", false, 0.0, 0.0, 9.5},
      // A square gate's corners reach 141%: ln(1 + sqrt 2) / (pi / 4) - 1,
      // about 12% mean, against a circle.
      {"square", true, 12.2, 41.4, 0.0},
  };
  for (const auto& g : cases) {
    TStickFaults f;
    f.SquareGate = g.Square;
    stick::TStickTest test;
    test.SetRanges({f.Min, f.Max}, {f.Min, f.Max});
    Feed(test, f, EHand::Circle, 3.05 * THandTimes::kTurnSeconds, EStep::Circle);
    const stick::TCircleFigures c = test.Figures().Circle;
    EXPECT_NEAR(c.MeanErrorPct, g.MeanCircle, 1.0) << g.Name;
    EXPECT_NEAR(c.WorstErrorPct, g.WorstCircle, 1.0) << g.Name;
    EXPECT_NEAR(c.MeanSquareErrorPct, g.MeanSquare, 1.0) << g.Name;
    EXPECT_NEAR(c.DiagonalPct[1], g.Square ? 141.4 : 100, 1.0) << g.Name;
  }
}

TEST(TriggerTest, RestTravelDeadZonesAndValues) {
  const struct {
    const char* Name;
    TTriggerFaults Faults;
    std::int32_t Rest, Reached;
  } cases[] = {
      // Rests at 3, ignores the first 10% of a press, reaches 90% of the range.
      {"trigger", {0, 255, 3, 0.10, 0.9, 0}, 3, 233},
      // A pedal that rests at its top and presses down.
      {"pedal", {0, 1023, 1023, 0.05, 0.95, 0}, 1023, 51},
  };
  for (const auto& c : cases) {
    stick::TTriggerTest test;
    test.SetRange({c.Faults.Min, c.Faults.Max});
    // Begun in the middle of a press: that press has no first value.
    for (std::uint64_t n = 1700; n < 4 * 3000; ++n)
      test.Add(TriggerAt(c.Faults, EHand::Push, static_cast<double>(n) / 1000, n),
               static_cast<std::int64_t>(n) * 1000);
    const stick::TTriggerFigures f = test.Figures();
    const double span = c.Faults.Max - c.Faults.Min;
    EXPECT_EQ(f.Rest, c.Rest) << c.Name;
    EXPECT_EQ(f.Presses, 4) << c.Name;
    EXPECT_NEAR(f.TravelPct, std::abs(c.Reached - c.Rest) / span * 100, 0.5) << c.Name;
    EXPECT_NEAR(f.FarDeadZonePct,
                (c.Rest < c.Faults.Max / 2 ? c.Faults.Max - c.Reached : c.Reached - c.Faults.Min) /
                    span * 100,
                0.5)
        << c.Name;
    EXPECT_NEAR(f.RestDeadZonePct, c.Faults.DeadZone * c.Faults.Reach * 100, 0.5) << c.Name;
    EXPECT_GT(f.Values.Distinct, 200) << c.Name;
  }
}

TEST(RateMeter, TheRunsFiguresAndThePollingDatabasesOfAKnownTiming) {
  // Every 1000 us within +-100 us, two reports missing after every 50th;
  // the stick circling, a change in every report.
  TReportTiming timing{1000, 100, 50, 2};
  TStickFaults f;
  TRateMeter meter;
  meter.SetStick(0, 1, f.Min, f.Max, f.Min, f.Max);
  constexpr int kReports = 20000;
  for (std::uint64_t n = 0; n < kReports; ++n) {
    const auto v = StickAt(f, EHand::Circle, static_cast<double>(ReportAt(timing, n)) / 1e6, 0, n);
    const std::int32_t values[2] = {v[0], v[1]};
    meter.Add(5000000 + ReportAt(timing, n), false, values);
  }
  const TRateRunFigures r = meter.Figures();
  EXPECT_EQ(r.Intervals, kReports - 1);
  EXPECT_NEAR(static_cast<double>(r.MedianUs), 1000, 10);
  EXPECT_NEAR(r.MedianHz, 1000, 10);
  EXPECT_EQ(r.Late, (kReports - 1) / 50) << "each gap of three periods";
  EXPECT_NEAR(static_cast<double>(r.LongestGapUs), 3000, 200);
  EXPECT_NEAR(static_cast<double>(r.P1Us), 1000 - 160, 40) << "jitter of two stamps";
  EXPECT_NEAR(static_cast<double>(r.P99Us), 3000, 200) << "2% are gaps";
  // Two stamps' +-100 us: a deviation of 100 * sqrt(2/3), and the gaps'.
  const double gaps = std::sqrt(49.0 / 50 * (40.0 * 40) + 1.0 / 50 * (1960.0 * 1960));
  EXPECT_NEAR(r.JitterUs, std::hypot(100 * std::sqrt(2.0 / 3), gaps), 15);
  // Every report changes the stick: the database's figure is the mean
  // interval (its trimming keeps the gaps, 2% of them, below its 99.5th).
  EXPECT_GT(r.PollingDb.Samples, kReports * 97 / 100);
  EXPECT_NEAR(r.PollingDb.MeanMs, (49.0 + 3) / 50, 0.02);
  EXPECT_NEAR(r.PollingDb.RateHz, 1000 / ((49.0 + 3) / 50), 15);
}

TEST(RateMeter, ThePollingDatabasesTrimming) {
  // 0.1 ms and 200 ms are outside its filter; of the 992 left, the lowest
  // 19 and the highest 4 are trimmed: every 4 ms interval is kept.
  std::vector<std::int64_t> changes(980, 4000);
  changes.insert(changes.end(), 10, 1000);
  changes.insert(changes.end(), 2, 40000);
  changes.insert(changes.end(), 5, 100);
  changes.insert(changes.end(), 3, 200000);
  const TPollingDbFigures p = RateRunOf({}, changes).PollingDb;
  EXPECT_EQ(p.Samples, 969);
  EXPECT_DOUBLE_EQ(p.MeanMs, 4);
  EXPECT_DOUBLE_EQ(p.RateHz, 250);
  EXPECT_DOUBLE_EQ(p.MinMs, 4);
  EXPECT_DOUBLE_EQ(p.MaxMs, 4);
  EXPECT_DOUBLE_EQ(p.JitterMs, 0);

  // A stick resting at its centre, noisy: no changes count.
  TStickFaults rest;
  rest.Noise = 300;
  TRateMeter meter;
  meter.SetStick(0, 1, rest.Min, rest.Max, rest.Min, rest.Max);
  for (std::uint64_t n = 0; n < 2000; ++n) {
    const auto v = StickAt(rest, EHand::Rest, 0, 0, n);
    const std::int32_t values[2] = {v[0], v[1]};
    meter.Add(static_cast<std::int64_t>(n) * 1000, false, values);
  }
  EXPECT_EQ(meter.Figures().PollingDb.Samples, 0);
}

dinput::TNativeInfo PadInfo(std::uint16_t product = 0x0ce6) {
  dinput::TNativeInfo info;
  info.Name = "Pad";
  info.Vendor = 0x054c;
  info.Product = product;
  info.Bus = 0x03;
  return info;
}

TEST(Figures, ASheetReadsBackAndAStrangersFileIsRefusedWithItsReason) {
  const stick::TStickFigures f = TakeEveryStep(Faulty());
  const figures::TSheet sheet = stick::StickSheet(f, PadInfo(), {"ABS_X", "ABS_Y"}, true);
  figures::TSheet back;
  std::string why;
  ASSERT_TRUE(figures::FromJson(figures::ToJson(sheet), back, why)) << why;
  EXPECT_EQ(back.Kind, "stick");
  EXPECT_EQ(back.Controller.Vendor, 0x054c);
  EXPECT_EQ(back.Controller.Product, 0x0ce6);
  EXPECT_EQ(back.Axes, sheet.Axes);
  ASSERT_EQ(back.Figures.size(), sheet.Figures.size());
  for (std::size_t i = 0; i < sheet.Figures.size(); ++i) {
    EXPECT_EQ(back.Figures[i].Key, sheet.Figures[i].Key);
    EXPECT_EQ(back.Figures[i].Measured(), sheet.Figures[i].Measured()) << sheet.Figures[i].Key;
    if (sheet.Figures[i].Measured()) {
      EXPECT_DOUBLE_EQ(back.Figures[i].Value(), sheet.Figures[i].Value()) << sheet.Figures[i].Key;
      EXPECT_EQ(back.Figures[i].Reading.Window(), sheet.Figures[i].Reading.Window());
      EXPECT_EQ(back.Figures[i].Reading.Samples(), sheet.Figures[i].Reading.Samples());
    } else {
      EXPECT_EQ(back.Figures[i].Reading.Reason(), sheet.Figures[i].Reading.Reason());
    }
  }
  ASSERT_NE(back.Find("rest.drift_x"), nullptr);
  EXPECT_NEAR(back.Find("circle.reach_right_pct")->Value(), f.Circle.DirectionPct[0], 1e-9);
  const auto series = std::find_if(back.Series.begin(), back.Series.end(),
                                   [](const auto& s) { return s.Key == "circle.boundary_pct"; });
  ASSERT_NE(series, back.Series.end());
  EXPECT_EQ(series->Values.size(), 360u);

  const struct {
    const char* Text;
    const char* Says;
  } refused[] = {
      {"{not json", "it is no JSON"},
      {R"({"layout":"other","version":1})", "it is no sheet of figures"},
      {R"({"layout":"tamric-axiscope-figures","version":3,"kind":"stick"})",
       "newer layout (version 3)"},
      {R"({"layout":"tamric-axiscope-figures","version":1,"kind":"stick","controller":{"vendor":"054c","product":"0ce6"},"figures":[{"value":1}]})",
       "a figure has no \"key\""},
      {R"({"layout":"tamric-axiscope-figures","version":1,"kind":"stick"})",
       "\"vendor\" and \"product\" are missing"},
      {R"({"layout":"tamric-axiscope-figures","version":2,"kind":"stick","controller":{"vendor":"054c","product":"0ce6"},"figures":[{"key":"rest.offset_x","value":1e300}]})",
       "\"rest.offset_x\" is outside what a controller can give"},
  };
  for (const auto& c : refused) {
    figures::TSheet s;
    EXPECT_FALSE(figures::FromJson(c.Text, s, why)) << c.Text;
    EXPECT_NE(why.find(c.Says), std::string::npos) << c.Text << " said " << why;
  }

  std::vector<figures::TCompared> compared;
  EXPECT_FALSE(figures::Compare(stick::StickSheet(f, PadInfo(0x09cc), {"ABS_X", "ABS_Y"}, false),
                                sheet, compared, why));
  EXPECT_NE(why.find("another controller's (054c:09cc, this one is 054c:0ce6)"), std::string::npos)
      << why;
  EXPECT_FALSE(figures::Compare(figures::RateSheet({}, PadInfo(), "no run"), sheet, compared, why));
  EXPECT_NE(why.find("a rate test's figures, not a stick test's"), std::string::npos) << why;
}

TEST(Figures, EachChangeIsMarkedTheWayItsFigureIsBetter) {
  figures::TSheet before, after;
  before.Kind = after.Kind = "stick";
  using figures::EBetter;
  const auto F = [](const char* key, double v, const char* unit, EBetter better, int decimals) {
    const figures::TWindow w{"the test's 1.0 s", 1000};
    return figures::TFigure(
        key, key,
        std::isfinite(v) ? figures::TReading::Of(v, w) : figures::TReading::Not("no frame came"),
        unit, better, decimals);
  };
  before.Figures = {
      F("Noise", 8, "counts", EBetter::Lower, 0), F("Bits", 10, "bits", EBetter::Higher, 1),
      F("Offset", -3, "%", EBetter::Nearer, 1),   F("Turns", 3, "", EBetter::None, 1),
      F("Same", 1.0, "%", EBetter::Lower, 1),     F("Gone", 5, "%", EBetter::Lower, 1),
      F("Back", NAN, "%", EBetter::Lower, 1)};
  after.Figures = {
      F("Noise", 2, "counts", EBetter::Lower, 0), F("Bits", 9, "bits", EBetter::Higher, 1),
      F("Offset", 4, "%", EBetter::Nearer, 1),    F("Turns", 4, "", EBetter::None, 1),
      F("Same", 1.04, "%", EBetter::Lower, 1),    F("New", 1, "", EBetter::Lower, 0),
      F("Gone", NAN, "%", EBetter::Lower, 1),     F("Back", 0, "%", EBetter::Lower, 1)};
  std::vector<figures::TCompared> c;
  std::string why;
  ASSERT_TRUE(figures::Compare(before, after, c, why)) << why;
  ASSERT_EQ(c.size(), 8u);
  EXPECT_EQ(c[0].Verdict, 1) << "less noise";
  EXPECT_EQ(c[1].Verdict, -1) << "fewer bits";
  EXPECT_EQ(c[2].Verdict, -1) << "farther from 0";
  EXPECT_EQ(c[3].Verdict, 0) << "neither";
  EXPECT_EQ(c[4].Verdict, 0) << "within its shown precision";
  EXPECT_FALSE(c[5].HadEarlier);
  // Nothing is marked where either side was not measured: a figure that is
  // not measured now is no improvement, one not measured then no change.
  for (std::size_t i : {6u, 7u}) {
    EXPECT_FALSE(c[i].HadEarlier) << c[i].Now->Key;
    EXPECT_EQ(c[i].Verdict, 0) << c[i].Now->Key;
  }
  const std::string lines = figures::ComparedLines(c);
  EXPECT_NE(lines.find("over the test's 1.0 s (1000 samples):\nNoise: 2 counts, was 8 counts, "
                       "-6: better\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("Offset: 4.0 %, was -3.0 %, +7.0: worse\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("New: 1, not in the earlier run\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("Gone: not measured: no frame came, was 5.0 %: not compared\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("Back: 0.0 %, not measured in the earlier run (no frame came): not "
                       "compared\n"),
            std::string::npos)
      << lines;
}

// The terminal's commands, run as the program runs them, on a simulated
// controller with the known stick on ABS_RX/ABS_RY and a trigger on ABS_Z.
class StickCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    dinput::ClearBackends();
    sim = std::make_shared<dinput::TSimBackend>();
    dinput::RegisterBackend(sim);
    pad = sim->Add("Known Pad", 0x054c, 0x0ce6);
    pad->NativeAxes = {{ABS_X, "ABS_X", 0, 0, 255, 0, 0, 0},
                       {ABS_Y, "ABS_Y", 1, 0, 255, 0, 0, 0},
                       {ABS_Z, "ABS_Z", 2, 0, 255, 0, 0, 0},
                       {ABS_RX, "ABS_RX", 3, -32768, 32767, 0, 0, 0},
                       {ABS_RY, "ABS_RY", 4, -32768, 32767, 0, 0, 0}};
    pad->State.lX = pad->State.lY = 32768;
    pad->Stick = std::make_shared<dinput::TSimStick>();
    pad->Stick->AxisX = 3;
    pad->Stick->AxisY = 4;
    pad->Stick->TriggerAxis = 2;
    pad->Stick->Faults = Faulty();
    pad->Stick->Faults.DriftX = 0;
    pad->Stick->Trigger = {0, 255, 3, 0.10, 0.9, 0};
    pad->Stick->Timing = {4000, 200, 25, 2};
    folder = ::testing::TempDir() + "stick-" + std::to_string(getpid());
  }
  void TearDown() override {
    dinput::ClearBackends();
    for (const char* f : {"/a.json", "/b.json", "/broken.json"}) std::remove((folder + f).c_str());
  }
  // The command line's command, run on the simulated controller; its exit status.
  int Run(std::vector<std::string> words) {
    words.insert(words.begin(), "Tamric_Axiscope");
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    TCommandLine line;
    std::string error;
    if (!ParseCommandLine(static_cast<int>(argv.size()), argv.data(), line, error)) {
      ADD_FAILURE() << error;
      return -1;
    }
    TdxInputManager manager(0);
    manager.FJoyFormat = c_dfDIJoystick2;
    EXPECT_EQ(manager.InitDevices(), DI_OK);
    manager.SetActiveMask(TdxInputManager::kActiveJoysticks);
    return line.Command->Run(&manager, 0, line.Request);
  }
  figures::TSheet Read(const std::string& path) {
    figures::TSheet s;
    std::string why;
    EXPECT_TRUE(figures::ReadSheet(path, s, why)) << why;
    return s;
  }
  double Figure(const figures::TSheet& s, const char* key) {
    const figures::TFigure* f = s.Find(key);
    EXPECT_NE(f, nullptr) << key;
    return f ? f->Value() : NAN;
  }
  std::shared_ptr<dinput::TSimBackend> sim;
  std::shared_ptr<dinput::TSimController> pad;
  std::string folder;
};

TEST_F(StickCommands, AStepAloneATriggerAndTheRateGiveTheFiguresTheStickWasMadeWith) {
  ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
  const std::string a = folder + "/a.json", b = folder + "/b.json";
  pad->Stick->SetHand(EHand::Circle);
  ASSERT_EQ(
      Run({"--stick", "0", "--axes", "rx,ry", "--step", "circle", "--seconds", "5", "--json", a}),
      0);
  const figures::TSheet circle = Read(a);
  EXPECT_EQ(circle.Axes, (std::vector<std::string>{"ABS_RX", "ABS_RY"}));
  EXPECT_GE(Figure(circle, "circle.turns"), 3.0);
  EXPECT_NEAR(Figure(circle, "circle.reach_right_pct"), (600 + 0.92 * kHalf) / kHalf * 100, 0.5);
  EXPECT_NEAR(Figure(circle, "circle.outer_deadzone_right_pct"),
              100 - (600 + 0.92 * kHalf) / kHalf * 100, 0.5);
  EXPECT_LT(Figure(circle, "circle.reach_ne_pct"), 88) << "the flat spot";
  EXPECT_NEAR(Figure(circle, "values.bits_x"), 14.0, 0.05);
  EXPECT_EQ(circle.Find("rest.offset_x"), nullptr) << "a step not taken has no figures";

  pad->Stick->SetHand(EHand::Rest);
  ASSERT_EQ(Run({"--stick", "0", "--axes", "ABS_RX,ABS_RY", "--step", "rest", "--seconds", "2",
                 "--json", b, "--compare", a}),
            0);
  const figures::TSheet rest = Read(b);
  EXPECT_NEAR(Figure(rest, "rest.offset_x"), 600, 6);
  EXPECT_NEAR(Figure(rest, "rest.offset_y_pct"), -400 / kHalf * 100, 0.03);
  EXPECT_NEAR(Figure(rest, "rest.noise_rms_y"), 30 / std::sqrt(3.0), 3);

  pad->Stick->SetHand(EHand::Push);
  ASSERT_EQ(Run({"--trigger", "0", "z", "--seconds", "6.5", "--json", a}), 0);
  const figures::TSheet trigger = Read(a);
  EXPECT_EQ(Figure(trigger, "trigger.rest"), 3);
  EXPECT_GE(Figure(trigger, "trigger.presses"), 2);
  EXPECT_NEAR(Figure(trigger, "trigger.rest_deadzone_pct"), 9, 1);
  EXPECT_NEAR(Figure(trigger, "trigger.far_deadzone_pct"), 100 - 0.9 * 100 - 3 / 2.55, 1);

  // Every 4 ms within +-200 us, two reports missing after every 25th.
  pad->Stick->SetHand(EHand::Circle);
  ASSERT_EQ(Run({"--rate", "0", "--axes", "rx,ry", "--seconds", "3", "--json", b}), 0);
  const figures::TSheet rate = Read(b);
  EXPECT_NEAR(Figure(rate, "rate.median_us"), 4000, 150);
  EXPECT_NEAR(Figure(rate, "rate.longest_gap_us"), 12000, 500);
  EXPECT_NEAR(Figure(rate, "rate.late"), Figure(rate, "rate.intervals") / 25, 3);
  EXPECT_NEAR(Figure(rate, "gamepadla.mean_ms"), (24 * 4.0 + 12) / 25, 0.15);
}

// The guided test, taken by a hand that does what each step asks in turn:
// every step's figures, from one run.
TEST_F(StickCommands, TheGuidedTestTakesEveryStepInTurn) {
  ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
  const std::string a = folder + "/a.json";
  pad->Stick->SetHand(EHand::EveryStep);
  ASSERT_EQ(Run({"--stick", "0", "--axes", "rx,ry", "--json", a}), 0);
  const figures::TSheet s = Read(a);
  EXPECT_NEAR(Figure(s, "rest.offset_x"), 600, 6);
  EXPECT_EQ(Figure(s, "letgo.returns"), 8);
  EXPECT_NEAR(Figure(s, "letgo.spread_pct"), 3000 / kHalf * 100, 0.3);
  EXPECT_GE(Figure(s, "circle.turns"), 3);
  EXPECT_NEAR(Figure(s, "circle.reach_right_pct"), (600 + 0.92 * kHalf) / kHalf * 100, 0.5);
  EXPECT_NEAR(Figure(s, "push.deadzone_pct"), 6, 0.5);
  EXPECT_NEAR(Figure(s, "values.bits_y"), 14.0, 0.05);
}

// Enter skips the step under way: every step skipped, the run ends at once
// with no step's figures.
TEST_F(StickCommands, EnterSkipsAStepOfTheGuidedTest) {
  ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
  const std::string a = folder + "/a.json";
  int keys[2];
  ASSERT_EQ(pipe(keys), 0);
  const int stdinWas = dup(STDIN_FILENO);
  dup2(keys[0], STDIN_FILENO);
  close(keys[0]);
  ASSERT_EQ(write(keys[1], "\n\n\n\n", 4), 4);
  pad->Stick->SetHand(EHand::Rest);
  const auto start = std::chrono::steady_clock::now();
  const int status = Run({"--stick", "0", "--axes", "rx,ry", "--json", a});
  dup2(stdinWas, STDIN_FILENO);
  close(stdinWas);
  close(keys[1]);
  ASSERT_EQ(status, 0);
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.5)
      << "the rest of three seconds was skipped";
  const figures::TSheet s = Read(a);
  for (const char* key : {"rest.offset_x", "letgo.returns", "circle.turns", "push.deadzone_pct"})
    EXPECT_EQ(s.Find(key), nullptr) << key;
}

TEST_F(StickCommands, AnEarlierRunThatCannotBeComparedIsRefusedWithTheReason) {
  ASSERT_EQ(system(("mkdir -p " + folder).c_str()), 0);
  const std::string other = folder + "/a.json", broken = folder + "/broken.json";
  dinput::TNativeInfo info = PadInfo(0x09cc);
  std::string why;
  ASSERT_TRUE(
      figures::WriteSheet(other, stick::StickSheet({}, info, {"ABS_X", "ABS_Y"}, false), why));
  std::ofstream(broken) << "{\"layout\": \"tamric-axiscope-figures\", \"version\": 9}";
  pad->Stick->SetHand(EHand::Rest);
  EXPECT_EQ(Run({"--stick", "0", "--step", "rest", "--seconds", "1", "--compare", broken}), 2)
      << "a newer layout: refused before anything is measured";
  EXPECT_EQ(Run({"--rate", "0", "--seconds", "1", "--compare", other}), 2)
      << "a stick's, not a rate's";
  EXPECT_EQ(Run({"--stick", "0", "--step", "rest", "--seconds", "1", "--compare", other}), 1)
      << "another controller's: said, the figures given alone";
}

}  // namespace

// Unplugged in the middle of a bench of a fixed time: each command ends
// when its seconds are up (a script is not kept waiting for it to come
// back), says the unplug and ends with status 1.
TEST_F(StickCommands, AnUnplugInTheMiddleEndsTheBenchWhenItsSecondsAreUp) {
  const struct {
    const char* Name;
    std::vector<std::string> Words;
  } cases[] = {
      {"a stick's step", {"--stick", "0", "--axes", "rx,ry", "--step", "rest", "--seconds", "2"}},
      {"a trigger", {"--trigger", "0", "z", "--seconds", "2"}},
      {"the rate", {"--rate", "0", "--seconds", "2"}},
  };
  for (const auto& c : cases) {
    pad->Replug();
    std::thread hand([this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      pad->Unplug();
    });
    const auto start = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    const int status = Run(c.Words);
    const std::string said = testing::internal::GetCapturedStderr();
    hand.join();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(status, 1) << c.Name;
    EXPECT_LT(took, 10) << c.Name << ": it waited for the controller to come back";
    EXPECT_NE(said.find("was unplugged"), std::string::npos) << c.Name << " said: " << said;
  }
}
