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

}  // namespace ff
