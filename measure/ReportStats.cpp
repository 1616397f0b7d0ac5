#include "measure/ReportStats.h"

#include <algorithm>
#include <cmath>

TRateFigures RateOf(const std::int64_t* stampsUs, std::size_t count) {
  TRateFigures f;
  f.Frames = static_cast<int>(count);
  if (count < 2) return f;
  std::vector<std::int64_t> intervals;
  intervals.reserve(count - 1);
  for (std::size_t i = 1; i < count; ++i) intervals.push_back(stampsUs[i] - stampsUs[i - 1]);
  std::sort(intervals.begin(), intervals.end());
  const std::size_t n = intervals.size();
  std::int64_t sum = 0;
  for (std::int64_t v : intervals) sum += v;
  f.MinUs = intervals.front();
  f.MaxUs = intervals.back();
  f.MeanUs = (sum + static_cast<std::int64_t>(n) / 2) / static_cast<std::int64_t>(n);
  const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
  f.P99Us = intervals[std::max<std::size_t>(rank, 1) - 1];
  f.RateHz = sum > 0 ? 1e6 * static_cast<double>(n) / static_cast<double>(sum) : 0;
  return f;
}

void TIntervalHistogram::Add(std::int64_t intervalUs) {
  constexpr std::size_t kKeptAbove = 4096;
  constexpr int kWidestUs = 1 << 20;  // a bin of a second: a report every half hour at the most
  const std::int64_t bin = std::clamp<std::int64_t>(intervalUs / FBinUs, 0, kBins - 1);
  ++FBins[static_cast<std::size_t>(bin)];
  ++FCount;
  if (bin == kBins - 1 && FAbove.size() < kKeptAbove) FAbove.push_back(intervalUs);
  while (FBinUs < kWidestUs && FBins[kBins - 1] >= 8 && FBins[kBins - 1] * 100 > FCount) Widen();
}

void TIntervalHistogram::Widen() {
  FBinUs *= 2;
  std::array<std::uint64_t, kBins> wider{};
  for (int i = 0; i + 1 < kBins - 1; i += 2)
    wider[static_cast<std::size_t>(i / 2)] =
        FBins[static_cast<std::size_t>(i)] + FBins[static_cast<std::size_t>(i + 1)];
  std::uint64_t above = FBins[kBins - 1];
  std::vector<std::int64_t> still;
  for (const std::int64_t us : FAbove) {
    const std::int64_t bin = us / FBinUs;
    if (bin >= kBins - 1) {
      still.push_back(us);
      continue;
    }
    ++wider[static_cast<std::size_t>(bin)];
    --above;
  }
  wider[kBins - 1] = above;
  FBins = wider;
  FAbove = std::move(still);
}

int TIntervalHistogram::BinAtShare(double share) const {
  const auto target = static_cast<std::uint64_t>(share * static_cast<double>(FCount));
  std::uint64_t seen = 0;
  for (int i = 0; i < kBins; ++i) {
    seen += FBins[static_cast<std::size_t>(i)];
    if (seen > target) return i;
  }
  return kBins - 1;
}
