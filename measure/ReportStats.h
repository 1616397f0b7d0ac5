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
