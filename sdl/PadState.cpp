/*
 * Turns raw device values into the buttons and axes a game sees through a mapping. RawStateOf puts
 * a device frame into SDL's numbering, NewestRawState does so for the latest frame, and
 * ApplyMapping runs the bindings over such a raw state. The layout must belong to the same device
 * as the info, since the codes of one are looked up in the other.
 */
#include "sdl/PadState.h"

#include <algorithm>

namespace sdl {

namespace {

// -1..1 over the axis's range.
double Normal(const TRawState::TAxis& a) {
  // Over 0..255, a value of 0 gives -1 and 255 gives 1. A range without width gives 0 instead of a
  // division by zero.
  return a.Max > a.Min ? 2.0 * (a.Value - a.Min) / (a.Max - a.Min) - 1 : 0;
}

// The source's value: 0 or 1 for a button or hat direction; an axis -1..1,
// or 0..1 for one half (how far into it).
double SourceValue(const TBinding& b, const TRawState& raw, bool& analog) {
  analog = false;
  const auto at = static_cast<std::size_t>(b.Index);
  if (b.Kind == 'b') return at < raw.Buttons.size() && raw.Buttons[at] ? 1 : 0;
  if (b.Kind == 'h') return at < raw.Hats.size() && (raw.Hats[at] & b.HatMask) ? 1 : 0;
  // analog is still false here, so a trigger bound to an axis the pad lacks stays at 0; taken as
  // an analog 0 it would come out as (0 + 1) / 2 = 0.5.
  if (at >= raw.Axes.size()) return 0;
  analog = true;
  double v = Normal(raw.Axes[at]);
  if (b.Inverted) v = -v;
  if (b.SourceHalf == '+') return std::max(0.0, v);
  if (b.SourceHalf == '-') return std::max(0.0, -v);
  return v;
}

bool Trigger(const std::string& target) {
  return target == "lefttrigger" || target == "righttrigger";
}

}  // namespace

TPadState ApplyMapping(const TMapping& m, const TRawState& raw) {
  TPadState pad;
  for (const std::string& b : MappingButtons()) pad.Buttons[b] = false;
  for (const std::string& a : MappingAxes()) pad.Axes[a] = 0;
  for (const TBinding& b : m.Bindings) {
    bool analog = false;
    const double v = SourceValue(b, raw, analog);
    if (!IsMappingAxis(b.Target)) {
      // Half an axis presses past its middle; a whole one past the centre.
      const bool pressed = analog ? (b.SourceHalf ? v > 0.5 : v > 0) : v > 0;
      pad.Buttons[b.Target] = pad.Buttons[b.Target] || pressed;
      continue;
    }
    double out = 0;
    if (!analog) {
      out = v * (b.TargetHalf == '-' ? -1 : 1);
    } else if (Trigger(b.Target)) {
      out = b.SourceHalf ? v : (v + 1) / 2;  // a whole axis's range is the trigger's travel
    } else if (b.TargetHalf) {
      const double into = b.SourceHalf ? v : (v + 1) / 2;
      out = b.TargetHalf == '-' ? -into : into;
    } else {
      // Half an axis is spread over the whole target: 0 gives -1, 0.5 gives 0 and 1 gives 1.
      out = b.SourceHalf ? 2 * v - 1 : v;
    }
    // A zero is not written, so a binding at rest can't wipe what an earlier one set: with two
    // buttons on the halves of leftx, holding the left one keeps its -1. When several are not
    // zero, the last one wins.
    if (out != 0) pad.Axes[b.Target] = std::clamp(out, Trigger(b.Target) ? 0.0 : -1.0, 1.0);
  }
  return pad;
}

TRawState RawStateOf(const dinput::TNativeInfo& info, const dinput::TFrame& frame,
                     const TSdlLayout& layout) {
  TRawState raw;
  int buttons = 0, axes = 0, hats = 0;
  // The highest number plus one is the size, so the lookups below stay in range even if the
  // numbering has gaps.
  for (const auto& [code, n] : layout.Buttons) buttons = std::max(buttons, n + 1);
  for (const auto& [code, n] : layout.Axes) axes = std::max(axes, n + 1);
  for (const auto& [code, n] : layout.Hats) hats = std::max(hats, n + 1);
  raw.Buttons.assign(static_cast<std::size_t>(buttons), false);
  raw.Axes.assign(static_cast<std::size_t>(axes), {});
  raw.Hats.assign(static_cast<std::size_t>(hats), 0);
  raw.TimeUs = frame.TimeUs;
  for (std::size_t b = 0;
       b < info.Buttons.size() && b < static_cast<std::size_t>(dinput::kMaxFrameButtons); ++b)
    if (const auto it = layout.Buttons.find(info.Buttons[b]); it != layout.Buttons.end())
      raw.Buttons[static_cast<std::size_t>(it->second)] = frame.Pressed(static_cast<int>(b));
  for (std::size_t i = 0;
       i < info.Axes.size() && i < static_cast<std::size_t>(dinput::kMaxNativeAxes); ++i) {
    const auto& a = info.Axes[i];
    const int value = frame.Values[i];
    if (const auto it = layout.Axes.find(a.Code); it != layout.Axes.end())
      raw.Axes[static_cast<std::size_t>(it->second)] = {value, a.Min, a.Max};
    if (const auto it = layout.Hats.find(a.Code); it != layout.Hats.end()) {
      int& mask = raw.Hats[static_cast<std::size_t>(it->second)];
      // A hat's X and Y axes share one mask, X at the even offsets from ABS_HAT0X. Both at -1 give
      // 8 | 1 = 9, which is up and left.
      const bool x = (a.Code - ABS_HAT0X) % 2 == 0;
      if (value < 0) mask |= x ? 8 : 1;
      if (value > 0) mask |= x ? 2 : 4;
    }
  }
  return raw;
}

TRawState NewestRawState(const dinput::TFrameRing& ring, const dinput::TNativeInfo& info,
                         const TSdlLayout& layout) {
  dinput::TFrame frame;
  // Without a frame the axes take the values in info, because 0 is not rest for them all: on a
  // 0..255 stick it would read as pushed fully to one side.
  if (!ring.CopyNewest(frame))
    for (std::size_t i = 0;
         i < info.Axes.size() && i < static_cast<std::size_t>(dinput::kMaxNativeAxes); ++i)
      frame.Values[i] = info.Axes[i].Value;
  return RawStateOf(info, frame, layout);
}

}  // namespace sdl
