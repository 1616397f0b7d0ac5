// "Which one was that?": the control of a controller that moved or was
// pressed last, found in its frames. An axis counts as moved when it left
// the value it last moved to by 2% of its range (so a noisy pot at rest is
// not "moving"), a button when it is pressed, a hat when it is pushed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dinput/native.h"

struct TControlId {
  enum class EKind { None, Axis, Button, Hat };
  EKind Kind = EKind::None;
  int Index = -1;  // the native axis, the button (from 0) or the hat
  bool operator==(const TControlId&) const = default;
};

class TActivity {
 public:
  // A controller with these axes, its controls as they are now: nothing
  // moved yet. (A controller reports only what changes: the first report
  // seen is already a move.)
  void Reset(const dinput::TNativeInfo& info, const dinput::TFrame& now);
  // One frame, in order; true when a control moved or was pressed in it.
  bool Take(const dinput::TFrame& frame);
  const TControlId& Last() const { return FLast; }
  // The kernel's time of that frame; -1 before any.
  std::int64_t LastUs() const { return FLastUs; }

 private:
  std::vector<std::int32_t> FAnchor;  // where each axis last moved to
  std::vector<std::int64_t> FStep;    // the move that counts, per axis
  dinput::TFrame FPrev;
  TControlId FLast;
  std::int64_t FLastUs = -1;
};

// The line that names it: "Throttle (2): ABS_Z / Slider1, 37%",
// "Stick (0): button 17 (BTN_BASE6)", "Stick (0): hat 1, NE".
std::string ActivityText(const std::string& name, int device, const dinput::TNativeInfo& info,
                         const TControlId& control, const dinput::TFrame& now);
