/*
 * Measures how regularly reports arrive, from stamps in microseconds. RateOf sums up one run of
 * stamps, and the histogram gathers intervals into bins that widen to suit the device. TRateMeter
 * takes frames one by one, keeping report intervals and stick changes in two bounded rings;
 * Figures hands copies of both to RateRunOf, which sorts them and works out the statistics. The
 * stick has to be set before frames are added, or no changes are timed.
 */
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
  // Adding half of n before the integer division rounds to the nearest microsecond: intervals of 3
  // and 4 give (7 + 1) / 2 = 4.
  f.MeanUs = (sum + static_cast<std::int64_t>(n) / 2) / static_cast<std::int64_t>(n);
  // Ranks count from 1, hence the - 1 in the index. With 10 intervals the rank is ceil(9.9) = 10,
  // so the longest one is taken.
  const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
  f.P99Us = intervals[std::max<std::size_t>(rank, 1) - 1];
  // Taken from the sum, not from the rounded mean; a sum of 0, where all stamps are equal, gives 0
  // instead of a division by zero.
  f.RateHz = sum > 0 ? 1e6 * static_cast<double>(n) / static_cast<double>(sum) : 0;
  return f;
}

// Widening waits for at least 8 intervals in the last bin and more than 1% of the count, so a few
// stray gaps do not coarsen the bins. It may repeat: eight intervals of 50 ms overflow bins of 10
// and of 20 us, then land in bin 1250 at 40 us.
void TIntervalHistogram::Add(std::int64_t intervalUs) {
  constexpr std::size_t kKeptAbove = 4096;
  constexpr int kWidestUs = 1 << 20;  // a bin of a second: a report every half hour at the most
  const std::int64_t bin = std::clamp<std::int64_t>(intervalUs / FBinUs, 0, kBins - 1);
  ++FBins[static_cast<std::size_t>(bin)];
  ++FCount;
  // The exact length is kept because a bin's count alone could not tell Widen where the interval
  // belongs.
  if (bin == kBins - 1 && FAbove.size() < kKeptAbove) FAbove.push_back(intervalUs);
  while (FBinUs < kWidestUs && FBins[kBins - 1] >= 8 && FBins[kBins - 1] * 100 > FCount) Widen();
}

void TIntervalHistogram::Widen() {
  // Doubled before anything is placed again, since the division below needs the new width. An
  // interval of 21000 us, in the last bin at 10 us, moves to bin 1050 at 20 us.
  FBinUs *= 2;
  std::array<std::uint64_t, kBins> wider{};
  for (int i = 0; i + 1 < kBins - 1; i += 2)
    wider[static_cast<std::size_t>(i / 2)] =
        FBins[static_cast<std::size_t>(i)] + FBins[static_cast<std::size_t>(i + 1)];
  // Starts from the last bin's whole count and drops by one for each interval moved out, so the
  // bins still add up to FCount. Intervals not held in FAbove stay in the last bin.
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

// Finds the first bin where the running count passes the target: for half of 100 intervals, the
// one holding the 51st. An empty histogram, or a share of 1, gives the last bin.
int TIntervalHistogram::BinAtShare(double share) const {
  const auto target = static_cast<std::uint64_t>(share * static_cast<double>(FCount));
  std::uint64_t seen = 0;
  for (int i = 0; i < kBins; ++i) {
    seen += FBins[static_cast<std::size_t>(i)];
    if (seen > target) return i;
  }
  return kBins - 1;
}

namespace {

std::int64_t NearestRank(const std::vector<std::int64_t>& sorted, double share) {
  if (sorted.empty()) return 0;
  const auto rank = static_cast<std::size_t>(std::ceil(share * static_cast<double>(sorted.size())));
  // The clamp keeps a share of 0 from indexing before the start. Four values at 0.5 give rank 2,
  // the lower of the middle pair.
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

double Deviation(const std::vector<double>& values, double mean) {
  if (values.empty()) return 0;
  double sum = 0;
  for (double v : values) sum += (v - mean) * (v - mean);
  return std::sqrt(sum / static_cast<double>(values.size()));
}

TPollingDbFigures PollingDbOf(const std::vector<std::int64_t>& changesUs) {
  std::vector<double> ms;
  for (std::int64_t us : changesUs) {
    const double d = static_cast<double>(us) / 1000.0;
    if (d > 0.2 && d < 150) ms.push_back(d);
  }
  TPollingDbFigures f;
  if (ms.empty()) return f;
  std::sort(ms.begin(), ms.end());
  // Both ends are indexes into the sorted list and the upper one is included: 1000 values keep 20
  // to 995, which is 976 of them.
  const auto lower = static_cast<std::size_t>(static_cast<double>(ms.size()) * 0.02);
  const auto upper =
      std::min(ms.size() - 1, static_cast<std::size_t>(static_cast<double>(ms.size()) * 0.995));
  const std::vector<double> kept(ms.begin() + static_cast<std::ptrdiff_t>(lower),
                                 ms.begin() + static_cast<std::ptrdiff_t>(upper) + 1);
  double sum = 0;
  for (double v : kept) sum += v;
  f.Samples = static_cast<int>(kept.size());
  f.MeanMs = sum / static_cast<double>(kept.size());
  f.RateHz = f.MeanMs > 0 ? 1000.0 / f.MeanMs : 0;
  f.MinMs = kept.front();
  f.MaxMs = kept.back();
  f.JitterMs = Deviation(kept, f.MeanMs);
  return f;
}

}  // namespace

// Both lists are taken by value, so sorting leaves the caller's rings in order. The polling
// figures come before the early return and are filled even when there are no intervals.
TRateRunFigures RateRunOf(std::vector<std::int64_t> intervalsUs,
                          std::vector<std::int64_t> stickChangesUs) {
  TRateRunFigures f;
  f.PollingDb = PollingDbOf(stickChangesUs);
  if (intervalsUs.empty()) return f;
  std::sort(intervalsUs.begin(), intervalsUs.end());
  f.Intervals = static_cast<int>(intervalsUs.size());
  f.MedianUs = NearestRank(intervalsUs, 0.5);
  f.MedianHz = f.MedianUs > 0 ? 1e6 / static_cast<double>(f.MedianUs) : 0;
  f.P1Us = NearestRank(intervalsUs, 0.01);
  f.P99Us = NearestRank(intervalsUs, 0.99);
  double sum = 0;
  for (std::int64_t v : intervalsUs) sum += static_cast<double>(v);
  const double mean = sum / static_cast<double>(intervalsUs.size());
  double square = 0;
  for (std::int64_t v : intervalsUs)
    square += (static_cast<double>(v) - mean) * (static_cast<double>(v) - mean);
  f.JitterUs = std::sqrt(square / static_cast<double>(intervalsUs.size()));
  // Strictly more than twice: with a median of 1000 us, 2000 is on time and 2001 is late.
  for (std::int64_t v : intervalsUs)
    if (v > 2 * f.MedianUs) ++f.Late;
  f.LongestGapUs = intervalsUs.back();
  return f;
}

// The chosen stick and FSeries survive. A frame of another series after this counts no break,
// because FPrevUs is already -1.
void TRateMeter::Clear() {
  FIntervals.clear();
  FChanges.clear();
  FNextInterval = FNextChange = 0;
  FPrevUs = -1;
  FLongestUs = 0;
  FBreaks = 0;
  FHasPosition = false;
  FChangeUs = -1;
}

void TRateMeter::Break() {
  // Also makes a break count once when Break is called and the next frame then brings a new series
  // number.
  if (FPrevUs < 0) return;  // no series under way
  FPrevUs = -1;
  FHasPosition = false;
  FChangeUs = -1;
  ++FBreaks;
}

void TRateMeter::SetStick(int x, int y, std::int32_t minX, std::int32_t maxX, std::int32_t minY,
                          std::int32_t maxY) {
  FX = x;
  FY = y;
  FMinX = minX;
  FMaxX = maxX;
  FMinY = minY;
  FMaxY = maxY;
  // Changes of the former stick are dropped, while report intervals stay, as they do not depend on
  // the stick.
  FChanges.clear();
  FNextChange = 0;
  FHasPosition = false;
  FChangeUs = -1;
}

void TRateMeter::Keep(std::vector<std::int64_t>& ring, std::size_t& next, std::int64_t value) {
  if (ring.size() < kKept) {
    ring.push_back(value);
    return;
  }
  // Once full, next points at the oldest entry. The ring is then no longer in time order, which is
  // harmless as the figures sort it. Whoever empties the ring must set next back to 0.
  ring[next] = value;
  next = (next + 1) % kKept;
}

void TRateMeter::Add(std::int64_t stampUs, bool resync, const std::int32_t* values,
                     std::uint32_t series) {
  // Must precede the interval below, or the time between two series would be measured as one.
  if (series != FSeries) Break();
  FSeries = series;
  if (FPrevUs >= 0 && !resync && stampUs >= FPrevUs) {
    Keep(FIntervals, FNextInterval, stampUs - FPrevUs);
    FLongestUs = std::max(FLongestUs, stampUs - FPrevUs);
  }
  // Set for a rebuilt frame too, so the following interval starts from it.
  FPrevUs = stampUs;
  if (FX < 0 || FY < 0) return;
  const std::int32_t x = values[FX], y = values[FY];
  const bool changed = FHasPosition && (x != FLastX || y != FLastY);
  FHasPosition = true;
  FLastX = x;
  FLastY = y;
  // FChangeUs stays as it was, so an interval between changes spans the frames in which the stick
  // held still.
  if (!changed) return;
  const auto away = [](std::int32_t v, std::int32_t min, std::int32_t max) {
    if (max <= min) return false;
    // Maps the range to -1 ... 1. For 0 to 255, 140 gives 0.098 and is centre, 141 gives 0.106 and
    // is away.
    const double unit =
        (2.0 * v - min - static_cast<double>(max)) / (static_cast<double>(max) - min);
    return std::fabs(unit) >= 0.1;
  };
  // Stored before FChangeUs is replaced. A change that ends in the centre still closes its
  // interval, but the next change then has no start to be timed from.
  if (FChangeUs >= 0 && !resync) Keep(FChanges, FNextChange, stampUs - FChangeUs);
  FChangeUs = away(x, FMinX, FMaxX) || away(y, FMinY, FMaxY) ? stampUs : -1;
}

TRateRunFigures TRateMeter::Figures() const {
  TRateRunFigures f = RateRunOf(FIntervals, FChanges);
  // The longest gap of the whole run, beyond the intervals kept.
  f.LongestGapUs = std::max(f.LongestGapUs, FLongestUs);
  // RateRunOf sees only intervals and leaves this at 0.
  f.Breaks = FBreaks;
  return f;
}
