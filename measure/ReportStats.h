// Figures of a controller's report timing, from the kernel's frame stamps:
// how many frames, the rate, and the shortest, mean, 99th-percentile and
// longest interval between neighbouring frames.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TRateFigures {
  int Frames = 0;
  double RateHz = 0;  // 1 s / the mean interval; 0 with fewer than two frames
  std::int64_t MinUs = 0, MeanUs = 0, P99Us = 0, MaxUs = 0;
};

// The figures of a run of stamps in ascending order. The 99th percentile is
// the nearest-rank one: the smallest interval that 99% of them do not exceed.
TRateFigures RateOf(const std::int64_t* stampsUs, std::size_t count);

// Intervals since the last reset in bins of 10 microseconds up to 20 ms,
// and the ones above in the last bin: the histogram's data. Its range
// follows the device's rate: where more than one interval in a hundred
// lands above it (a 47 Hz stick reports every 21 ms), the bins are made
// twice as wide, and the intervals the last bin held are placed again.
class TIntervalHistogram {
 public:
  static constexpr int kBinUs = 10;  // the bins' width at first
  static constexpr int kBins = 2001;
  void Add(std::int64_t intervalUs);
  void Clear() {
    FBins.fill(0);
    FCount = 0;
    FBinUs = kBinUs;
    FAbove.clear();
  }
  int BinUs() const { return FBinUs; }
  std::uint64_t Count() const { return FCount; }
  // 64 bits: 32 would wrap after about six days at 8 kHz.
  std::uint64_t Bin(int i) const { return FBins[static_cast<std::size_t>(i)]; }
  // The bin below which the given share of the intervals lies.
  int BinAtShare(double share) const;

 private:
  void Widen();

  std::array<std::uint64_t, kBins> FBins{};
  std::uint64_t FCount = 0;
  int FBinUs = kBinUs;
  // The last bin's intervals as they were, to place again when the bins
  // widen (the newest are what a widening needs; beyond these few they
  // stay where they are).
  std::vector<std::int64_t> FAbove;
};

// Report timing as people compare it, over a whole run rather than a
// second: from the kernel's stamps, the median interval and its rate, the
// jitter (the standard deviation), the 1st and 99th percentiles (nearest
// rank), the reports later than twice the median interval and the longest
// gap; and, beside them, the public gamepad polling database's figure
// (gamepadla.com): the intervals between successive changes of the stick's
// position while the stick is away from its centre (both axes within a
// tenth of it are the centre, as its script tells), those of 0.2 ms to
// 150 ms kept, sorted and trimmed to the 2nd percentile up to the 99.5th
// (its script's `filter_outliers`), their mean as the rate and their
// population deviation as the jitter. That script times the changes it
// polls for itself; here the kernel's stamps of the same changes stand in.
struct TPollingDbFigures {
  int Samples = 0;  // the intervals kept after trimming
  double RateHz = 0, MeanMs = 0, MinMs = 0, MaxMs = 0, JitterMs = 0;
};

struct TRateRunFigures {
  int Intervals = 0;
  std::int64_t MedianUs = 0;
  double MedianHz = 0;  // 1 s / the median interval
  double JitterUs = 0;
  std::int64_t P1Us = 0, P99Us = 0;
  int Late = 0;  // intervals over twice the median
  std::int64_t LongestGapUs = 0;
  // The device went and came back this many times: each time one series
  // of intervals ended and another began.
  int Breaks = 0;
  TPollingDbFigures PollingDb;
};

// The figures of a run of intervals (any order) and of the stick's change
// intervals, both in microseconds.
TRateRunFigures RateRunOf(std::vector<std::int64_t> intervalsUs,
                          std::vector<std::int64_t> stickChangesUs);

class TRateMeter {
 public:
  // The newest intervals kept: a minute at 1 kHz, eight seconds at 8 kHz.
  static constexpr std::size_t kKept = 65536;
  void Clear();
  // The stick whose changes the polling database's figure times: two axes
  // by their place in the frame, with their ranges; -1: none.
  void SetStick(int x, int y, std::int32_t minX, std::int32_t maxX, std::int32_t minY,
                std::int32_t maxY);
  // A frame's stamp and values, and the opening of the device it came in
  // (TFrame::Series): a frame rebuilt after the kernel dropped events is no
  // report interval, nor is the time between two openings.
  void Add(std::int64_t stampUs, bool resync, const std::int32_t* values, std::uint32_t series = 0);
  // The device went (an unplug): the next frame begins a new series, and
  // the time it was away is no interval.
  void Break();
  TRateRunFigures Figures() const;
  std::size_t Count() const { return FIntervals.size(); }

 private:
  static void Keep(std::vector<std::int64_t>& ring, std::size_t& next, std::int64_t value);
  std::vector<std::int64_t> FIntervals, FChanges;
  std::size_t FNextInterval = 0, FNextChange = 0;
  std::int64_t FPrevUs = -1, FLongestUs = 0;
  int FBreaks = 0;
  std::uint32_t FSeries = 0;
  int FX = -1, FY = -1;
  std::int32_t FMinX = 0, FMaxX = 0, FMinY = 0, FMaxY = 0;
  bool FHasPosition = false;
  std::int32_t FLastX = 0, FLastY = 0;
  std::int64_t FChangeUs = -1;  // the last change away from the centre
};
