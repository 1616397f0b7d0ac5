// What an effect does, drawn before it is played: the force over time of a
// constant force, a ramp, a waveform or rumble (its delay, envelope and
// length as the kernel plays them), and a condition's force against where
// the axis is (a spring), how fast it moves (a damper, friction) or how it
// speeds up (inertia). Forces are -1..1 of the device's full force along the
// effect's direction; the effect is taken as it will play, after its cap.
#pragma once

#include "platform/dinput/force_feedback.h"

namespace ff {

// The waveform's value at `turns` (whole periods from its start), -1..1.
double Waveform(dinput::EFfKind kind, double turns);
// The force at `ms` from the start (0 before its delay and after its end).
double ForceAt(const dinput::TFfEffect& effect, double ms);
// The span a preview shows: the delay and the length, or two seconds of an
// effect that plays until stopped.
double PreviewSpanMs(const dinput::TFfEffect& effect);
// A condition's force on one axis at `x` (-1..1 of the axis, of its speed
// or of its acceleration): against x past the dead band around the centre,
// growing with the coefficient, held to the saturation on each side.
double ConditionForce(const dinput::TFfCondition& condition, double x);
// What a condition's x is: "position", "speed", "acceleration".
const char* ConditionAgainst(dinput::EFfKind kind);

}  // namespace ff
