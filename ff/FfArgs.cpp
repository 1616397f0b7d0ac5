/*
 * Turns the words of a command, such as "constant 50 1000 delay=100", into a force feedback
 * effect. One table, built by Parameters, holds each parameter's name, the effect kinds it suits,
 * its range and its accessors; ParseEffect, ParameterNames and EditorParameters all read it, so a
 * new row reaches the parser, its error text and the editor's filter together. Parsing only stores
 * the cap: CapForces is a separate step that lowers the forces to it. Functions that can refuse
 * return the reason as text, and an empty string for success.
 */
#include "ff/FfArgs.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>

namespace ff {

using dinput::EFfKind;
using dinput::TFfCondition;
using dinput::TFfEffect;

namespace {

// One bit per family of effects, so a table row can name several at once and a single & tells
// whether it applies. kForces is 2 + 4 + 8 = 14.
enum EWhich : unsigned {
  kRumble = 1,
  kConstant = 2,
  kRamp = 4,
  kPeriodic = 8,
  kCondition = 16,
  kForces = kConstant | kRamp | kPeriodic,
  kAll = 31
};

// What no test above catches counts as periodic. That would include Custom, which ParseEffect and
// EditorParameters turn away before they ask.
unsigned Which(EFfKind kind) {
  if (kind == EFfKind::Rumble) return kRumble;
  if (kind == EFfKind::Constant) return kConstant;
  if (kind == EFfKind::Ramp) return kRamp;
  if (dinput::FfIsCondition(kind)) return kCondition;
  return kPeriodic;
}

// Names as literals in the table (not strings built in place), kept whole
// in the binary.
struct TParameter {
  const char* Name;
  unsigned Kinds;
  // Both bounds are inclusive. Set stores its value unchecked, so the range has to be tested
  // first, as ParseEffect does through Number.
  int Min, Max;
  std::function<void(TFfEffect&, int)> Set;
  std::function<int(const TFfEffect&)> Get;
};

// A condition's parameter, on the axes the mask names (1 X, 2 Y).
using TConditionField = int TFfCondition::*;
// The fields are captured by value because the returned function outlives the local table they
// come from. Mask 3 writes Axes[0] and Axes[1], 1 only the first, 2 only the second.
std::function<void(TFfEffect&, int)> OnAxes(std::vector<TConditionField> fields, int axes) {
  return [fields, axes](TFfEffect& e, int v) {
    for (int axis = 0; axis < 2; ++axis)
      if (axes & (1 << axis))
        for (TConditionField f : fields) e.Axes[axis].*f = v;
  };
}

std::vector<TParameter> Parameters() {
  // The order of the rows is the order in which ParameterNames lists them and EditorParameters
  // returns them. A ramp has its start in Strength, so "strength" and "start" are two names for
  // one field.
  std::vector<TParameter> p = {
      {"strength", kRumble | kForces, 0, 100, [](TFfEffect& e, int v) { e.Strength = v; },
       [](const TFfEffect& e) { return int(e.Strength); }},
      {"length", kAll, 0, 65535, [](TFfEffect& e, int v) { e.LengthMs = v; },
       [](const TFfEffect& e) { return int(e.LengthMs); }},
      {"delay", kAll, 0, 65535, [](TFfEffect& e, int v) { e.DelayMs = v; },
       [](const TFfEffect& e) { return int(e.DelayMs); }},
      {"direction", kForces, 0, 359, [](TFfEffect& e, int v) { e.DirectionDeg = v; },
       [](const TFfEffect& e) { return int(e.DirectionDeg); }},
      {"start", kRamp, -100, 100, [](TFfEffect& e, int v) { e.Strength = v; },
       [](const TFfEffect& e) { return int(e.Strength); }},
      {"end", kRamp, -100, 100, [](TFfEffect& e, int v) { e.EndStrength = v; },
       [](const TFfEffect& e) { return int(e.EndStrength); }},
      {"period", kPeriodic, 1, 65535, [](TFfEffect& e, int v) { e.PeriodMs = v; },
       [](const TFfEffect& e) { return int(e.PeriodMs); }},
      {"offset", kPeriodic, -100, 100, [](TFfEffect& e, int v) { e.Offset = v; },
       [](const TFfEffect& e) { return int(e.Offset); }},
      {"phase", kPeriodic, 0, 359, [](TFfEffect& e, int v) { e.PhaseDeg = v; },
       [](const TFfEffect& e) { return int(e.PhaseDeg); }},
      {"attack", kForces, 0, 65535, [](TFfEffect& e, int v) { e.AttackMs = v; },
       [](const TFfEffect& e) { return int(e.AttackMs); }},
      {"attack-level", kForces, 0, 100, [](TFfEffect& e, int v) { e.AttackLevel = v; },
       [](const TFfEffect& e) { return int(e.AttackLevel); }},
      {"fade", kForces, 0, 65535, [](TFfEffect& e, int v) { e.FadeMs = v; },
       [](const TFfEffect& e) { return int(e.FadeMs); }},
      {"fade-level", kForces, 0, 100, [](TFfEffect& e, int v) { e.FadeLevel = v; },
       [](const TFfEffect& e) { return int(e.FadeLevel); }},
      {"strong", kRumble, 0, 1, [](TFfEffect& e, int v) { e.Strong = v; },
       [](const TFfEffect& e) { return int(e.Strong); }},
      {"weak", kRumble, 0, 1, [](TFfEffect& e, int v) { e.Weak = v; },
       [](const TFfEffect& e) { return int(e.Weak); }},
      {"trigger", kAll, 0, 1023, [](TFfEffect& e, int v) { e.TriggerButton = v; },
       [](const TFfEffect& e) { return int(e.TriggerButton); }},
      {"cap", kForces | kCondition, 1, 100, [](TFfEffect& e, int v) { e.CapPercent = v; },
       [](const TFfEffect& e) { return int(e.CapPercent); }},
      {"repeat", kAll, 0, 65535, [](TFfEffect& e, int v) { e.RepeatMs = v; },
       [](const TFfEffect& e) { return int(e.RepeatMs); }},
  };
  const struct {
    const char* Names[3];  // both axes, X, Y
    int Min;
    std::vector<TConditionField> Fields;
  } conditions[] = {
      {{"coefficient", "x.coefficient", "y.coefficient"},
       -100,
       {&TFfCondition::LeftCoefficient, &TFfCondition::RightCoefficient}},
      {{"left-coefficient", "x.left-coefficient", "y.left-coefficient"},
       -100,
       {&TFfCondition::LeftCoefficient}},
      {{"right-coefficient", "x.right-coefficient", "y.right-coefficient"},
       -100,
       {&TFfCondition::RightCoefficient}},
      {{"saturation", "x.saturation", "y.saturation"},
       0,
       {&TFfCondition::LeftSaturation, &TFfCondition::RightSaturation}},
      {{"left-saturation", "x.left-saturation", "y.left-saturation"},
       0,
       {&TFfCondition::LeftSaturation}},
      {{"right-saturation", "x.right-saturation", "y.right-saturation"},
       0,
       {&TFfCondition::RightSaturation}},
      {{"deadband", "x.deadband", "y.deadband"}, 0, {&TFfCondition::Deadband}},
      {{"centre", "x.centre", "y.centre"}, -100, {&TFfCondition::Centre}},
  };
  // Each row becomes three parameters, and the index of the name doubles as the axis mask: 1 is X
  // and 2 is Y, while 0 has to be turned into 3 for both.
  for (const auto& c : conditions)
    for (int which = 0; which < 3; ++which)
      p.push_back({c.Names[which], kCondition, c.Min, 100, OnAxes(c.Fields, which == 0 ? 3 : which),
                   [field = c.Fields[0], axis = which == 2 ? 1 : 0](const TFfEffect& e) {
                     // A name that covers several fields can read back only one: "coefficient"
                     // gives the left coefficient of the X axis.
                     return e.Axes[axis].*field;
                   }});
  return p;
}

// A whole number from min to max, or why not.
std::string Number(const char* name, const std::string& text, int min, int max, int& out) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old error would refuse a good number.
  errno = 0;
  const long v = std::strtol(text.c_str(), &end, 10);
  // Empty text needs its own test, since strtol then stops at the terminator just as after a full
  // number; "12ms" stops at the m and is refused. The range is tested as a long, before the cast
  // to int could change the value.
  if (text.empty() || *end != '\0' || errno != 0 || v < min || v > max)
    return std::string(name) + " " + text + " is not a number from " + std::to_string(min) +
           " to " + std::to_string(max);
  out = static_cast<int>(v);
  return "";
}

}  // namespace

// Lowers the effect's levels to its own cap and returns a sentence naming what was lowered, or ""
// if nothing was. Rumble is left alone.
std::string CapForces(TFfEffect& e) {
  if (e.Kind == EFfKind::Rumble) return "";
  // The effect may not have come through the parser, so the cap is brought into 1 to 100 here as
  // well.
  const int cap = std::clamp(e.CapPercent, 1, 100);
  std::string held;
  const auto hold = [&](const std::string& what, int& value) {
    if (std::abs(value) <= cap) return;
    const std::string said = what + " " + std::to_string(value) + "%";
    // Each value said once, however many fields held it.
    if (held.find(said) == std::string::npos) held += std::string(held.empty() ? "" : ", ") + said;
    // The sign is the direction of the force and is kept: with a cap of 50, -80 becomes -50.
    value = value < 0 ? -cap : cap;
  };
  if (dinput::FfIsCondition(e.Kind)) {
    for (TFfCondition& axis : e.Axes) {
      // Saturation is the most force a condition gives on a side, so holding it bounds the force
      // and the coefficients can stay as they are.
      hold("saturation", axis.LeftSaturation);
      hold("saturation", axis.RightSaturation);
    }
  } else {
    hold("strength", e.Strength);
    hold("end", e.EndStrength);
    hold("offset", e.Offset);
    hold("attack-level", e.AttackLevel);
    hold("fade-level", e.FadeLevel);
  }
  return held.empty() ? "" : held + " held to the " + std::to_string(cap) + "% cap";
}

// For rumble this gives "strength length delay strong weak trigger repeat".
std::string ParameterNames(EFfKind kind) {
  std::string names;
  for (const TParameter& p : Parameters())
    if (p.Kinds & Which(kind)) names += std::string(names.empty() ? "" : " ") + p.Name;
  return names;
}

std::vector<TParameterInfo> EditorParameters(EFfKind kind) {
  std::vector<TParameterInfo> out;
  if (kind == EFfKind::Custom) return out;
  TFfEffect defaults;
  defaults.Kind = kind;
  for (const TParameter& p : Parameters()) {
    const std::string name = p.Name;
    if (!(p.Kinds & Which(kind)) || name == "cap") continue;
    // One control per field: a ramp's strength is its start; a condition
    // is edited per axis and side.
    if (kind == EFfKind::Ramp && name == "strength") continue;
    // The dot in the search matters: x.coefficient sets both sides and is dropped, while
    // x.left-coefficient contains only "-coefficient" and stays.
    if (dinput::FfIsCondition(kind) &&
        (name.find('.') == std::string::npos || name.find(".coefficient") != std::string::npos ||
         name.find(".saturation") != std::string::npos))
      continue;
    out.push_back({name, p.Min, p.Max, p.Get(defaults)});
  }
  return out;
}

// Values are written into the effect as they are read, so after a refusal it may already hold the
// earlier ones. Fields that no word names keep what the caller put there.
std::string ParseEffect(const std::vector<std::string>& words, TFfEffect& effect) {
  if (words.empty()) return "no effect named";
  if (!dinput::FfKindFromName(words[0], effect.Kind))
    return "there is no effect called " + words[0];
  if (effect.Kind == EFfKind::Custom)
    return "a custom waveform is played from sample data, which this tool does not make; the "
           "five waveforms (square, triangle, sine, saw-up, saw-down) are played as they stand";
  const unsigned which = Which(effect.Kind);
  // Kept in a local because found points into it below.
  const std::vector<TParameter> parameters = Parameters();
  // Each value is said once, by its place or by its name: one that is said
  // twice is refused, never taken one way or the other.
  std::map<std::string, std::string> said;
  const auto once = [&](const std::string& name, const std::string& word) -> std::string {
    // emplace leaves an existing entry alone, so it->second is still the first word: "constant 50
    // strength=60" is refused with "50 and strength=60".
    const auto [it, fresh] = said.emplace(name, word);
    return fresh ? "" : name + " is given twice (" + it->second + " and " + word + "): say it once";
  };
  // The old form's two numbers: the strength (a condition's coefficient),
  // then the length in ms (0: until stopped, as length=0).
  std::size_t i = 1;
  // Plain numbers count only before the first name=value word. A later one, or a third, falls
  // through to the next loop and is refused there for having no equals sign.
  for (int position = 0;
       i < words.size() && position < 2 && words[i].find('=') == std::string::npos;
       ++i, ++position) {
    int v = 0;
    // These must be the table's own names, or a value given by place and again by name would not
    // be caught. The ranges below repeat the table's too and have to change with it.
    const char* name = position == 1         ? "length"
                       : which == kCondition ? "coefficient"
                       : which == kRamp      ? "start"
                                             : "strength";
    if (std::string why = once(name, words[i]); !why.empty()) return why;
    if (position == 1) {
      if (std::string why = Number("length", words[i], 0, 65535, v); !why.empty()) return why;
      effect.LengthMs = v;
    } else if (which == kCondition) {
      if (std::string why = Number("coefficient", words[i], -100, 100, v); !why.empty()) return why;
      OnAxes({&TFfCondition::LeftCoefficient, &TFfCondition::RightCoefficient}, 3)(effect, v);
    } else if (which == kRamp) {
      if (std::string why = Number("start", words[i], -100, 100, v); !why.empty()) return why;
      effect.Strength = v;
    } else {
      if (std::string why = Number("strength", words[i], 0, 100, v); !why.empty()) return why;
      effect.Strength = v;
    }
  }
  for (; i < words.size(); ++i) {
    const std::size_t eq = words[i].find('=');
    if (eq == std::string::npos) return "what is " + words[i] + "? (parameters are name=value)";
    // The split is at the first equals sign, so any further one stays in the value and Number
    // refuses it.
    const std::string name = words[i].substr(0, eq);
    if (std::string why = once(name, words[i]); !why.empty()) return why;
    const TParameter* found = nullptr;
    for (const TParameter& p : parameters)
      if (name == p.Name) found = &p;
    if (!found || !(found->Kinds & which))
      return std::string(dinput::FfKindName(effect.Kind)) + " has no parameter " + name +
             " (it has: " + ParameterNames(effect.Kind) + ")";
    int v = 0;
    if (std::string why = Number(found->Name, words[i].substr(eq + 1), found->Min, found->Max, v);
        !why.empty())
      return why;
    found->Set(effect, v);
  }
  return "";
}

}  // namespace ff
