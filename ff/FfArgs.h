// The terminal's words for an effect: `--ff N KIND [strength] [ms]
// [name=value ...]`. Each name sets one parameter of the effect, in the
// units a person thinks in (%, ms, degrees); a condition's names apply to
// both axes, or to one with an `x.` or `y.` in front. A value out of its
// range, a name the kind does not have, or a custom waveform is refused
// with the reason, never taken for a default.
#pragma once

#include <string>
#include <vector>

#include "platform/dinput/force_feedback.h"

namespace ff {

// Fills `effect` from the words after N; "" or why not.
std::string ParseEffect(const std::vector<std::string>& words, dinput::TFfEffect& effect);

// Holds the effect's forces to its cap (strength, ramp ends, offset,
// envelope levels, a condition's saturations): "" when nothing was over it,
// otherwise what was held, for the user to see.
std::string CapForces(dinput::TFfEffect& effect);

// The parameters an editor shows for a kind, one per field of the effect
// (a condition's per axis and side, "x.left-coefficient"), with the range
// ParseEffect takes and the value an effect starts with.
struct TParameterInfo {
  std::string Name;
  int Min = 0, Max = 0, Default = 0;
};
std::vector<TParameterInfo> EditorParameters(dinput::EFfKind kind);

// The names a kind takes, for the usage text: "strength length direction ...".
std::string ParameterNames(dinput::EFfKind kind);

}  // namespace ff
