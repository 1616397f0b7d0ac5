/*
 * Keeps the shape of a stick's movement from its raw samples. Add scales a sample, puts it in a
 * ring of recent points, widens the farthest radius of its direction and watches for rest; Trail,
 * Circularity and RestOffset read from that state.
 */
#include "details/StickShape.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
// Still for this many samples, within this share of the centre: at rest.
constexpr int kStillSamples = 20;
constexpr double kRestRadius = 0.3;

// Maps the range to -1 to 1: with 0 to 255 the centre and half are both 127.5, so 255 gives 1.
double Norm(std::int32_t v, std::int32_t min, std::int32_t max) {
  if (max <= min) return 0;
  const double centre = (static_cast<double>(min) + max) / 2;
  const double half = (static_cast<double>(max) - min) / 2;
  return std::clamp((v - centre) / half, -1.5, 1.5);
}
}  // namespace

void TStickShape::SetRanges(std::int32_t minX, std::int32_t maxX, std::int32_t minY,
                            std::int32_t maxY) {
  FMinX = minX;
  FMaxX = maxX;
  FMinY = minY;
  FMaxY = maxY;
  // Points and radii scaled by the former ranges would not fit the new ones.
  Reset();
}

void TStickShape::Reset() {
  FNext = FCount = 0;
  FBoundary.fill(0);
  FStill = 0;
  FHasRest = false;
}

double TStickShape::NormX(std::int32_t x) const { return Norm(x, FMinX, FMaxX); }
// A stick pushed forward reads low on Y: the picture puts it at the top.
double TStickShape::NormY(std::int32_t y) const { return Norm(y, FMinY, FMaxY); }

void TStickShape::Add(std::int32_t x, std::int32_t y) {
  const double nx = NormX(x), ny = NormY(y);
  FNow = {nx, ny};
  FTrail[FNext] = FNow;
  FNext = (FNext + 1) % kTrail;
  FCount = std::min(FCount + 1, kTrail);
  const double r = std::hypot(nx, ny);
  if (r > 1e-9) {
    double angle = std::atan2(ny, nx);
    if (angle < 0) angle += 2 * kPi;
    // A tiny negative angle plus a full turn can round to the full turn, which would land one past
    // the last sector.
    const int sector = std::min(kSectors - 1, static_cast<int>(angle / (2 * kPi) * kSectors));
    FBoundary[static_cast<std::size_t>(sector)] =
        std::max(FBoundary[static_cast<std::size_t>(sector)], r);
  }
  FStill = (FCount > 1 && x == FLastX && y == FLastY) ? FStill + 1 : 0;
  FLastX = x;
  FLastY = y;
  if (FStill >= kStillSamples && r <= kRestRadius) {
    FHasRest = true;
    FRest = FNow;
  }
}

std::vector<std::array<double, 2>> TStickShape::Trail() const {
  std::vector<std::array<double, 2>> out;
  out.reserve(FCount);
  // The oldest point: 0 until the ring is full, then FNext.
  const std::size_t first = (FNext + kTrail - FCount) % kTrail;
  for (std::size_t i = 0; i < FCount; ++i) out.push_back(FTrail[(first + i) % kTrail]);
  return out;
}

TCircularity TStickShape::Circularity() const {
  TCircularity c;
  double sum = 0;
  for (double r : FBoundary)
    if (r > 0) {
      ++c.Covered;
      sum += r;
    }
  if (c.Covered == 0) return c;
  const double mean = sum / c.Covered;
  double deviation = 0;
  for (double r : FBoundary) {
    if (r <= 0) continue;
    // Radii 1.0 and 0.8 have the mean 0.9, so both deviate by 11.1 %.
    const double d = std::fabs(r - mean) / mean * 100;
    deviation += d;
    c.WorstPct = std::max(c.WorstPct, d);
  }
  c.MeanPct = deviation / c.Covered;
  return c;
}

bool TStickShape::RestOffset(double& x, double& y) const {
  if (!FHasRest) return false;
  x = FRest[0];
  y = FRest[1];
  return true;
}
