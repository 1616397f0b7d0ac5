// What goes into a report, gathered: the device's own facts and what this
// session measured of it (at once, on the caller's thread), then what the
// system says of it and a few seconds of it (the diagnosis, libSDL2 in a
// child, the doors, the HID descriptor, udev, a recording, the motion
// sensors read meanwhile), which takes seconds: a window runs it off its
// thread. Nothing of the user's other devices goes in.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "ff/FfProbe.h"
#include "parts/Motion.h"
#include "report/Report.h"

namespace report {

// The motion sensors opened for the report's seconds, where the pad has them.
struct TMotionOpen {
  std::unique_ptr<dinput::IPartStream> Stream;
  parts::TMotionScale Scale;
  parts::TMotionSample Now;
};

// The device's identity, its parts, and its axes, buttons and hats as
// `model` measured them (over what `window` names: "the report's", "since
// Reset in the details", to which its seconds are added); the benches
// taken this session.
TReportInput DeviceFacts(dinput::IDirectInputDevice8A* device, const TCoverageModel& model,
                         const std::string& window, std::vector<TBench> benches);
// What the device's force feedback and wheel settings declare, a line each:
// read, nothing played.
std::vector<std::string> ForceFeedbackLines(dinput::IDirectInputDevice8A* device);
// The force-feedback report card taken at `taken`, as a bench of the report.
TBench CardBench(const ff::TFfReportCard& card, const std::string& taken);
// The motion sensors' figures of the report's seconds: a gyro's bias and
// noise only where the pad was at rest; `drops`, the kernel's overflows.
TBench MotionBench(const parts::TMotionEstimate& e, int drops);
// Opens the pad's motion sensors for the report; an empty stream where it
// has none or they may not be read.
TMotionOpen OpenMotionFor(dinput::IDirectInputDevice8A* device);
// What the system says of the device's node (none: the parts a kernel
// node has are said to be missing), and `seconds` of it recorded in
// evemu's form; the motion sensors, where open, are read meanwhile and
// their figures become a bench. `stop` ends it early.
void SystemFacts(TReportInput& in, double seconds, TMotionOpen motion,
                 const std::function<bool()>& stop);

// The system's facts gathered into `from` (by SystemFacts) moved into a
// report whose device facts were gathered afresh.
void TakeSystemFacts(TReportInput& into, TReportInput&& from);

// The HTML and its JSON sheet written: `html`, and beside it the same name
// ending in .json in place of .html (or with .json added); "" or why not.
std::string WriteReport(const TReportInput& in, const figures::TSheet* earlier,
                        const std::string& html, std::string& json);

}  // namespace report
