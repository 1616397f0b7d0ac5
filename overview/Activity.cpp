/*
 * Finds the control that moved last by comparing each frame with remembered state, and words it as
 * a line of text. Reset sets the anchors, steps and previous frame that Take compares with, so it
 * has to come before the first Take. ActivityText works only from its arguments.
 */
#include "overview/Activity.h"

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <bit>
#include <cmath>

#include "measure/Coverage.h"
#include "measure/Format.h"
#include "platform/dinput/code_names.h"

void TActivity::Reset(const dinput::TNativeInfo& info, const dinput::TFrame& now) {
  FAnchor.assign(info.Axes.size(), 0);
  FStep.clear();
  for (std::size_t i = 0; i < info.Axes.size(); ++i) {
    FStep.push_back(MoveStep(info.Axes[i].Min, info.Axes[i].Max));
    if (i < dinput::kMaxNativeAxes) FAnchor[i] = now.Values[i];
  }
  FPrev = now;
  FLast = {};
  FLastUs = -1;
}

// When several controls change in one frame, the last assignment wins: a button over a hat, a hat
// over an axis, and the higher index within a kind.
bool TActivity::Take(const dinput::TFrame& f) {
  const std::size_t axes = std::min<std::size_t>(FAnchor.size(), dinput::kMaxNativeAxes);
  TControlId found;
  for (std::size_t i = 0; i < axes; ++i) {
    // The distance is from the anchor, not the previous frame, so a slow move adds up: with anchor
    // 100 and step 5, 104 is passed over and 105 becomes the new anchor.
    if (std::llabs(static_cast<long long>(f.Values[i]) - FAnchor[i]) < FStep[i]) continue;
    FAnchor[i] = f.Values[i];
    found = {TControlId::EKind::Axis, static_cast<int>(i)};
  }
  for (std::size_t h = 0; h < f.Pov.size(); ++h)
    if (f.Pov[h] != FPrev.Pov[h] && f.Pov[h] != 0xFFFFFFFFu)
      found = {TControlId::EKind::Hat, static_cast<int>(h)};
  // Only bits that went from 0 to 1 count, so a release is no activity. If bits 0 and 3 of word 1
  // go down, the index is 64 + 63 - 60 = 67.
  for (std::size_t w = 0; w < f.Buttons.size(); ++w)
    if (const std::uint64_t down = f.Buttons[w] & ~FPrev.Buttons[w])
      found = {TControlId::EKind::Button, static_cast<int>(w * 64) + 63 - std::countl_zero(down)};
  FPrev = f;
  if (found.Kind == TControlId::EKind::None) return false;
  FLast = found;
  FLastUs = f.TimeUs;
  return true;
}

std::string ActivityText(const std::string& name, int device, const dinput::TNativeInfo& info,
                         const TControlId& control, const dinput::TFrame& now) {
  std::string text = Printable(name) + " (" + std::to_string(device) + "): ";
  switch (control.Kind) {
    case TControlId::EKind::Axis: {
      if (control.Index < 0 || static_cast<std::size_t>(control.Index) >= info.Axes.size())
        return "";
      const auto& a = info.Axes[static_cast<std::size_t>(control.Index)];
      text += a.Name;
      if (a.Slot != dinput::kNoSlot) text += " / " + SlotName(a.Slot);
      const double span = static_cast<double>(a.Max) - a.Min;
      // A value of 50 in a range of -100 to 100 gives 150 / 200 = 75%; an empty range gives 0%.
      const double at =
          span > 0 ? (now.Values[static_cast<std::size_t>(control.Index)] - a.Min) / span : 0;
      return text + ", " + std::to_string(std::lround(100 * at)) + "%";
    }
    case TControlId::EKind::Button: {
      text += "button " + std::to_string(control.Index + 1);
      if (static_cast<std::size_t>(control.Index) < info.Buttons.size()) {
        text += " (" +
                dinput::CodeName(EV_KEY, info.Buttons[static_cast<std::size_t>(control.Index)]) +
                ")";
      }
      return text;
    }
    case TControlId::EKind::Hat:
      return text + "hat " + std::to_string(control.Index + 1) + ", " +
             PovName(now.Pov[static_cast<std::size_t>(control.Index)]);
    default: return "";
  }
}
