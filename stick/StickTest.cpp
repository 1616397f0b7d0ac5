#include "stick/StickTest.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace stick {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kTrail = 4096;
// Out: beyond half the range; back: within a third of it.
constexpr double kOut = 0.5, kBack = 0.35;
// A stick let go settles for this long, then its rest is taken over at
// least the next tenth of a second.
constexpr std::int64_t kSettleUs = 200000, kRestTakenUs = 100000;
// A stick that moves this far (a share of the half range) from where it
// came to rest is moving again: the rest taken ends there.
constexpr double kMovesAgain = 0.015;
// A push slower than a flick: half a second from the centre to the edge.
constexpr std::int64_t kSlowPushUs = 500000;
// A push in a direction ends this near it (degrees).
constexpr double kPushOffAxisDeg = 20;

double Degrees(double x, double y) {
  double d = std::atan2(y, x) * 180 / kPi;
  return d < 0 ? d + 360 : d;
}

// Right, up, left, down: the nearest of the four.
int Quadrant(double deg) { return static_cast<int>(std::lround(deg / 90)) % 4; }

// A square of the range's half width: its radius in a direction.
double SquareAt(double deg) {
  const double a = deg * kPi / 180;
  return 1 / std::max(std::fabs(std::cos(a)), std::fabs(std::sin(a)));
}

}  // namespace

bool StepByName(const std::string& name, EStep& out) {
  for (EStep s : {EStep::Rest, EStep::LetGo, EStep::Circle, EStep::Push})
    if (name == StepName(s)) {
      out = s;
      return true;
    }
  return false;
}

const char* StepName(EStep step) {
  switch (step) {
    case EStep::Rest: return "rest";
    case EStep::LetGo: return "letgo";
    case EStep::Circle: return "circle";
    case EStep::Push: return "push";
  }
  return "";
}

const char* StepPrompt(EStep step) {
  switch (step) {
    case EStep::Rest: return "Leave the stick alone: do not touch it or the controller.";
    case EStep::LetGo:
      return "Push the stick fully to one side and let it go; do it eight times, once from each "
             "direction (right, up-right, up, up-left, left, down-left, down, down-right).";
    case EStep::Circle:
      return "Turn the stick around its edge, pressed against the gate, three times, slowly, "
             "either way.";
    case EStep::Push:
      return "Push the stick slowly out from the centre to the edge, taking about two seconds, "
             "then let it go; do it to the right, up, left and down.";
  }
  return "";
}

void TStickTest::SetRanges(const TRange& x, const TRange& y) {
  FX = x;
  FY = y;
  FTaken = {};
  for (auto& s : FSteps) s = {};
  for (auto& v : FValues) v.clear();
  FValueSamples = 0;
  FTrail.clear();
  FTrailNext = 0;
}

void TStickTest::Begin(EStep step, std::int64_t sinceUs) {
  FStep = step;
  auto& s = FSteps[static_cast<std::size_t>(step)];
  s = {};
  s.SinceUs = s.EndUs = sinceUs;
  FTaken[static_cast<std::size_t>(step)] = true;
  FTrail.clear();
  FTrailNext = 0;
}

void TStickTest::Begin(EStep step, std::int64_t sinceUs, std::int32_t heldX, std::int32_t heldY) {
  Begin(step, sinceUs);
  // Where it is at the prompt is where it stays until it reports a change.
  FSteps[static_cast<std::size_t>(step)].Samples.push_back({heldX, heldY, sinceUs});
  FNow = {NormX(heldX), NormY(heldY)};
}

void TStickTest::Begin(EStep step, std::int64_t sinceUs, const dinput::TFrameRing& ring, int x,
                       int y) {
  dinput::TFrame newest;
  if (x >= 0 && y >= 0 && ring.CopyNewest(newest))
    Begin(step, sinceUs, newest.Values[static_cast<std::size_t>(x)],
          newest.Values[static_cast<std::size_t>(y)]);
  else
    Begin(step, sinceUs);
}

void TStickTest::Skip() {
  FTaken[static_cast<std::size_t>(FStep)] = false;
  FSteps[static_cast<std::size_t>(FStep)] = {};
}

void TStickTest::Add(std::int32_t x, std::int32_t y, std::int64_t timeUs) {
  auto& s = FSteps[static_cast<std::size_t>(FStep)];
  // Only what came after the step's prompt is of the step.
  if (!FTaken[static_cast<std::size_t>(FStep)] || timeUs < s.SinceUs) return;
  ++s.Frames;
  ++FValueSamples;
  if (s.Samples.size() < kMostSamples) s.Samples.push_back({x, y, timeUs});
  s.EndUs = std::max(s.EndUs, timeUs);
  if (FValues[0].size() < kMostSamples) ++FValues[0][x];
  if (FValues[1].size() < kMostSamples) ++FValues[1][y];
  FNow = {NormX(x), NormY(y)};
  if (FTrail.size() < kTrail) {
    FTrail.push_back(FNow);
  } else {
    FTrail[FTrailNext] = FNow;
    FTrailNext = (FTrailNext + 1) % kTrail;
  }
}

void TStickTest::Settle(std::int64_t nowUs) {
  auto& s = FSteps[static_cast<std::size_t>(FStep)];
  s.EndUs = std::max(s.EndUs, nowUs);
}

TRestFigures TStickTest::RestOf(const TStepSamples& s) const {
  TRestFigures f;
  const auto& v = s.Samples;
  f.Samples = static_cast<int>(v.size());
  f.Seconds = static_cast<double>(s.EndUs - s.SinceUs) / 1e6;
  if (v.empty()) return f;
  double sx = 0, sy = 0;
  std::int32_t loX = v[0].X, hiX = v[0].X, loY = v[0].Y, hiY = v[0].Y;
  for (const TSample& p : v) {
    sx += p.X;
    sy += p.Y;
    loX = std::min(loX, p.X);
    hiX = std::max(hiX, p.X);
    loY = std::min(loY, p.Y);
    hiY = std::max(hiY, p.Y);
  }
  const double n = static_cast<double>(v.size());
  const double mx = sx / n, my = sy / n;
  f.OffsetX = mx - FX.Centre();
  f.OffsetY = my - FY.Centre();
  f.OffsetXPct = f.OffsetX / FX.Half() * 100;
  f.OffsetYPct = f.OffsetY / FY.Half() * 100;
  f.PeakX = static_cast<std::int64_t>(hiX) - loX;
  f.PeakY = static_cast<std::int64_t>(hiY) - loY;
  const bool movedX = static_cast<double>(f.PeakX) > FX.Half() * kRestMovesPct / 100;
  f.Moved = movedX || static_cast<double>(f.PeakY) > FY.Half() * kRestMovesPct / 100;
  if (f.Moved) {
    char buf[200];
    std::snprintf(buf, sizeof(buf),
                  "the stick moved: %s by %lld counts peak to peak, more than the %.0f counts (a "
                  "tenth of its half range) a stick at rest moves",
                  movedX ? "X" : "Y", static_cast<long long>(movedX ? f.PeakX : f.PeakY),
                  (movedX ? FX.Half() : FY.Half()) * kRestMovesPct / 100);
    f.MovedWhy = buf;
  }
  double qx = 0, qy = 0, st = 0, stt = 0, stx = 0, sty = 0;
  const std::int64_t t0 = v.front().Us;
  for (const TSample& p : v) {
    qx += (p.X - mx) * (p.X - mx);
    qy += (p.Y - my) * (p.Y - my);
    const double t = static_cast<double>(p.Us - t0) / 1e6;
    st += t;
    stt += t * t;
    stx += t * p.X;
    sty += t * p.Y;
  }
  f.RmsX = std::sqrt(qx / n);
  f.RmsY = std::sqrt(qy / n);
  // The least-squares slope of each axis over time, times the step's length.
  const double d = n * stt - st * st;
  if (f.PeakX == 0 && f.PeakY == 0 && f.Seconds > 0) {
    f.HasDrift = true;  // it held one position throughout
  } else if (d > 1e-12) {
    f.HasDrift = true;
    f.DriftX = (n * stx - st * sx) / d * f.Seconds;
    f.DriftY = (n * sty - st * sy) / d * f.Seconds;
    f.DriftXPct = f.DriftX / FX.Half() * 100;
    f.DriftYPct = f.DriftY / FY.Half() * 100;
  }
  return f;
}

TLetGoFigures TStickTest::LetGoOf(const TStepSamples& s) const {
  TLetGoFigures f;
  enum class EState { Centre, Out, Settling } state = EState::Centre;
  double outDeg = 0, outR = 0;
  std::int64_t windowUs = 0;
  bool inWindow = false;
  double sumX = 0, sumY = 0, reach = 0;
  int count = 0;
  double heldX = 0, heldY = 0, firstX = 0, firstY = 0;
  bool closed = false;  // the rest taken ended: the stick moves again
  const auto take = [&](double x, double y) {
    sumX += x;
    sumY += y;
    reach = std::max(reach, std::hypot(x, y));
    ++count;
  };
  const auto finish = [&] {
    if (count == 0) return;
    f.Returns.push_back({static_cast<int>(std::lround(outDeg / 45)) % 8 * 45, sumX / count * 100,
                         sumY / count * 100});
    f.DeadZonePct = std::max(f.DeadZonePct, reach * 100);
  };
  for (const TSample& p : s.Samples) {
    const double x = NormX(p.X), y = NormY(p.Y), r = std::hypot(x, y);
    if (state == EState::Settling && !inWindow && p.Us >= windowUs) {
      inWindow = true;
      firstX = heldX;
      firstY = heldY;
      take(heldX, heldY);  // where it was when the window opened
    }
    if (state == EState::Settling && inWindow && !closed &&
        std::hypot(x - firstX, y - firstY) > kMovesAgain) {
      closed = true;
      if (p.Us - windowUs < kRestTakenUs) count = 0;  // it never rested long enough
    }
    if (r > kOut) {
      if (state == EState::Settling && inWindow && (closed || p.Us - windowUs >= kRestTakenUs))
        finish();
      if (state != EState::Out) outR = 0;
      state = EState::Out;
      if (r > outR) {
        outR = r;
        outDeg = Degrees(x, y);
      }
    } else if (state == EState::Out && r < kBack) {
      state = EState::Settling;
      windowUs = p.Us + kSettleUs;
      inWindow = closed = false;
      sumX = sumY = reach = 0;
      count = 0;
    } else if (state == EState::Settling && inWindow && !closed) {
      take(x, y);
    }
    heldX = x;
    heldY = y;
  }
  if (state == EState::Settling && (closed || s.EndUs - windowUs >= kRestTakenUs)) {
    if (!inWindow) take(heldX, heldY);
    finish();
  }
  for (std::size_t i = 0; i < f.Returns.size(); ++i) {
    const TReturn& a = f.Returns[i];
    f.WorstPct = std::max(f.WorstPct, std::hypot(a.X, a.Y));
    for (std::size_t j = i + 1; j < f.Returns.size(); ++j)
      f.SpreadPct = std::max(f.SpreadPct, std::hypot(a.X - f.Returns[j].X, a.Y - f.Returns[j].Y));
  }
  return f;
}

TCircleFigures TStickTest::CircleOf(const TStepSamples& s) const {
  TCircleFigures f;
  bool hasAngle = false;
  double angle = 0, turned = 0;
  double right = 0, up = 0, left = 0, down = 0;
  for (const TSample& p : s.Samples) {
    const double x = NormX(p.X), y = NormY(p.Y), r = std::hypot(x, y);
    right = std::max(right, x);
    left = std::max(left, -x);
    up = std::max(up, y);
    down = std::max(down, -y);
    if (r < 1e-9) continue;
    const double deg = Degrees(x, y);
    auto& b = f.Boundary[static_cast<std::size_t>(std::min(359, static_cast<int>(deg)))];
    b = std::max(b, r * 100);
    if (r >= kOut)
      for (std::size_t k = 0; k < 4; ++k) {
        const auto near = [&](double at) {
          const double d = std::fabs(std::remainder(deg - at, 360.0));
          return d <= 3;
        };
        if (near(45 + 90.0 * static_cast<double>(k))) f.DiagonalPassed[k] = true;
        if (near(90.0 * static_cast<double>(k))) f.DirectionPassed[k] = true;
      }
    if (r < kOut) {
      hasAngle = false;  // through the centre: no turn
      continue;
    }
    if (hasAngle) {
      double d = deg - angle;
      if (d > 180) d -= 360;
      if (d < -180) d += 360;
      turned += d;
    }
    angle = deg;
    hasAngle = true;
  }
  f.Turns = std::fabs(turned) / 360;
  f.DirectionPct = {right * 100, up * 100, left * 100, down * 100};
  double sumC = 0, sumS = 0;
  for (int d = 0; d < 360; ++d) {
    // A sector reached is one the stick went past half its range in: a
    // stick near its centre draws no edge.
    const double r = f.Boundary[static_cast<std::size_t>(d)];
    if (r < kOut * 100) continue;
    ++f.Covered;
    const double centre = d + 0.5;
    const double c = std::fabs(r - 100);
    const double sq = std::fabs(r - SquareAt(centre) * 100) / SquareAt(centre);
    sumC += c;
    sumS += sq;
    f.WorstErrorPct = std::max(f.WorstErrorPct, c);
    f.WorstSquareErrorPct = std::max(f.WorstSquareErrorPct, sq);
  }
  if (f.Covered > 0) {
    f.MeanErrorPct = sumC / f.Covered;
    f.MeanSquareErrorPct = sumS / f.Covered;
  }
  for (std::size_t k = 0; k < 4; ++k) {
    const int at = 45 + 90 * static_cast<int>(k);
    for (int d = at - 3; d < at + 3; ++d)
      f.DiagonalPct[k] =
          std::max(f.DiagonalPct[k], f.Boundary[static_cast<std::size_t>((d + 360) % 360)]);
  }
  return f;
}

TPushFigures TStickTest::PushOf(const TStepSamples& s) const {
  TPushFigures f;
  const auto& v = s.Samples;
  if (v.empty()) return f;
  // The rest: the positions before the first move from the centre, with
  // their noise (a step begun with the stick still held out starts once it
  // is back).
  std::size_t first = 0;
  while (first < v.size() && std::hypot(NormX(v[first].X), NormY(v[first].Y)) >= 0.2) ++first;
  std::size_t still = first;
  while (still < v.size() && std::hypot(NormX(v[still].X) - NormX(v[first].X),
                                        NormY(v[still].Y) - NormY(v[first].Y)) <= kMovesAgain)
    ++still;
  if (still == first) return f;  // no rest to measure from yet
  double rx = 0, ry = 0;
  for (std::size_t i = first; i < still; ++i) {
    rx += NormX(v[i].X);
    ry += NormY(v[i].Y);
  }
  rx /= static_cast<double>(still - first);
  ry /= static_cast<double>(still - first);
  double noise = 0;
  for (std::size_t i = first; i < still; ++i)
    noise = std::max(noise, std::hypot(NormX(v[i].X) - rx, NormY(v[i].Y) - ry));
  // Away: beyond the rest's noise by half again, and by two counts at least.
  const double counts = 2 / std::min(FX.Half(), FY.Half());
  const double away = std::max(noise * 1.5, counts);
  bool pushing = false;
  std::size_t begin = 0;
  const auto end = [&](std::size_t last) {
    double top = 0;
    std::size_t topAt = begin;
    for (std::size_t i = begin; i <= last; ++i) {
      const double r = std::hypot(NormX(v[i].X) - rx, NormY(v[i].Y) - ry);
      if (r > top) {
        top = r;
        topAt = i;
      }
    }
    if (top < 0.9 || v[topAt].Us - v[begin].Us < kSlowPushUs)
      return;  // a flick, or not to the edge
    // The edge: where it first came within 2% of the farthest.
    std::size_t edge = begin;
    while (edge < topAt && std::hypot(NormX(v[edge].X) - rx, NormY(v[edge].Y) - ry) < top * 0.98)
      ++edge;
    const double deg = Degrees(NormX(v[topAt].X) - rx, NormY(v[topAt].Y) - ry);
    const int q = Quadrant(deg);
    // A push between two directions (a diagonal) is a push in neither.
    if (std::fabs(std::remainder(deg - 90.0 * q, 360.0)) > kPushOffAxisDeg) return;
    const auto k = static_cast<std::size_t>(q);
    f.Done[k] = true;
    f.FirstAwayPct[k] = std::hypot(NormX(v[begin].X) - rx, NormY(v[begin].Y) - ry) * 100;
    f.Curve[k].clear();
    const std::int64_t t0 = v[begin].Us, t1 = std::max(v[edge].Us, t0 + 1);
    std::size_t i = begin;
    for (int tenth = 0; tenth <= 10; ++tenth) {
      const std::int64_t at = t0 + (t1 - t0) * tenth / 10;
      while (i < edge && v[i + 1].Us <= at) ++i;
      f.Curve[k].push_back(std::hypot(NormX(v[i].X) - rx, NormY(v[i].Y) - ry) * 100);
    }
  };
  for (std::size_t i = still; i < v.size(); ++i) {
    const double r = std::hypot(NormX(v[i].X) - rx, NormY(v[i].Y) - ry);
    if (!pushing && r > away) {
      pushing = true;
      begin = i;
    } else if (pushing && r <= away) {
      pushing = false;
      end(i - 1);
    }
  }
  if (pushing) end(v.size() - 1);
  for (std::size_t k = 0; k < 4; ++k)
    if (f.Done[k]) f.DeadZonePct = std::max(f.DeadZonePct, f.FirstAwayPct[k]);
  return f;
}

TStickFigures TStickTest::Figures() const {
  TStickFigures f;
  f.Taken = FTaken;
  for (std::size_t k = 0; k < 4; ++k)
    if (FTaken[k])
      f.Spans[k] = {FSteps[k].Frames,
                    static_cast<double>(FSteps[k].EndUs - FSteps[k].SinceUs) / 1e6};
  f.ValueSamples = FValueSamples;
  f.Rest = RestOf(FSteps[0]);
  f.LetGo = LetGoOf(FSteps[1]);
  f.Circle = CircleOf(FSteps[2]);
  f.Push = PushOf(FSteps[3]);
  f.Values = {ValuesSeenOf(FValues[0], FX.Min, FX.Max), ValuesSeenOf(FValues[1], FY.Min, FY.Max)};
  return f;
}

bool TStickTest::Enough(double restSeconds) const {
  const TStepSamples& s = FSteps[static_cast<std::size_t>(FStep)];
  switch (FStep) {
    case EStep::Rest: return static_cast<double>(s.EndUs - s.SinceUs) / 1e6 >= restSeconds;
    case EStep::LetGo: return LetGoOf(s).Returns.size() >= 8;
    case EStep::Circle: return CircleOf(s).Turns >= 3;
    case EStep::Push: {
      const TPushFigures p = PushOf(s);
      return std::all_of(p.Done.begin(), p.Done.end(), [](bool d) { return d; });
    }
  }
  return false;
}

std::string TStickTest::Progress() const {
  const TStepSamples& s = FSteps[static_cast<std::size_t>(FStep)];
  char buf[96];
  switch (FStep) {
    case EStep::Rest:
      std::snprintf(buf, sizeof(buf), "%.1f s at rest",
                    static_cast<double>(s.EndUs - s.SinceUs) / 1e6);
      break;
    case EStep::LetGo:
      std::snprintf(buf, sizeof(buf), "%zu of 8 returns", LetGoOf(s).Returns.size());
      break;
    case EStep::Circle:
      std::snprintf(buf, sizeof(buf), "%.1f of 3 turns", CircleOf(s).Turns);
      break;
    case EStep::Push: {
      const TPushFigures p = PushOf(s);
      static const char* const kNames[4] = {"right", "up", "left", "down"};
      std::string left;
      for (std::size_t k = 0; k < 4; ++k)
        if (!p.Done[k]) left += std::string(left.empty() ? "" : ", ") + kNames[k];
      return left.empty() ? "every direction pushed" : "still to push: " + left;
    }
  }
  return buf;
}

std::string TStickTest::RestMoved() const {
  if (FStep != EStep::Rest) return "";
  return RestOf(FSteps[static_cast<std::size_t>(EStep::Rest)]).MovedWhy;
}

void TTriggerTest::SetRange(const TRange& range) {
  FRange = range;
  FSamples.clear();
  FValues.clear();
  FFirstUs = FLastUs = -1;
}

void TTriggerTest::Add(std::int32_t value, std::int64_t timeUs) {
  if (FFirstUs < 0) FFirstUs = timeUs;
  FLastUs = std::max(FLastUs, timeUs);
  if (FSamples.size() < kMostSamples) FSamples.push_back(value);
  if (FValues.size() < kMostSamples) ++FValues[value];
}

TTriggerFigures TTriggerTest::Figures() const {
  TTriggerFigures f;
  f.Samples = static_cast<int>(FSamples.size());
  if (FFirstUs >= 0) f.Seconds = static_cast<double>(FLastUs - FFirstUs) / 1e6;
  f.Values = ValuesSeenOf(FValues, FRange.Min, FRange.Max);
  if (FSamples.empty()) return f;
  // The rest: the value it took most often.
  int most = 0;
  for (const auto& [v, count] : FValues)
    if (count > most) {
      most = count;
      f.Rest = v;
    }
  f.Low = FValues.begin()->first;
  f.High = FValues.rbegin()->first;
  const double span = static_cast<double>(FRange.Max) - FRange.Min;
  if (span <= 0) return f;
  // It presses toward the far end from where it rests.
  const bool up = f.Rest <= FRange.Centre();
  const std::int32_t farEnd = up ? FRange.Max : FRange.Min;
  const std::int32_t reached = up ? f.High : f.Low;
  f.TravelPct = std::fabs(static_cast<double>(reached) - f.Rest) / span * 100;
  f.FarDeadZonePct = std::fabs(static_cast<double>(farEnd) - reached) / span * 100;
  // The noise at rest: the values within 2% of the range of the rest.
  std::int64_t noise = 0;
  for (const auto& [v, count] : FValues)
    if (std::fabs(static_cast<double>(v) - f.Rest) <= span * 0.02)
      noise = std::max<std::int64_t>(noise, std::abs(static_cast<std::int64_t>(v) - f.Rest));
  // A press: away from the rest by more than its noise, to past the middle
  // of its travel; its first value away is the rest end's dead zone.
  // A press seen from its start only: one already under way when the
  // measurement began has no first value of its own.
  bool pressing = false, rested = false;
  double first = 0;
  for (std::int32_t v : FSamples) {
    const double from = std::fabs(static_cast<double>(v) - f.Rest);
    if (!pressing && from > static_cast<double>(noise)) {
      pressing = true;
      first = rested ? from : -1;
    } else if (pressing && from <= static_cast<double>(noise)) {
      pressing = false;
    }
    rested = from <= static_cast<double>(noise);
    if (pressing && from >= f.TravelPct / 100 * span * 0.5 && first != -2) {
      ++f.Presses;
      if (first < 0) {
        first = -2;  // counted, without a first value
        continue;
      }
      f.RestDeadZonePct = std::max(f.RestDeadZonePct, first / span * 100);
      f.RestDeadZoneSeen = true;
      first = -2;  // counted
    }
  }
  return f;
}

}  // namespace stick
