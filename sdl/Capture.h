// Guided capture of a gamepad mapping: the user is asked for each control
// of a standard pad in turn ("press A, the lower face button", "move the
// left stick left"), and the first raw control that moves answers it, in
// SDL's numbering (bN, aN, hN.M). Any control may be skipped; undo and redo
// walk the answers. What it takes apart:
//   - a hat direction (hN.M) for a button or the d-pad;
//   - an axis that rests in the middle: a stick's axis (leftx:a0, inverted
//     a0~ when moved the other way), or one half of it for a button (the
//     d-pad of a pad whose hat is two axes: dpleft:-a0);
//   - an axis that rests at one end: a trigger (lefttrigger:a2), or a half
//     (+a2) where it rests in the middle;
//   - a button for a trigger (lefttrigger:b6), or for one half of a stick.
// A control already given to another step is not taken again (a stick's
// second push, a button held over). An axis answers only with a move that
// began after it stayed still at its rest for a quarter of a second, as a
// hand rests before it moves: never one that was already moving (a pad
// that moves by itself, a stick being turned).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "sdl/Mapping.h"

namespace sdl {

struct TCaptureStep {
  std::string Target;  // "a", "leftx", "dpup" ...
  std::string Prompt;  // what the user is asked to do
};

// The standard pad's controls in the order a person goes through them.
const std::vector<TCaptureStep>& CaptureSteps();

// One look at the device in SDL's numbering: buttons pressed, each axis's
// value with its range, each hat's direction mask (1 up, 2 right, 4 down,
// 8 left).
struct TRawState {
  std::vector<bool> Buttons;
  struct TAxis {
    int Value = 0, Min = 0, Max = 0;
  };
  std::vector<TAxis> Axes;
  std::vector<int> Hats;
  // When the device reported it (its frame's stamp); 0 for a look without
  // a clock, whose axes are taken as they move.
  std::int64_t TimeUs = 0;
};

class TCapture {
 public:
  explicit TCapture(std::vector<TCaptureStep> steps = CaptureSteps()) : FSteps(std::move(steps)) {}

  // The state at rest, before the first step: an axis's rest tells a
  // stick from a trigger.
  void Rest(const TRawState& state);
  // A new look; true when it answered the current step (the next one is
  // current then). The control that answered must come back to rest before
  // it answers again; any other may answer the next step at once.
  bool Look(const TRawState& state);
  void Skip();
  bool Undo();
  bool Redo();

  bool Done() const { return FAt >= FSteps.size(); }
  const TCaptureStep* Current() const { return Done() ? nullptr : &FSteps[FAt]; }
  std::size_t At() const { return FAt; }
  std::size_t Count() const { return FSteps.size(); }
  // The answers so far, in the steps' order (skipped ones left out).
  std::vector<TBinding> Bindings() const;
  // The mapping line for the pad: SDL's GUID of the device and its name.
  TMapping Result(const std::string& guid, const std::string& name) const;

 private:
  // What moved from rest, far enough to be meant.
  bool Moved(const TRawState& state, TBinding& out) const;
  bool Taken(const TBinding& b) const;

  bool Active(const TRawState& state, const TBinding& source) const;
  // Notes where each axis stays still and whether its move began after a
  // rest.
  void Watch(const TRawState& state);
  struct TEntry {
    std::size_t Step = 0;
    bool Skipped = false;
    TBinding Answer;
  };
  void Record(TEntry entry);

  std::vector<TCaptureStep> FSteps;
  std::size_t FAt = 0;
  std::vector<TEntry> FHistory, FRedo;
  TRawState FRest;
  bool FHolding = false;  // the last answer's control is not back at rest yet
  TBinding FHeld;
  struct TStill {
    int Value = 0;             // where it has stayed, give or take a little
    std::int64_t SinceUs = 0;  // since when
  };
  std::vector<TStill> FStill;  // by axis
  std::vector<char> FRested;   // by axis: its move began after a rest
};

}  // namespace sdl
