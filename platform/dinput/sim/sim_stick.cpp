/*
 * Computes what a stick or trigger with given faults reports, purely from its arguments, so equal
 * inputs give equal values. For a stick, the hand's position is limited by the gate and cut by the
 * dead zone, then turned into counts with offset, drift, return spread, reach and noise, and last
 * rounded to the device's grid. The trigger follows a shorter path on one axis, and report stamps
 * are worked out separately from the report number.
 */
#include "platform/dinput/sim/sim_stick.h"

#include <algorithm>
#include <cmath>

namespace dinput {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A uniform number in [-1, 1] from a seed: the same report, the same noise.
double Uniform(std::uint64_t seed) {
  seed ^= seed >> 33;
  seed *= 0xff51afd7ed558ccdULL;
  seed ^= seed >> 33;
  seed *= 0xc4ceb9fe1a85ec53ULL;
  seed ^= seed >> 33;
  // The top 53 bits fit a double exactly; the result runs from -1 to just below 1, and seed 0
  // gives -1.
  return static_cast<double>(seed >> 11) / static_cast<double>(1ULL << 53) * 2 - 1;
}

// The gate's radius in a direction (degrees).
double Gate(const TStickFaults& f, double deg) {
  double r = 1;
  if (f.SquareGate) {
    const double a = deg * kPi / 180;
    // A square's edge is 1 along the axes and about 1.414 at 45 degrees.
    r = 1 / std::max(std::fabs(std::cos(a)), std::fabs(std::sin(a)));
  }
  if (f.FlatDeg >= 0) {
    double d = std::fmod(std::fabs(deg - f.FlatDeg), 360.0);
    // Takes the shorter way round: 5 and 355 degrees are 10 apart, not 350.
    d = std::min(d, 360 - d);
    if (d <= f.FlatWidthDeg / 2) r = std::min(r, f.FlatRadius);
  }
  return r;
}

// The hand's position, the stick's own (x right, y up), before the device.
std::array<double, 2> HandAt(const TStickFaults& f, EHand hand, double t) {
  const auto at = [&](double deg, double r) {
    const double a = deg * kPi / 180;
    r = std::min(r, Gate(f, deg));
    return std::array<double, 2>{r * std::cos(a), r * std::sin(a)};
  };
  switch (hand) {
    case EHand::Rest:
    case EHand::EveryStep: return {0, 0};
    case EHand::LetGo: {
      const double phase = std::fmod(t, THandTimes::kLetGoSeconds);
      // Whole cycles pick the direction: at 3.1 s two are over, so it is 90 degrees, 0.7 s into
      // its cycle.
      const double deg = 45.0 * (static_cast<long long>(t / THandTimes::kLetGoSeconds) % 8);
      if (phase < 0.3) return at(deg, phase / 0.3);
      if (phase < 0.5) return at(deg, 1);
      // Let go: the spring brings it back over 0.1 s, short of the centre
      // by the spread, on the side it came from (added as counts later).
      if (phase < 0.6) return at(deg, 1 - (phase - 0.5) / 0.1);
      return {0, 0};
    }
    case EHand::Circle: {
      const double deg = std::fmod(360.0 * t / THandTimes::kTurnSeconds, 360.0);
      // 2 exceeds even a square gate's corner, so the limit in `at` always decides the radius.
      return at(deg, 2);  // pressed against the gate
    }
    case EHand::Push: {
      const double phase = std::fmod(t, THandTimes::kPushCycle);
      const double deg = 90.0 * (static_cast<long long>(t / THandTimes::kPushCycle) % 4);
      return phase < THandTimes::kPushSeconds ? at(deg, phase / THandTimes::kPushSeconds)
                                              : std::array<double, 2>{0, 0};
    }
  }
  return {0, 0};
}

std::int32_t Quantise(double v, std::int32_t min, std::int32_t max, std::int32_t quantum) {
  // On the grid all the way: the top is the last step below the range's end.
  const double q = std::max(1, quantum);
  // For -32768..32767 in steps of 4 this is 16383 steps, making 32764 the highest value.
  const double top = std::floor((static_cast<double>(max) - min) / q);
  const double steps = std::clamp(std::round((v - min) / q), 0.0, top);
  return static_cast<std::int32_t>(min + steps * q);
}

// EveryStep's motion at a time: the step's hand, and the time into it.
EHand StepAt(double& t) {
  // Changes the caller's time to that within the step: 14 s less 3.5 of rest and 9.6 of letting go
  // is 0.9 s into Circle.
  t = std::fmod(t, THandTimes::kEveryStep);
  const struct {
    EHand Hand;
    double Seconds;
  } steps[] = {{EHand::Rest, THandTimes::kRestSeconds},
               {EHand::LetGo, 8 * THandTimes::kLetGoSeconds},
               {EHand::Circle, 4 * THandTimes::kTurnSeconds},
               {EHand::Push, 4 * THandTimes::kPushCycle}};
  for (const auto& s : steps) {
    if (t < s.Seconds) return s.Hand;
    t -= s.Seconds;
  }
  return EHand::Rest;
}

}  // namespace

TStickFaults KnownStickFaults() {
  TStickFaults f;
  f.OffsetX = 600;
  f.OffsetY = -400;
  f.Noise = 30;
  f.DriftX = 50;
  f.InnerDeadZone = 0.06;
  f.ReturnSpread = 1500;
  f.Reach = {1, 0.92, 1, 1};
  f.FlatDeg = 45;
  f.FlatRadius = 0.85;
  f.Quantum = 4;
  return f;
}

std::array<std::int32_t, 2> StickAt(const TStickFaults& f, EHand hand, double seconds,
                                    double sinceStart, std::uint64_t n) {
  // Only `seconds` is rewritten; drift uses `sinceStart`, so it runs on across the steps.
  if (hand == EHand::EveryStep) hand = StepAt(seconds);
  std::array<double, 2> p = HandAt(f, hand, seconds);
  // Measured as distance from the centre, so both axes drop to rest together.
  if (std::hypot(p[0], p[1]) < f.InnerDeadZone) p = {0, 0};
  const double half = (static_cast<double>(f.Max) - f.Min) / 2;
  const double centre = (static_cast<double>(f.Min) + f.Max) / 2;
  double x = centre + f.OffsetX + f.DriftX * sinceStart;
  double y = centre + f.OffsetY + f.DriftY * sinceStart;
  if (hand == EHand::LetGo) {
    const double phase = std::fmod(seconds, THandTimes::kLetGoSeconds);
    // From the moment of release the spread applies in full, on top of the hand's way back. It is
    // added after the dead zone, which therefore can't swallow it.
    if (phase >= 0.5) {
      const double a =
          kPi / 4 *
          static_cast<double>(static_cast<long long>(seconds / THandTimes::kLetGoSeconds) % 8);
      x += f.ReturnSpread * std::cos(a);
      y -= f.ReturnSpread * std::sin(a);
    }
  }
  x += p[0] * half * (p[0] < 0 ? f.Reach[0] : f.Reach[1]);
  // Subtracted because up reads low; the sign of the push picks the up or down reach.
  y -= p[1] * half * (p[1] > 0 ? f.Reach[2] : f.Reach[3]);
  // Even and odd seeds keep the two axes' noise apart within a report.
  x += f.Noise * Uniform(2 * n);
  y += f.Noise * Uniform(2 * n + 1);
  return {Quantise(x, f.Min, f.Max, f.Quantum), Quantise(y, f.Min, f.Max, f.Quantum)};
}

std::int32_t TriggerAt(const TTriggerFaults& f, EHand hand, double seconds, std::uint64_t n) {
  if (hand == EHand::EveryStep) hand = StepAt(seconds);
  double press = 0;
  // Any moving hand presses the trigger on Push's cycle, not just Push itself.
  if (hand != EHand::Rest) {
    const double phase = std::fmod(seconds, THandTimes::kPushCycle);
    press = phase < THandTimes::kPushSeconds ? phase / THandTimes::kPushSeconds : 0;
  }
  if (press < f.DeadZone) press = 0;
  const double span = static_cast<double>(f.Max) - f.Min;
  // A rest in the lower half is pressed upwards, otherwise downwards: with 0..255, a rest of 255
  // moves towards 0.
  const double toward = f.Rest <= (f.Min + f.Max) / 2 ? 1 : -1;
  const double v = f.Rest + toward * press * f.Reach * span + f.Noise * Uniform(3 * n + 7);
  return static_cast<std::int32_t>(
      std::clamp(std::round(v), static_cast<double>(f.Min), static_cast<double>(f.Max)));
}

std::int64_t ReportAt(const TReportTiming& t, std::uint64_t n) {
  std::uint64_t slot = n;
  // With GapEvery 10 and GapPeriods 3, report 9 keeps place 9 and report 10 moves to place 13, or
  // 52000 µs at a 4000 µs period.
  if (t.GapEvery > 0)
    slot += n / static_cast<std::uint64_t>(t.GapEvery) * static_cast<std::uint64_t>(t.GapPeriods);
  // Stamps stay in order as long as JitterUs is below half of PeriodUs.
  const double at = static_cast<double>(slot) * t.PeriodUs + t.JitterUs * Uniform(5 * n + 3);
  return static_cast<std::int64_t>(std::llround(std::max(0.0, at)));
}

}  // namespace dinput
