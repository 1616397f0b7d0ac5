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
  void Add(std::int32_t x, std::int32_t y);

  double NormX(std::int32_t x) const;
  double NormY(std::int32_t y) const;
  // The newest position, and the trail oldest first.
  bool Any() const { return FCount > 0; }
  std::array<double, 2> Now() const { return FNow; }
  std::vector<std::array<double, 2>> Trail() const;
  // The outer boundary: the farthest radius seen in each sector (0: none).
  const std::array<double, kSectors>& Boundary() const { return FBoundary; }
  // Deviation from the circle of the boundary's mean radius, about the
  // range's centre: 0% for a round gate, about 10% mean (23% worst) for a
  // square one.
  TCircularity Circularity() const;
  // Where the stick rests: the last position it held still (unchanged for
  // a while) near the centre, as a share of the half range; none yet: false.
  bool RestOffset(double& x, double& y) const;

 private:
  std::int32_t FMinX = 0, FMaxX = 0, FMinY = 0, FMaxY = 0;
  std::vector<std::array<double, 2>> FTrail = std::vector<std::array<double, 2>>(kTrail);
  std::size_t FNext = 0, FCount = 0;
  std::array<double, kSectors> FBoundary{};
  std::array<double, 2> FNow{};
  std::int32_t FLastX = 0, FLastY = 0;
  int FStill = 0;
  bool FHasRest = false;
  std::array<double, 2> FRest{};
};
