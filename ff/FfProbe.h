// A force-feedback device's report card: what it takes of each effect and
// waveform (accepted, or refused with the kernel's reason), how many
// effects it really holds against what the kernel says, and whether it has
// gain and autocentre. Effects are uploaded and erased, never played.
#pragma once

#include <string>
#include <vector>

#include "measure/Figures.h"
#include "platform/dinput/force_feedback.h"

namespace ff {

struct TFfReportCard {
  dinput::TFfCaps Caps;
  // A kind not tried: a custom waveform (it needs sample data), or one the
  // device does not declare (nothing is uploaded that it never said it takes).
  static constexpr int kNotTried = -1, kNotDeclared = -2;
  struct TKind {
    dinput::EFfKind Kind;
    int Refusal = 0;  // 0 accepted, the errno, kNotTried or kNotDeclared
  };
  std::vector<TKind> Kinds;
  int Held = 0;          // effects accepted at once, up to the probe's limit
  bool HeldAll = false;  // the limit was reached: it may hold more
};

// Tries every kind the device declares, then uploads effects until the
// device refuses one (at most `limit`), and erases each.
TFfReportCard Probe(dinput::IForceFeedback& ff, int limit = 256);
std::string ReportCardText(const TFfReportCard& card);
// The card's figures: the kinds accepted and refused of those tried, and the
// effects held at once (uploaded, never played).
figures::TSheet CardSheet(const TFfReportCard& card, const std::string& taken);

}  // namespace ff
