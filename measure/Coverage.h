// What is measured of a followed controller from its frames: coverage
// (each axis's range and smallest native step seen, each button's presses,
// each hat's directions), the noise of the last second and the report
// timing. It reads the device's frame ring at its own pace: the poll cycle
// that fills the ring is never disturbed.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "measure/ReportStats.h"
#include "measure/StickShape.h"
#include "platform/dinput/native.h"

// The smallest change that counts as a move of an axis, not its noise: 2%
// of its range, at least 1 (the overview's "moved last", the details'
// "moving").
std::int64_t MoveStep(std::int32_t min, std::int32_t max);
// Whether a second's peak to peak is a move rather than noise.
inline bool IsMoving(std::int64_t peakToPeak, std::int32_t min, std::int32_t max) {
  return peakToPeak >= MoveStep(min, max);
}

// The values one axis took: how many distinct ones, the step of the grid
// they lie on (the greatest common divisor of the steps between them: 257
// for 8-bit values scaled to 16 bits) and the bits that step implies over
// the range.
struct TValuesSeen {
  int Distinct = 0;
  std::int64_t Step = 0;
  double Bits = 0;
};
TValuesSeen ValuesSeenOf(const std::map<std::int32_t, int>& values, std::int32_t min,
                         std::int32_t max);

struct TAxisCoverage {
  bool Seen = false;
  std::int32_t Low = 0, High = 0;  // the lowest and highest value seen
  // 64 bits: a full 32-bit range spans 2^32 - 1.
  std::int64_t MinStep = 0;  // the smallest change seen; 0: none yet
  std::int32_t Last = 0;
  std::int64_t Noise = 0;  // peak to peak over the last second
  // Ten buckets of 100 ms: the last second's lowest and highest values.
  std::array<std::int64_t, 10> BucketId{};
  std::array<std::int32_t, 10> BucketLow{}, BucketHigh{};
};

class TCoverageModel {
 public:
  // Follows another device (or none): everything starts again.
  void SetSource(const dinput::TFrameRing* ring, int axes);
  // Coverage and statistics start again; the device stays.
  void Reset();
  // Takes the frames written since the last call. `nowUs` is the monotonic
  // clock, for the last second's figures.
  void Consume(std::int64_t nowUs);

  const std::vector<TAxisCoverage>& Axes() const { return FAxes; }
  // The values each axis took since the last reset (the first 65536
  // distinct ones).
  const std::map<std::int32_t, int>& ValuesOf(std::size_t axis) const { return FValues[axis]; }
  const std::array<std::uint32_t, dinput::kMaxFrameButtons>& Presses() const { return FPresses; }
  const std::array<std::set<std::uint32_t>, 4>& HatsSeen() const { return FHats; }
  const TRateFigures& LastSecond() const { return FLastSecond; }
  // The report timing since the last reset, as people compare it; the
  // polling database's figure is of the stick's changes.
  TRateRunFigures Run() const { return FRun.Figures(); }
  const TIntervalHistogram& Histogram() const { return FHistogram; }
  std::uint64_t FramesSeen() const { return FFrames; }
  // How long it has measured since the source was set or Reset, by the
  // clock its Consume calls gave; 0 before the second.
  double Seconds() const {
    return FFirstConsumeUs < 0 ? 0 : static_cast<double>(FLastConsumeUs - FFirstConsumeUs) / 1e6;
  }
  // Frames this model lost (it fell more than a ring behind), and the times
  // the kernel's buffer overflowed, since the source was set or Reset.
  std::uint64_t FramesLost() const { return FLost; }
  std::uint64_t KernelOverflows() const;
  const dinput::TFrame* Newest() const { return FHasNewest ? &FNewest : nullptr; }

  // The stick view: two native axes (by their place in the frame), with
  // their ranges; -1 for none. Choosing starts the stick's picture again.
  void SetStickAxes(int x, int y, std::int32_t minX, std::int32_t maxX, std::int32_t minY,
                    std::int32_t maxY);
  int StickX() const { return FStickX; }
  int StickY() const { return FStickY; }
  const TStickShape& Stick() const { return FStick; }

 private:
  void Take(const dinput::TFrame& f);

  const dinput::TFrameRing* FRing = nullptr;
  dinput::TFrameCursor FCursor;
  int FAxisCount = 0;
  std::vector<TAxisCoverage> FAxes;
  std::vector<std::map<std::int32_t, int>> FValues;
  std::array<std::uint32_t, dinput::kMaxFrameButtons> FPresses{};
  std::array<std::set<std::uint32_t>, 4> FHats;
  decltype(dinput::TFrame::Buttons) FPrevButtons{};
  TIntervalHistogram FHistogram;
  // The stamps of recent frames, for the last second's figures.
  std::vector<std::int64_t> FRecent;
  std::size_t FRecentNext = 0;
  std::int64_t FPrevStamp = -1;
  std::uint32_t FPrevSeries = 0;
  std::int64_t FFirstConsumeUs = -1, FLastConsumeUs = -1;
  TRateFigures FLastSecond;
  TRateMeter FRun;
  std::uint64_t FFrames = 0, FLost = 0, FOverflowsAtStart = 0;
  dinput::TFrame FNewest;
  bool FHasNewest = false;
  int FStickX = -1, FStickY = -1;
  TStickShape FStick;
};
