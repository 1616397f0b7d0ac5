#include "measure/Coverage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

namespace {
// Enough stamps for a second of the fastest controllers (8 kHz) and more.
constexpr std::size_t kRecent = 16384;
constexpr std::int64_t kSecondUs = 1000000;
}  // namespace

void TCoverageModel::SetSource(const dinput::TFrameRing* ring, int axes) {
  FRing = ring;
  FAxisCount = std::clamp(axes, 0, dinput::kMaxNativeAxes);
  Reset();
}

void TCoverageModel::Reset() {
  FCursor = {};
  if (FRing) FCursor.StartAt(*FRing);
  FAxes.assign(static_cast<std::size_t>(FAxisCount), TAxisCoverage{});
  FValues.assign(static_cast<std::size_t>(FAxisCount), {});
  FPresses.fill(0);
  for (auto& h : FHats) h.clear();
  FPrevButtons = {};
  FHistogram.Clear();
  FRecent.assign(kRecent, -1);
  FRecentNext = 0;
  FPrevStamp = -1;
  FFirstConsumeUs = FLastConsumeUs = -1;
  FLastSecond = {};
  FRun.Clear();
  FFrames = FLost = 0;
  FOverflowsAtStart = FRing ? FRing->Overflows() : 0;
  FHasNewest = false;
  FStick.Reset();
}

std::uint64_t TCoverageModel::KernelOverflows() const {
  return FRing ? FRing->Overflows() - FOverflowsAtStart : 0;
}

std::int64_t MoveStep(std::int32_t min, std::int32_t max) {
  return std::max<std::int64_t>(1, (static_cast<std::int64_t>(max) - min) / 50);
}

void TCoverageModel::SetStickAxes(int x, int y, std::int32_t minX, std::int32_t maxX,
                                  std::int32_t minY, std::int32_t maxY) {
  FStickX = x < FAxisCount ? x : -1;
  FStickY = y < FAxisCount ? y : -1;
  FStick.SetRanges(minX, maxX, minY, maxY);
  FRun.SetStick(FStickX, FStickY, minX, maxX, minY, maxY);
}

void TCoverageModel::Consume(std::int64_t nowUs) {
  if (FFirstConsumeUs < 0) FFirstConsumeUs = nowUs;
  FLastConsumeUs = std::max(FLastConsumeUs, nowUs);
  if (FRing)
    FLost += FCursor.Take(*FRing, [this](const dinput::TFrame& f, std::uint64_t) { Take(f); });
  // The last second, by the clock: a controller that stopped reporting
  // shows no frames.
  FStick.Settle(nowUs);
  std::vector<std::int64_t> window;
  for (std::int64_t t : FRecent)
    if (t >= 0 && t > nowUs - kSecondUs && t <= nowUs) window.push_back(t);
  std::sort(window.begin(), window.end());
  FLastSecond = RateOf(window.data(), window.size());
  for (TAxisCoverage& a : FAxes) {
    if (!a.Seen) continue;
    const std::int64_t current = nowUs / (kSecondUs / 10);
    std::int32_t low = a.Last, high = a.Last;
    for (std::size_t b = 0; b < 10; ++b)
      if (a.BucketId[b] > current - 10 && a.BucketId[b] <= current) {
        low = std::min(low, a.BucketLow[b]);
        high = std::max(high, a.BucketHigh[b]);
      }
    a.Noise = static_cast<std::int64_t>(high) - low;
  }
}

void TCoverageModel::Take(const dinput::TFrame& f) {
  ++FFrames;
  // The device came back: the time it was away is no report interval.
  if (f.Series != FPrevSeries) FPrevStamp = -1;
  FPrevSeries = f.Series;
  // A frame rebuilt after dropped events is no report interval.
  if (FPrevStamp >= 0 && !f.Resync && f.TimeUs >= FPrevStamp) FHistogram.Add(f.TimeUs - FPrevStamp);
  FPrevStamp = f.TimeUs;
  FRun.Add(f.TimeUs, f.Resync, f.Values.data(), f.Series);
  FRecent[FRecentNext] = f.TimeUs;
  FRecentNext = (FRecentNext + 1) % kRecent;
  const std::int64_t bucket = f.TimeUs / (kSecondUs / 10);
  for (std::size_t i = 0; i < FAxes.size(); ++i) {
    TAxisCoverage& a = FAxes[i];
    const std::int32_t v = f.Values[i];
    if (!a.Seen) {
      a.Seen = true;
      a.Low = a.High = v;
    } else if (v != a.Last) {
      const std::int64_t step = std::abs(static_cast<std::int64_t>(v) - a.Last);
      if (a.MinStep == 0 || step < a.MinStep) a.MinStep = step;
    }
    a.Low = std::min(a.Low, v);
    a.High = std::max(a.High, v);
    if (auto& seen = FValues[i]; seen.size() < 65536 || seen.count(v)) ++seen[v];
    a.Last = v;
    const std::size_t b = static_cast<std::size_t>(bucket % 10);
    if (a.BucketId[b] != bucket) {
      a.BucketId[b] = bucket;
      a.BucketLow[b] = a.BucketHigh[b] = v;
    } else {
      a.BucketLow[b] = std::min(a.BucketLow[b], v);
      a.BucketHigh[b] = std::max(a.BucketHigh[b], v);
    }
  }
  // Only the words that changed, only the bits newly set.
  for (std::size_t w = 0; w < f.Buttons.size(); ++w)
    for (std::uint64_t down = f.Buttons[w] & ~FPrevButtons[w]; down; down &= down - 1)
      ++FPresses[w * 64 + static_cast<std::size_t>(std::countr_zero(down))];
  FPrevButtons = f.Buttons;
  for (std::size_t h = 0; h < 4; ++h)
    if (FHats[h].size() < 64) FHats[h].insert(f.Pov[h]);
  if (FStickX >= 0 && FStickY >= 0)
    FStick.Add(f.Values[static_cast<std::size_t>(FStickX)],
               f.Values[static_cast<std::size_t>(FStickY)], f.TimeUs);
  FNewest = f;
  FHasNewest = true;
}

TValuesSeen ValuesSeenOf(const std::map<std::int32_t, int>& values, std::int32_t min,
                         std::int32_t max) {
  TValuesSeen seen;
  seen.Distinct = static_cast<int>(values.size());
  // The grid the values lie on: the greatest common divisor of the steps
  // between them. A stick moved fast leaves gaps between the values it
  // passed, which no smallest or typical step would tell from its
  // resolution; the grid does.
  std::int64_t grid = 0, prev = 0;
  bool first = true;
  for (const auto& [v, count] : values) {
    if (!first) grid = std::gcd(grid, static_cast<std::int64_t>(v) - prev);
    prev = v;
    first = false;
  }
  seen.Step = grid;
  const double span = static_cast<double>(max) - min;
  if (grid > 0 && span > 0) seen.Bits = std::log2(span / static_cast<double>(grid) + 1);
  return seen;
}
