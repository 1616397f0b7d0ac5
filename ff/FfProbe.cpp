/*
 * Finds out what a force-feedback device accepts by uploading effects of zero strength and erasing
 * them, then puts the result into words and figures. Probe fills a TFfReportCard, which
 * ReportCardText and CardSheet only read. Both rely on one coding of Refusal: 0 for accepted, a
 * positive errno for refused, a negative value for a kind that was not uploaded.
 */
#include "ff/FfProbe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ff {

using dinput::EFfKind;

TFfReportCard Probe(dinput::IForceFeedback& ff, int limit) {
  TFfReportCard card;
  card.Caps = ff.FfCaps();
  const EFfKind* held = nullptr;
  const std::vector<EFfKind> declared = dinput::FfDeclaredKinds(card.Caps);
  // Bound by reference because held keeps the address of an element beyond the loop; the address
  // of a copy would be dead by then.
  for (const EFfKind& kind : dinput::kFfKinds) {
    TFfReportCard::TKind k{kind, TFfReportCard::kNotTried};
    if (kind != EFfKind::Custom &&
        std::find(declared.begin(), declared.end(), kind) == declared.end()) {
      k.Refusal = TFfReportCard::kNotDeclared;
    } else if (kind != EFfKind::Custom) {
      dinput::TFfEffect effect;
      effect.Kind = kind;
      effect.Strength = 0;  // nothing would move, were it played
      int id = -1;
      k.Refusal = ff.FfUpload(effect, id).Error;
      if (k.Refusal == 0) {
        ff.FfErase(id);
        if (!held) held = &kind;
      }
    }
    card.Kinds.push_back(k);
  }
  // How many it really holds: the first kind it takes, uploaded until it
  // says no.
  if (held) {
    dinput::TFfEffect effect;
    effect.Kind = *held;
    effect.Strength = 0;
    std::vector<int> ids;
    // The size is tested before the upload, so nothing beyond the limit is sent. With a limit of
    // 256, a device that refuses the 17th effect gives Held 16 and HeldAll false; one that takes
    // 256 gives HeldAll true.
    for (int id = -1; static_cast<int>(ids.size()) < limit && ff.FfUpload(effect, id).Done();)
      ids.push_back(id);
    card.Held = static_cast<int>(ids.size());
    card.HeldAll = card.Held == limit;
    for (const int id : ids) ff.FfErase(id);
  }
  return card;
}

std::string ReportCardText(const TFfReportCard& card) {
  std::string text = "declared:";
  for (const auto& name : card.Caps.Effects) text += " " + name;
  text += "\n";
  char line[200];
  for (const auto& k : card.Kinds) {
    // Stays null for a real errno, the one case where strerror supplies the words.
    const char* verdict = k.Refusal == TFfReportCard::kNotTried
                              ? "not tried: a custom waveform needs sample data"
                          : k.Refusal == TFfReportCard::kNotDeclared ? "not declared"
                          : k.Refusal == 0                           ? "accepted"
                                                                     : nullptr;
    std::snprintf(line, sizeof(line), "%-10s  %s%s\n", dinput::FfKindName(k.Kind),
                  verdict ? "" : "refused: ", verdict ? verdict : std::strerror(k.Refusal));
    text += line;
  }
  std::snprintf(line, sizeof(line), "holds: %d effects, says the kernel; %d%s accepted at once\n",
                card.Caps.Simultaneous, card.Held, card.HeldAll ? " or more" : "");
  text += line;
  std::snprintf(line, sizeof(line), "gain: %s\nautocentre: %s\n", card.Caps.Gain ? "yes" : "no",
                card.Caps.Autocentre ? "yes" : "no");
  return text + line;
}

figures::TSheet CardSheet(const TFfReportCard& card, const std::string& taken) {
  figures::TSheet s;
  s.Kind = "ff";
  s.Taken = taken;
  int accepted = 0, refused = 0, tried = 0;
  for (const auto& k : card.Kinds) {
    // Refusals of 0, 0, 22, -1 and -2 give 2 accepted, 1 refused and 3 tried: the negative codes
    // count nowhere.
    accepted += k.Refusal == 0;
    refused += k.Refusal > 0;
    tried += k.Refusal >= 0;
  }
  using figures::EBetter;
  using figures::TReading;
  const std::string kinds = "the " + std::to_string(tried) + " kinds uploaded";
  // With nothing tried, a count of 0 would read as a measured result, so the reading carries a
  // reason instead.
  const auto count = [&](int n) {
    return tried ? TReading::Count(n, {kinds, tried})
                 : TReading::Not("the device declares no kind of effect to upload");
  };
  s.Figures.emplace_back("ff.accepted", "kinds accepted", count(accepted), "", EBetter::Higher, 0);
  s.Figures.emplace_back("ff.refused", "kinds refused", count(refused), "", EBetter::Lower, 0);
  s.Figures.emplace_back(
      "ff.held", "effects held at once",
      tried
          ? TReading::Count(card.Held, {"effects uploaded until the device refused one", card.Held})
          : TReading::Not("the device declares no kind of effect to upload"),
      "", EBetter::Higher, 0);
  return s;
}

}  // namespace ff
