// The pad as a game sees it through a mapping: SDL's gamepad state worked
// out from the raw one, as SDL applies a binding (a button from a button, a
// hat direction or half an axis; an axis from an axis, its half, inverted,
// or from buttons and hat directions), and the raw state itself read from a
// frame of the device in SDL's numbering.
#pragma once

#include <map>
#include <string>

#include "platform/dinput/frame_ring.h"
#include "platform/dinput/native.h"
#include "sdl/Capture.h"
#include "sdl/Mapping.h"
#include "sdl/SdlLayout.h"

namespace sdl {

struct TPadState {
  std::map<std::string, bool> Buttons;  // "a", "dpup" ... pressed
  std::map<std::string, double> Axes;   // sticks -1..1 (left, up negative); triggers 0..1
};

TPadState ApplyMapping(const TMapping& mapping, const TRawState& raw);
// A frame of the device (its values in TNativeInfo::Axes' order, its
// buttons in TNativeInfo::Buttons' order) in SDL's numbering.
TRawState RawStateOf(const dinput::TNativeInfo& info, const dinput::TFrame& frame,
                     const TSdlLayout& layout);
// The device's newest frame in SDL's numbering; while it has sent none,
// the values it had when `info` was taken.
TRawState NewestRawState(const dinput::TFrameRing& ring, const dinput::TNativeInfo& info,
                         const TSdlLayout& layout);

// A guided capture fed from a device: at rest from its newest frame, then
// every frame it sends, in order, so a control let go and pressed again
// between two looks is seen let go (the capture waits for that before the
// same control answers again).
class TCaptureFeed {
 public:
  // Feeds every frame since the last call; `answered` hears each binding
  // taken. True once the rest was taken (the first call takes only that).
  template <class F>
  void Feed(TCapture& capture, const dinput::TFrameRing& ring, const dinput::TNativeInfo& info,
            const TSdlLayout& layout, F&& answered) {
    if (!FRested) {
      capture.Rest(NewestRawState(ring, info, layout));
      FCursor.StartAt(ring);
      FRested = true;
      return;
    }
    FCursor.Take(ring, [&](const dinput::TFrame& frame, std::uint64_t) {
      if (!capture.Done() && capture.Look(RawStateOf(info, frame, layout)))
        answered(capture.Bindings().back());
    });
  }

 private:
  dinput::TFrameCursor FCursor;
  bool FRested = false;
};

}  // namespace sdl
