// Two axes seen as a stick: where it has been (the trail), the outer
// boundary drawn by circling it, and how round that boundary is. Positions
// are taken natively and normalised so that the range's centre is 0 and its
// ends are -1 and 1 on each axis.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct TCircularity {
  int Covered = 0;     // angle sectors the boundary reached
  double MeanPct = 0;  // mean deviation of the boundary from a circle
  double WorstPct = 0;
};

class TStickShape {
 public:
  static constexpr int kSectors = 72;  // 5 degrees each
  static constexpr std::size_t kTrail = 4096;

  void SetRanges(std::int32_t minX, std::int32_t maxX, std::int32_t minY, std::int32_t maxY);
  void Reset();
  // A position, with the kernel's stamp of its frame.
  void Add(std::int32_t x, std::int32_t y, std::int64_t timeUs);
  // The clock moves on (the same clock as the stamps): a stick left alone
  // sends nothing, and is at rest all the same.
  void Settle(std::int64_t nowUs);

  double NormX(std::int32_t x) const;
  double NormY(std::int32_t y) const;
  // The newest position, and the trail oldest first.
  bool Any() const { return FCount > 0; }
  std::array<double, 2> Now() const { return FNow; }
  std::vector<std::array<double, 2>> Trail() const;
  // The outer boundary: the farthest radius seen in each sector (0: none).
  const std::array<double, kSectors>& Boundary() const { return FBoundary; }
  // The boundary as runs of neighbouring sectors that have a radius, each
  // in drawing order (a run may wrap past the last sector); one run of
  // every sector is the closed outline. A gap is drawn as a gap, never as a
  // line across it.
  std::vector<std::vector<int>> BoundaryRuns() const;
  // Deviation from the circle of the boundary's mean radius, about the
  // range's centre: 0% for a round gate, about 10% mean (23% worst) for a
  // square one.
  TCircularity Circularity() const;
  // Where the stick rests: the last place near the centre where it stayed,
  // silent or jittering by a few counts, for a while (by the stamps), as a
  // share of the half range; none yet: false.
  bool RestOffset(double& x, double& y) const;

 private:
  std::int32_t FMinX = 0, FMaxX = 0, FMinY = 0, FMaxY = 0;
  std::vector<std::array<double, 2>> FTrail = std::vector<std::array<double, 2>>(kTrail);
  std::size_t FNext = 0, FCount = 0;
  std::array<double, kSectors> FBoundary{};
  std::array<double, 2> FNow{};
  // Where the stick is staying now: the first position of the stay, its
  // stamp, and the sum of the positions since.
  bool FStaying = false;
  std::int32_t FStayX = 0, FStayY = 0;
  std::int64_t FStaySinceUs = 0;
  double FStaySumX = 0, FStaySumY = 0;
  int FStayCount = 0;
  bool FHasRest = false;
  std::array<double, 2> FRest{};
};
