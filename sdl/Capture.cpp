/*
 * Turns successive looks at a raw gamepad into SDL bindings, one step at a time. Rest() must come
 * first: later looks are judged against the state it stores, and without it no axis can answer.
 * Look() then updates the rest marks through Watch(), releases a held control that came back, and
 * asks Moved() for a new source. An answer goes through Record(), as a skip does. Each history
 * entry carries its step, so Undo() and Redo() set the position from the entry itself.
 */
#include "sdl/Capture.h"

#include <algorithm>
#include <cstdlib>

namespace sdl {

// Built once, on the first call, and shared by reference. Moved() compares the stick and trigger
// targets by name, so one renamed here would be handled like a plain button.
const std::vector<TCaptureStep>& CaptureSteps() {
  static const std::vector<TCaptureStep> steps = {
      {"a", "press A, the lower face button (Cross on a PlayStation pad)"},
      {"b", "press B, the right face button (Circle)"},
      {"x", "press X, the left face button (Square)"},
      {"y", "press Y, the upper face button (Triangle)"},
      {"dpup", "press the d-pad up"},
      {"dpdown", "press the d-pad down"},
      {"dpleft", "press the d-pad left"},
      {"dpright", "press the d-pad right"},
      {"leftshoulder", "press the left shoulder button (LB, L1)"},
      {"rightshoulder", "press the right shoulder button (RB, R1)"},
      {"lefttrigger", "pull the left trigger all the way (LT, L2)"},
      {"righttrigger", "pull the right trigger all the way (RT, R2)"},
      {"leftx", "move the left stick all the way left"},
      {"lefty", "move the left stick all the way up"},
      {"leftstick", "press the left stick in (L3)"},
      {"rightx", "move the right stick all the way left"},
      {"righty", "move the right stick all the way up"},
      {"rightstick", "press the right stick in (R3)"},
      {"back", "press Back (View, Select, Share, Create, minus)"},
      {"start", "press Start (Menu, Options, plus)"},
      {"guide", "press the guide button (Xbox, PS, Home)"},
      {"misc1", "press the extra middle button (Share on an Xbox Series pad, Mute, Capture)"},
      {"paddle1", "press the upper right paddle"},
      {"paddle2", "press the upper left paddle"},
      {"paddle3", "press the lower right paddle"},
      {"paddle4", "press the lower left paddle"},
      {"touchpad", "press the touchpad"},
  };
  return steps;
}

namespace {

// At least 1: with a span of 0, an axis that had not moved would pass the travel test in Moved().
int Span(const TRawState::TAxis& a) { return std::max(1, a.Max - a.Min); }
// Resting in the middle (a stick), not at an end (a trigger).
bool Centred(const TRawState::TAxis& rest) {
  // Twice the distance from the middle against half the span. With 0..255, a rest at 128 gives 1 <
  // 127 and is centred; a rest at 0 gives 255 and is not.
  return std::abs(2 * rest.Value - rest.Min - rest.Max) < Span(rest) / 2;
}
bool SameSource(const TBinding& a, const TBinding& b) {
  if (a.Kind != b.Kind || a.Index != b.Index) return false;
  if (a.Kind == 'h') return a.HatMask == b.HatMask;
  // A whole axis takes both its halves.
  return a.Kind != 'a' || !a.SourceHalf || !b.SourceHalf || a.SourceHalf == b.SourceHalf;
}

}  // namespace

// Leaves the step and the answers alone. FStill is sized to the axes seen here, which keeps the
// indexes in Watch() within FRest.Axes.
void TCapture::Rest(const TRawState& state) {
  FRest = state;
  FHolding = false;
  FStill.assign(state.Axes.size(), {});
  for (std::size_t i = 0; i < state.Axes.size(); ++i)
    FStill[i] = {state.Axes[i].Value, state.TimeUs};
  FRested.assign(state.Axes.size(), 0);
}

// An axis counts as held beyond an eighth of its span (over 31 of 0..255), well under the third
// Moved() asks for, so wavering near the answering point does not release it. An index absent from
// the look counts as released.
bool TCapture::Active(const TRawState& state, const TBinding& b) const {
  const auto at = static_cast<std::size_t>(b.Index);
  if (b.Kind == 'b') return at < state.Buttons.size() && state.Buttons[at];
  if (b.Kind == 'h') return at < state.Hats.size() && (state.Hats[at] & b.HatMask);
  if (at >= state.Axes.size() || at >= FRest.Axes.size()) return false;
  return std::abs(state.Axes[at].Value - FRest.Axes[at].Value) > Span(FRest.Axes[at]) / 8;
}

namespace {

// How long an axis stays still at its rest before it may answer a step.
constexpr std::int64_t kRestUs = 250000;

}  // namespace

void TCapture::Watch(const TRawState& state) {
  if (state.TimeUs == 0) return;
  for (std::size_t i = 0; i < state.Axes.size() && i < FStill.size(); ++i) {
    TStill& still = FStill[i];
    const TRawState::TAxis& rest = FRest.Axes[i];
    const auto atRest = [&](int value) { return std::abs(value - rest.Value) <= Span(rest) / 16; };
    // Jitter up to 1/32 of the span (7 of 0..255) is no move. The stored value stays put
    // meanwhile, so a slow drift adds up until it counts.
    if (std::abs(state.Axes[i].Value - still.Value) <= std::max(1, Span(rest) / 32)) continue;
    // It leaves where it stayed (a device sends nothing while nothing
    // moves): a move that begins after a rest of a quarter of a second
    // at its rest may answer, until it is back there.
    if (atRest(still.Value) && state.TimeUs - still.SinceUs >= kRestUs)
      FRested[i] = 1;
    else if (atRest(state.Axes[i].Value))
      FRested[i] = 0;
    // The new place starts its own time. With a rest at 128, a step to 140 after 300000 us marks
    // the axis; going on to 200 soon after keeps the mark, as 200 is outside the 15 allowed around
    // the rest.
    still.Value = state.Axes[i].Value;
    still.SinceUs = state.TimeUs;
  }
}

// Looks at FHistory alone, so undoing an answer frees its source.
bool TCapture::Taken(const TBinding& b) const {
  for (const TEntry& e : FHistory)
    if (!e.Skipped && SameSource(e.Answer, b)) return true;
  return false;
}

// Reads FSteps[FAt], so Done() must be false. Candidates are gathered as buttons, hats, then axes;
// the first one neither taken nor held wins, and `out` is written only then.
bool TCapture::Moved(const TRawState& state, TBinding& out) const {
  const std::string& target = FSteps[FAt].Target;
  const bool stick =
      target == "leftx" || target == "lefty" || target == "rightx" || target == "righty";
  const bool trigger = target == "lefttrigger" || target == "righttrigger";
  std::vector<TBinding> candidates;
  for (std::size_t i = 0; i < state.Buttons.size(); ++i)
    if (state.Buttons[i] && !(i < FRest.Buttons.size() && FRest.Buttons[i])) {
      TBinding b;
      b.Kind = 'b';
      b.Index = static_cast<int>(i);
      // A button is one half of a stick: the half asked for (left, up).
      if (stick) b.TargetHalf = '-';
      candidates.push_back(b);
    }
  // Each direction is a source of its own: a diagonal of 3 offers up (1), then right (2).
  for (std::size_t i = 0; i < state.Hats.size(); ++i)
    for (int mask : {1, 2, 4, 8})
      if (state.Hats[i] & mask) {
        TBinding b;
        b.Kind = 'h';
        b.Index = static_cast<int>(i);
        b.HatMask = mask;
        if (stick) b.TargetHalf = '-';
        candidates.push_back(b);
      }
  for (std::size_t i = 0; i < state.Axes.size() && i < FRest.Axes.size(); ++i) {
    const TRawState::TAxis& rest = FRest.Axes[i];
    const int moved = state.Axes[i].Value - rest.Value;
    // With 0..255 a move of 85 passes (3 * 85 = 255), one of 84 (252) does not.
    if (std::abs(moved) * 3 < Span(rest)) continue;  // a third of its travel at least
    // With a clock, only an axis whose move began after it rested.
    if (state.TimeUs != 0 && !(i < FRested.size() && FRested[i])) continue;
    TBinding b;
    b.Kind = 'a';
    b.Index = static_cast<int>(i);
    if (stick) {
      // Asked for left or up, the low end: the other way is inverted.
      b.Inverted = moved > 0;
      if (!Centred(rest)) b.TargetHalf = '-';
    } else if (trigger) {
      if (Centred(rest))
        b.SourceHalf = moved > 0 ? '+' : '-';
      else
        b.Inverted = moved < 0;  // resting at its high end
    } else {
      b.SourceHalf = moved > 0 ? '+' : '-';
    }
    candidates.push_back(b);
  }
  // Taken() is not enough after an undo: the undone answer has left FHistory, yet its control may
  // still be pressed and would answer the same step again.
  for (TBinding& b : candidates)
    if (!Taken(b) && !(FHolding && SameSource(b, FHeld))) {
      b.Target = target;
      out = b;
      return true;
    }
  return false;
}

// A new entry replaces whatever was undone, so nothing is left to redo.
void TCapture::Record(TEntry entry) {
  FHistory.push_back(entry);
  FRedo.clear();
  FAt = entry.Step + 1;
}

bool TCapture::Look(const TRawState& state) {
  if (Done()) return false;
  // Before Moved(), which reads the marks set for this same look.
  Watch(state);
  if (FHolding && !Active(state, FHeld)) FHolding = false;
  TBinding b;
  if (!Moved(state, b)) return false;
  TEntry e;
  e.Step = FAt;
  e.Answer = b;
  Record(e);
  FHolding = true;
  FHeld = b;
  return true;
}

void TCapture::Skip() {
  if (Done()) return;
  TEntry e;
  e.Step = FAt;
  e.Skipped = true;
  Record(e);
}

bool TCapture::Undo() {
  if (FHistory.empty()) return false;
  FRedo.push_back(FHistory.back());
  FHistory.pop_back();
  FAt = FRedo.back().Step;
  return true;
}

// The step after the restored entry becomes current, as Record() leaves it.
bool TCapture::Redo() {
  if (FRedo.empty()) return false;
  FHistory.push_back(FRedo.back());
  FRedo.pop_back();
  FAt = FHistory.back().Step + 1;
  return true;
}

std::vector<TBinding> TCapture::Bindings() const {
  std::vector<TBinding> out;
  for (const TEntry& e : FHistory)
    if (!e.Skipped) out.push_back(e.Answer);
  return out;
}

// Works before the last step too: steps not reached add no binding.
TMapping TCapture::Result(const std::string& guid, const std::string& name) const {
  TMapping m;
  m.Guid = guid;
  m.Name = name;
  m.Bindings = Bindings();
  m.Platform = "Linux";
  return m;
}

}  // namespace sdl
