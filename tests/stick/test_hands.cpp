// Every figure of the benches against scripted hands: one that does
// nothing, one that moves when asked to rest, one that pushes diagonally,
// half a circle. Each figure is what the hand did, or it is not measured
// (with the reason), never a zero standing in for nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <optional>

#include "ff/FfProbe.h"
#include "measure/Figures.h"
#include "measure/ReportStats.h"
#include "report/Gather.h"
#include "stick/StickSheet.h"
#include "stick/StickTest.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::int32_t kMax = 1023;
constexpr double kCentre = kMax / 2.0;

// A hand: where it holds the stick (x right, y up, the unit circle at the
// gate) at t seconds into the step; nullopt: it sends nothing (left alone).
using THand = std::function<std::optional<std::array<double, 2>>(double t)>;

std::int32_t Counts(double unit, bool y) {
  return static_cast<std::int32_t>(std::lround(kCentre + (y ? -unit : unit) * kCentre));
}

// The step taken with the hand: a frame every 4 ms where it sends, the
// stick held at the centre at the prompt.
stick::TStickFigures Take(stick::EStep step, const THand& hand, double seconds) {
  stick::TStickTest test;
  test.SetRanges({0, kMax}, {0, kMax});
  const std::int64_t t0 = 50000000;
  test.Begin(step, t0, Counts(0, false), Counts(0, true));
  for (std::int64_t us = 4000; us <= static_cast<std::int64_t>(seconds * 1e6); us += 4000)
    if (const auto at = hand(static_cast<double>(us) / 1e6))
      test.Add(Counts((*at)[0], false), Counts((*at)[1], true), t0 + us);
  test.Settle(t0 + static_cast<std::int64_t>(seconds * 1e6));
  return test.Figures();
}

dinput::TNativeInfo Pad() {
  dinput::TNativeInfo info;
  info.Name = "Pad";
  info.Vendor = 0x054c;
  info.Product = 0x0ce6;
  return info;
}

// What each figure must be: a value within a tolerance, or not measured.
struct TWant {
  double Value = NAN, Within = 0;
  static TWant Not() { return {}; }
};
TWant Is(double v, double within = 1e-9) { return {v, within}; }

void Check(const char* hand, const figures::TSheet& sheet,
           const std::map<std::string, TWant>& want) {
  for (const auto& [key, w] : want) {
    const figures::TFigure* f = sheet.Find(key);
    ASSERT_NE(f, nullptr) << hand << ": " << key;
    if (std::isnan(w.Value)) {
      EXPECT_FALSE(f->Measured()) << hand << ": " << key << " = " << f->Value();
      EXPECT_FALSE(f->Reading.Reason().empty()) << hand << ": " << key << " says why not";
    } else {
      ASSERT_TRUE(f->Measured()) << hand << ": " << key << ": " << f->Reading.Reason();
      EXPECT_NEAR(f->Value(), w.Value, w.Within) << hand << ": " << key;
      EXPECT_FALSE(f->Reading.Window().empty()) << hand << ": " << key << " says its window";
    }
  }
  // No figure in the sheet claims a measurement it has no window for.
  for (const figures::TFigure& f : sheet.Figures)
    if (f.Measured() && !f.Reading.IsDeclared()) {
      EXPECT_FALSE(f.Reading.Window().empty()) << hand << ": " << f.Key;
    }
}

}  // namespace

TEST(Hands, EachStickFigureIsWhatTheHandDidOrNotMeasured) {
  const THand nothing = [](double) { return std::nullopt; };
  const THand moving = [](double t) {
    return std::optional<std::array<double, 2>>({0.5 * std::sin(2 * kPi * t), 0});
  };
  // Slowly out to the gate up-right over two seconds, held, then back.
  const THand diagonal = [](double t) {
    const double r = t < 2 ? t / 2 : t < 2.5 ? 1 : 0;
    return std::optional<std::array<double, 2>>({r * std::cos(kPi / 4), r * std::sin(kPi / 4)});
  };
  // From the right to the left, over the top, at the gate.
  const THand half = [](double t) {
    const double a = std::min(t / 1.5, 1.0) * kPi;
    return std::optional<std::array<double, 2>>({std::cos(a), std::sin(a)});
  };
  using stick::EStep;
  const TWant no = TWant::Not();
  const struct {
    const char* Hand;
    EStep Step;
    THand Move;
    double Seconds;
    std::map<std::string, TWant> Want;
  } cases[] = {
      {"nothing at rest",
       EStep::Rest,
       nothing,
       3,
       {{"rest.seconds", Is(3)},
        {"rest.offset_x", Is(0.5)},  // the centre 511.5 lies between two counts
        {"rest.noise_pp_x", Is(0)},
        {"rest.noise_rms_y", Is(0)},
        {"rest.drift_x", Is(0)},
        {"values.distinct_x", Is(0)},
        {"values.step_x", no},
        {"values.bits_x", no}}},
      {"moving when asked to rest",
       EStep::Rest,
       moving,
       3,
       {{"rest.seconds", Is(3)},
        {"rest.offset_x", no},
        {"rest.offset_y_pct", no},
        {"rest.noise_pp_x", no},
        {"rest.noise_rms_x", no},
        {"rest.drift_x", no}}},
      {"nothing for the let-go",
       EStep::LetGo,
       nothing,
       5,
       {{"letgo.returns", Is(0)},
        {"letgo.spread_pct", no},
        {"letgo.worst_pct", no},
        {"letgo.deadzone_pct", no}}},
      {"nothing for the circle",
       EStep::Circle,
       nothing,
       5,
       {{"circle.turns", no},  // no frame came to turn
        {"circle.covered", Is(0)},
        {"circle.error_mean_pct", no},
        {"circle.square_worst_pct", no},
        {"circle.reach_ne_pct", no},
        {"circle.reach_right_pct", no},
        {"circle.outer_deadzone_down_pct", no}}},
      {"half a circle",
       EStep::Circle,
       half,
       2,
       {{"circle.turns", Is(0.5, 0.01)},
        {"circle.covered", Is(180, 2)},
        {"circle.error_worst_pct", Is(0, 0.5)},
        {"circle.reach_right_pct", Is(100, 0.2)},
        {"circle.reach_up_pct", Is(100, 0.2)},
        {"circle.reach_left_pct", Is(100, 0.2)},
        {"circle.reach_ne_pct", Is(100, 0.5)},
        {"circle.reach_nw_pct", Is(100, 0.5)},
        {"circle.reach_down_pct", no},
        {"circle.outer_deadzone_down_pct", no},
        {"circle.reach_sw_pct", no},
        {"circle.reach_se_pct", no}}},
      {"nothing for the push",
       EStep::Push,
       nothing,
       5,
       {{"push.first_away_right_pct", no}, {"push.deadzone_pct", no}}},
      {"a diagonal push",
       EStep::Push,
       diagonal,
       4,
       {{"push.first_away_right_pct", no},
        {"push.first_away_up_pct", no},
        {"push.deadzone_pct", no}}},
  };
  for (const auto& c : cases) {
    const stick::TStickFigures f = Take(c.Step, c.Move, c.Seconds);
    Check(c.Hand, stick::StepSheet(f, c.Step, Pad(), {"ABS_X", "ABS_Y"}, true), c.Want);
  }
}

// The rest step said as moved, with the threshold, so that it is asked again.
TEST(Hands, ARestThatMovedIsSaidWithItsThreshold) {
  stick::TStickTest test;
  test.SetRanges({0, kMax}, {0, kMax});
  test.Begin(stick::EStep::Rest, 0, 511, 511);
  test.Add(511, 511, 1000);
  EXPECT_EQ(test.RestMoved(), "") << "at rest";
  test.Add(800, 511, 2000);
  EXPECT_EQ(test.RestMoved(),
            "the stick moved: X by 289 counts peak to peak, more than the 51 counts (a tenth of "
            "its half range) a stick at rest moves");
  // What came before the prompt is none of the step's.
  test.Begin(stick::EStep::Rest, 10000, 511, 511);
  test.Add(1023, 1023, 9000);
  EXPECT_EQ(test.RestMoved(), "");
  EXPECT_EQ(test.Figures().Spans[0].Samples, 0);
}

TEST(Hands, TheTriggerRateMotionAndCardFiguresOfAHandThatDidNothing) {
  {
    stick::TTriggerTest trigger;
    trigger.SetRange({0, 255});
    for (int i = 0; i < 500; ++i) trigger.Add(3, i * 4000);
    Check("a trigger left alone", stick::TriggerSheet(trigger.Figures(), Pad(), "ABS_Z"),
          {{"trigger.samples", Is(500)},
           {"trigger.presses", Is(0)},
           {"trigger.rest", Is(3)},
           {"trigger.travel_pct", Is(0)},
           {"trigger.rest_deadzone_pct", TWant::Not()},
           {"trigger.far_deadzone_pct", TWant::Not()},
           {"values.distinct", Is(1)},
           {"values.step", TWant::Not()}});
  }
  {
    TRateMeter meter;
    Check("no report", figures::RateSheet(meter.Figures(), Pad(), "the run's 5.0 s"),
          {{"rate.intervals", Is(0)},
           {"rate.median_us", TWant::Not()},
           {"rate.jitter_us", TWant::Not()},
           {"rate.longest_gap_us", TWant::Not()},
           {"gamepadla.samples", Is(0)},
           {"gamepadla.rate_hz", TWant::Not()}});
  }
  {
    // A stick at 250 Hz, unplugged for 40 s and back: the time away is no
    // interval, and the sheet says it went.
    TRateMeter meter;
    const std::int32_t values[2] = {0, 0};
    for (int i = 0; i < 100; ++i) meter.Add(1000000 + i * 4000, false, values);
    meter.Break();
    for (int i = 0; i < 100; ++i) meter.Add(41000000 + i * 4000, false, values);
    const figures::TSheet s = figures::RateSheet(meter.Figures(), Pad(), "since Reset");
    Check("a replug", s,
          {{"rate.intervals", Is(198)},
           {"rate.longest_gap_us", Is(4000)},
           {"rate.jitter_us", Is(0)}});
    ASSERT_FALSE(s.Notes.empty());
    EXPECT_NE(s.Notes.back().find("unplugged 1 time"), std::string::npos) << s.Notes.back();
  }
  {
    // The pad lying still, and the pad turned: its bias is told only at rest.
    parts::TMotionEstimate still;
    still.Reports = 250;
    still.Seconds = 1;
    still.KernelHz = 250;
    still.Scaled = true;
    still.Magnitude = 1;
    still.Rate = {0.3, -0.2, 0.1};
    still.AtRest = true;
    parts::TMotionEstimate turned = still;
    turned.Rate = {0.3, 25.0, 0.1};
    turned.AtRest = false;
    Check("the pad still", report::MotionBench(still, 0).Sheet,
          {{"motion.gyro_bias_y", Is(-0.2)},
           {"motion.kernel_hz", Is(250)},
           {"motion.sensor_hz", TWant::Not()}});  // no sensor clock in its reports
    Check("the pad turned", report::MotionBench(turned, 0).Sheet,
          {{"motion.gyro_bias_x", TWant::Not()},
           {"motion.gyro_bias_y", TWant::Not()},
           {"motion.gyro_noise_z", TWant::Not()},
           {"motion.magnitude_g", Is(1)}});
    Check("no report", report::MotionBench(parts::TMotionEstimate{}, 0).Sheet,
          {{"motion.reports", Is(0)},
           {"motion.kernel_hz", TWant::Not()},
           {"motion.gyro_bias_x", TWant::Not()},
           {"motion.magnitude_g", TWant::Not()}});
  }
  Check("no effect declared", ff::CardSheet(ff::TFfReportCard{}, "now"),
        {{"ff.accepted", TWant::Not()}, {"ff.held", TWant::Not()}});
}
