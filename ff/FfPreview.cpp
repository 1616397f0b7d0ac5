#include "ff/FfPreview.h"

#include <algorithm>
#include <cmath>

namespace ff {

using dinput::EFfKind;

double Waveform(EFfKind kind, double turns) {
  const double p = turns - std::floor(turns);  // 0..1 into the period
  switch (kind) {
    case EFfKind::Sine: return std::sin(2 * M_PI * p);
    case EFfKind::Square: return p < 0.5 ? 1 : -1;
    case EFfKind::Triangle: return p < 0.25 ? 4 * p : p < 0.75 ? 2 - 4 * p : 4 * p - 4;
    case EFfKind::SawUp: return 2 * p - 1;
    case EFfKind::SawDown: return 1 - 2 * p;
    default: return 1;
  }
}

double PreviewSpanMs(const dinput::TFfEffect& e) {
  return std::max(100.0, e.DelayMs + (e.LengthMs > 0 ? e.LengthMs : 2000.0));
}

double ForceAt(const dinput::TFfEffect& e, double ms) {
  const double t = ms - e.DelayMs;
  const bool endless = e.LengthMs == 0;
  if (t < 0 || (!endless && t >= e.LengthMs)) return 0;
  if (e.Kind == EFfKind::Rumble) return (e.Strong || e.Weak) ? e.Strength / 100.0 : 0;
  if (dinput::FfIsCondition(e.Kind) || e.Kind == EFfKind::Custom) return 0;
  // The level the envelope shapes: a ramp's runs from its start to its end.
  double level = e.Strength / 100.0;
  if (e.Kind == EFfKind::Ramp)
    level = endless ? level : level + (e.EndStrength - e.Strength) / 100.0 * (t / e.LengthMs);
  // The envelope works on the size of the level, keeping its sign: from
  // the attack level up (or down) to it, then from it to the fade level.
  double size = std::abs(level);
  if (e.AttackMs > 0 && t < e.AttackMs) {
    size = e.AttackLevel / 100.0 + (size - e.AttackLevel / 100.0) * (t / e.AttackMs);
  } else if (!endless && e.FadeMs > 0 && t > e.LengthMs - e.FadeMs) {
    const double into = (t - (e.LengthMs - e.FadeMs)) / e.FadeMs;
    size = size + (e.FadeLevel / 100.0 - size) * into;
  }
  level = level < 0 ? -size : size;
  if (dinput::FfIsPeriodic(e.Kind)) {
    const double turns = t / std::max(1, e.PeriodMs) + e.PhaseDeg / 360.0;
    level = e.Offset / 100.0 + level * Waveform(e.Kind, turns);
  }
  return std::clamp(level, -1.0, 1.0);
}

double ConditionForce(const dinput::TFfCondition& c, double x) {
  const double centre = c.Centre / 100.0, band = c.Deadband / 100.0;
  // A negative coefficient pushes away instead; either way no more than
  // the saturation.
  const auto held = [](double force, int saturation) {
    return std::clamp(force, -saturation / 100.0, saturation / 100.0);
  };
  if (x > centre + band)
    return -held(c.RightCoefficient / 100.0 * (x - centre - band), c.RightSaturation);
  if (x < centre - band)
    return held(c.LeftCoefficient / 100.0 * (centre - band - x), c.LeftSaturation);
  return 0;
}

const char* ConditionAgainst(EFfKind kind) {
  switch (kind) {
    case EFfKind::Spring: return "position";
    case EFfKind::Inertia: return "acceleration";
    default: return "speed";
  }
}

}  // namespace ff
