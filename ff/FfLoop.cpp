#include "ff/FfLoop.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace ff {

using dinput::EFfKind;
using dinput::TFfEffect;

namespace {

constexpr int kFullScale = 65535;
constexpr int kMoved = kFullScale / 50;  // 2% of the axis: moved, not noise
constexpr int kCentre = kFullScale / 2;

class TLoop {
 public:
  TLoop(dinput::IForceFeedback& ff, const TFfLoopIo& io, int cap) : FF(ff), Io(io), Cap(cap) {}

  TFfLoopVerdict Try(EFfKind kind) {
    TFfLoopVerdict v;
    v.Kind = kind;
    if (kind == EFfKind::Rumble) {
      v.Facts = "no force on an axis";
      return v;
    }
    // X must stand still with nothing playing, or what it does under an
    // effect says nothing about the effect (a hand on the wheel, a stick
    // that drifts).
    Settle();
    const TSeen rest = Watch(300);
    if (rest.Read && rest.High - rest.Low > kMoved) {
      char facts[160];
      std::snprintf(facts, sizeof(facts),
                    "X moved over %d on its own with nothing playing (a hand on it?)",
                    rest.High - rest.Low);
      int id = -1;
      if (const int error = FF.FfUpload(Effect(kind, 90, 100), id).Error) return Refused(v, error);
      FF.FfErase(id);
      v.Facts = facts;
      return v;
    }
    if (dinput::FfIsCondition(kind)) return Condition(v);
    return Force(v);
  }

  bool Stopped() const { return FStopped; }

 private:
  // Watches X for `ms` while what plays plays; its last, lowest and
  // highest values.
  struct TSeen {
    int Last = 0, Low = kFullScale, High = 0;
    bool Read = false;
  };
  TSeen Watch(int ms) {
    TSeen seen;
    for (int waited = 0; waited <= ms && !FStopped; waited += 5) {
      int x = 0;
      if (Io.ReadX(x)) {
        seen.Read = true;
        seen.Last = x;
        seen.Low = std::min(seen.Low, x);
        seen.High = std::max(seen.High, x);
      } else {
        Cut();
      }
      if (!Io.Wait(5)) FStopped = true;
      FWaitedMs += 5;
    }
    return seen;
  }
  int Now() {
    int x = kCentre;
    if (!Io.ReadX(x)) Cut();
    return x;
  }
  // The axis could not be read (the device went): what was under way is
  // not measured, and nothing more is tried.
  void Cut() { FCut = FStopped = true; }

 public:
  bool WasCut() const { return FCut; }

 private:
  // Until X stops moving (at most a second and a half): a push's coast is over.
  void Settle() {
    int before = Now();
    for (int waited = 0; waited < 1500 && !FStopped; waited += 50) {
      const TSeen seen = Watch(50);
      if (std::abs(seen.Last - before) < kMoved / 8) return;
      before = seen.Last;
    }
  }
  TFfEffect Effect(EFfKind kind, int direction, int lengthMs) const {
    TFfEffect e;
    e.Kind = kind;
    e.Strength = Cap;
    e.EndStrength = Cap;
    e.CapPercent = Cap;
    e.DirectionDeg = direction;
    e.LengthMs = lengthMs;
    e.PeriodMs = 1000;  // slow enough for a rim to follow well past noise
    for (auto& axis : e.Axes) {
      axis.LeftCoefficient = axis.RightCoefficient = 100;
      axis.LeftSaturation = axis.RightSaturation = Cap;
    }
    return e;
  }
  // Plays the effects together for `ms`, watching X; then stops them.
  int Play(const std::vector<TFfEffect>& effects, int ms, TSeen& seen) {
    for (const TFfEffect& e : effects)
      if (const int error = FF.FfPlay(e).Error) {
        FF.FfStopAll();
        return error;
      }
    seen = Watch(ms);
    FF.FfStopAll();
    return 0;
  }
  // A push left (90 degrees) or right (270) at the cap: how far X went.
  bool Push(int direction, int ms, int& moved) {
    if (!FPushes) return false;
    const int from = Now();
    TSeen seen;
    if (Play({Effect(EFfKind::Constant, direction, ms)}, ms, seen) != 0 || !seen.Read) return false;
    moved = seen.Last - from;
    return true;
  }

  TFfLoopVerdict& Refused(TFfLoopVerdict& v, int error) {
    v.Result = TFfLoopVerdict::Refused;
    v.Facts = std::strerror(error);
    return v;
  }

  TFfLoopVerdict& Force(TFfLoopVerdict& v) {
    char facts[200];
    if (v.Kind == EFfKind::Constant) {
      Settle();
      const int start = Now();
      TSeen left, right;
      if (const int error = Play({Effect(v.Kind, 90, 400)}, 400, left)) return Refused(v, error);
      const int mid = Now();
      Play({Effect(v.Kind, 270, 400)}, 400, right);
      const int l = mid - start, r = right.Last - mid;
      std::snprintf(facts, sizeof(facts), "left (90 deg) moved X by %+d, right (270 deg) by %+d", l,
                    r);
      v.Facts = facts;
      v.Result = l < -kMoved && r > kMoved   ? TFfLoopVerdict::Moved
                 : l > kMoved && r < -kMoved ? TFfLoopVerdict::OtherWay
                                             : TFfLoopVerdict::Nothing;
      FPushes = v.Result != TFfLoopVerdict::Nothing;
      return v;
    }
    // A ramp pushes one way; a waveform swings.
    Settle();
    const int start = Now();
    TSeen seen;
    if (const int error = Play({Effect(v.Kind, 90, 1200)}, 1200, seen)) return Refused(v, error);
    const int swing = seen.High - seen.Low;
    std::snprintf(facts, sizeof(facts), "X moved over %d (from %d: %d..%d)", swing, start, seen.Low,
                  seen.High);
    v.Facts = facts;
    v.Result = seen.Read && swing > kMoved ? TFfLoopVerdict::Moved : TFfLoopVerdict::Nothing;
    Settle();
    // Back towards the middle for what comes next.
    int moved = 0;
    if (Now() < kCentre - kMoved)
      Push(270, 200, moved);
    else if (Now() > kCentre + kMoved)
      Push(90, 200, moved);
    return v;
  }

  TFfLoopVerdict& Condition(TFfLoopVerdict& v) {
    char facts[200];
    if (!FPushes) {
      v.Facts = "not measured: no constant force moved the axis, so nothing pushes against it";
      // Still refused, or not, by the device.
      int id = -1;
      if (const int error = FF.FfUpload(Effect(v.Kind, 90, 100), id).Error)
        return Refused(v, error);
      FF.FfErase(id);
      return v;
    }
    if (v.Kind == EFfKind::Spring) {
      // Off the centre, then the spring alone: back within 5% of it?
      int moved = 0;
      // Away from the centre (270 raises X, 90 lowers it), until well off it.
      for (int tries = 0; tries < 3 && std::abs(Now() - kCentre) < kFullScale / 10 && !FStopped;
           ++tries) {
        Settle();
        Push(Now() > kCentre ? 270 : 90, 500, moved);
      }
      Settle();
      const int off = Now();
      if (const int error = FF.FfPlay(Effect(v.Kind, 90, 3000)).Error) return Refused(v, error);
      long long took = -1;
      const long long start = ClockMs();
      for (int waited = 0; waited <= 2000 && !FStopped; waited += 10) {
        Watch(10);
        if (std::abs(Now() - kCentre) < kFullScale / 20) {
          took = ClockMs() - start;
          break;
        }
      }
      FF.FfStopAll();
      if (took >= 0 && std::abs(off - kCentre) > kFullScale / 20) {
        std::snprintf(facts, sizeof(facts), "back to the centre from %d in %lld ms", off, took);
        v.Result = TFfLoopVerdict::Moved;
      } else {
        std::snprintf(facts, sizeof(facts), "left at %d, 2 s later at %d: no pull to the centre",
                      off, Now());
        v.Result = TFfLoopVerdict::Nothing;
      }
      v.Facts = facts;
      return v;
    }
    // A damper, friction or inertia slows a push: a free push one way,
    // then the same push the other way with the effect playing.
    Settle();
    const int right = Now() < kCentre ? 270 : 90;
    int free = 0, held = 0;
    Push(right, 250, free);
    Settle();
    const int from = Now();
    TSeen seen;
    // The condition outlasts the push, however late the push starts; both
    // stop together.
    if (const int error = Play(
            {Effect(v.Kind, 90, 2250), Effect(EFfKind::Constant, right == 270 ? 90 : 270, 250)},
            250, seen))
      return Refused(v, error);
    held = seen.Last - from;
    const int percent = free ? std::abs(held) * 100 / std::abs(free) : 100;
    std::snprintf(facts, sizeof(facts), "a push moved X by %d alone, by %d against it (%d%%)",
                  std::abs(free), std::abs(held), percent);
    v.Facts = facts;
    v.Result =
        std::abs(free) > kMoved && percent < 70 ? TFfLoopVerdict::Moved : TFfLoopVerdict::Nothing;
    Settle();
    return v;
  }

  dinput::IForceFeedback& FF;
  const TFfLoopIo& Io;
  const int Cap;
  bool FStopped = false, FCut = false;
  bool FPushes = false;  // a constant force moves the axis
  long long FWaitedMs = 0;
  long long ClockMs() const { return Io.ClockMs ? Io.ClockMs() : FWaitedMs; }
};

}  // namespace

const char* LoopResultName(TFfLoopVerdict::EResult result) {
  switch (result) {
    case TFfLoopVerdict::Moved: return "moved as expected";
    case TFfLoopVerdict::Nothing: return "accepted but nothing happened";
    case TFfLoopVerdict::OtherWay: return "moved, the other way round";
    case TFfLoopVerdict::Refused: return "refused";
    case TFfLoopVerdict::NotMeasured: return "not measured";
  }
  return "?";
}

std::vector<TFfLoopVerdict> RunLoop(dinput::IForceFeedback& ff, const TFfLoopIo& io, int capPercent,
                                    const TFfReportCard& card, bool* cut) {
  TLoop loop(ff, io, std::clamp(capPercent, 1, 100));
  std::vector<TFfLoopVerdict> verdicts;
  // The constant force first: the others need a push to measure.
  std::vector<TFfReportCard::TKind> kinds = card.Kinds;
  std::stable_partition(kinds.begin(), kinds.end(),
                        [](const TFfReportCard::TKind& k) { return k.Kind == EFfKind::Constant; });
  for (const auto& k : kinds) {
    TFfLoopVerdict v;
    v.Kind = k.Kind;
    if (k.Refusal == TFfReportCard::kNotTried) {
      v.Facts = "not tried";
    } else if (k.Refusal == TFfReportCard::kNotDeclared) {
      v.Facts = "not declared";
    } else if (k.Refusal != 0) {
      v.Result = TFfLoopVerdict::Refused;
      v.Facts = std::strerror(k.Refusal);
    } else {
      v = loop.Try(k.Kind);
      if (loop.WasCut()) {
        // No verdict for what the unplug cut.
        v.Result = TFfLoopVerdict::NotMeasured;
        v.Facts = "not measured: the controller went (unplugged) while it played";
      }
    }
    verdicts.push_back(v);
    if (io.Verdict) io.Verdict(v);
    if (loop.Stopped()) break;
  }
  ff.FfStopAll();
  if (cut) *cut = loop.WasCut();
  return verdicts;
}

std::string LoopText(const std::vector<TFfLoopVerdict>& verdicts) {
  std::string text;
  char line[320];
  for (const auto& v : verdicts) {
    std::snprintf(line, sizeof(line), "%-10s  %s%s%s\n", dinput::FfKindName(v.Kind),
                  LoopResultName(v.Result), v.Facts.empty() ? "" : ": ", v.Facts.c_str());
    text += line;
  }
  return text;
}

}  // namespace ff
