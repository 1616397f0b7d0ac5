// The closed loop: while an effect plays, the axis it pushes (X, a wheel's
// rim or a stick's left-right) is read, and each effect gets a verdict:
// moved as expected, accepted but nothing happened, or refused. A constant
// force must move the axis left at 90 degrees and right at 270; a ramp and
// a waveform must move it; a spring must bring it back to the centre; a
// damper, friction and inertia must slow a push. Forces are held to the
// cap; a stop request ends it at once with everything stopped.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ff/FfProbe.h"
#include "platform/dinput/force_feedback.h"

namespace ff {

struct TFfLoopVerdict {
  dinput::EFfKind Kind = dinput::EFfKind::Rumble;
  enum EResult { Moved, Nothing, OtherWay, Refused, NotMeasured } Result = NotMeasured;
  std::string Facts;  // what was measured, or why not
};

struct TFfLoopIo {
  // Reads X now as 0..65535 (left to right); false when it cannot.
  std::function<bool(int& x)> ReadX;
  // Waits about `ms` (reading as it needs to); false once a stop is asked.
  std::function<bool(int ms)> Wait;
  // Told each verdict as it is reached (may be empty).
  std::function<void(const TFfLoopVerdict&)> Verdict;
  // A steady clock in ms for the times it says; empty, the waits are counted.
  std::function<long long()> ClockMs;
};

// Tries each kind the report card says the device took. A read of the axis
// that fails (the device went) cuts the run: the kind under way has no
// verdict, and `cut` says so.
std::vector<TFfLoopVerdict> RunLoop(dinput::IForceFeedback& ff, const TFfLoopIo& io, int capPercent,
                                    const TFfReportCard& card, bool* cut = nullptr);
std::string LoopText(const std::vector<TFfLoopVerdict>& verdicts);
const char* LoopResultName(TFfLoopVerdict::EResult result);

}  // namespace ff
