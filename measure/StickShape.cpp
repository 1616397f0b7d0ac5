/*
 * Follows a two-axis position in normalised coordinates and derives a trail, an outer boundary and
 * a rest point from it. Each Add writes the trail ring, raises the radius of one angle sector and
 * extends or restarts the current stay. Settle turns a long enough stay near the centre into the
 * rest point; Add calls it, and it can also be called alone as time passes. Ranges have to be set
 * first, since an empty range normalises every position to 0.
 */
#include "measure/StickShape.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.14159265358979323846;
// Staying this long within a few counts, within this share of the centre:
// at rest.
constexpr std::int64_t kRestUs = 300000;
constexpr double kRestRadius = 0.3;

// A few counts of jitter: 0.5% of the range, and at least 4.
std::int64_t Jitter(std::int32_t min, std::int32_t max) {
  // A range of 0 to 1023 allows 5 counts; 0 to 255 would allow only 1, so the minimum of 4
  // applies.
  return std::max<std::int64_t>(4, (static_cast<std::int64_t>(max) - min) / 200);
}

double Norm(std::int32_t v, std::int32_t min, std::int32_t max) {
  if (max <= min) return 0;
  const double centre = (static_cast<double>(min) + max) / 2;
  const double half = (static_cast<double>(max) - min) / 2;
  // Values outside the declared range may go past 1, but only to 1.5, so a stray reading cannot
  // stretch the boundary without limit.
  return std::clamp((v - centre) / half, -1.5, 1.5);
}
}  // namespace

void TStickShape::SetRanges(std::int32_t minX, std::int32_t maxX, std::int32_t minY,
                            std::int32_t maxY) {
  FMinX = minX;
  FMaxX = maxX;
  FMinY = minY;
  FMaxY = maxY;
  Reset();
}

void TStickShape::Reset() {
  // The old trail entries stay in memory but are unreachable once the count is 0.
  FNext = FCount = 0;
  FBoundary.fill(0);
  FStaying = false;
  FHasRest = false;
}

double TStickShape::NormX(std::int32_t x) const { return Norm(x, FMinX, FMaxX); }
// A stick pushed forward reads low on Y: the picture puts it at the top.
double TStickShape::NormY(std::int32_t y) const { return Norm(y, FMinY, FMaxY); }

void TStickShape::Add(std::int32_t x, std::int32_t y, std::int64_t timeUs) {
  const double nx = NormX(x), ny = NormY(y);
  FNow = {nx, ny};
  FTrail[FNext] = FNow;
  FNext = (FNext + 1) % kTrail;
  FCount = std::min(FCount + 1, kTrail);
  const double r = std::hypot(nx, ny);
  // The exact centre has no direction, so it belongs to no sector.
  if (r > 1e-9) {
    double angle = std::atan2(ny, nx);
    if (angle < 0) angle += 2 * kPi;
    // Straight along negative Y, atan2 gives -90 degrees, which becomes 270 and sector 54. The min
    // catches an angle that rounds to a full turn and would give index 72.
    const int sector = std::min(kSectors - 1, static_cast<int>(angle / (2 * kPi) * kSectors));
    FBoundary[static_cast<std::size_t>(sector)] =
        std::max(FBoundary[static_cast<std::size_t>(sector)], r);
  }
  // Compared with the first position of the stay, not the previous one, so a slow drift ends the
  // stay once it exceeds the jitter.
  const bool near = FStaying &&
                    std::abs(static_cast<std::int64_t>(x) - FStayX) <= Jitter(FMinX, FMaxX) &&
                    std::abs(static_cast<std::int64_t>(y) - FStayY) <= Jitter(FMinY, FMaxY);
  if (!near) {
    FStaying = true;
    FStayX = x;
    FStayY = y;
    FStaySinceUs = timeUs;
    FStaySumX = FStaySumY = 0;
    FStayCount = 0;
  }
  FStaySumX += nx;
  FStaySumY += ny;
  ++FStayCount;
  Settle(timeUs);
}

void TStickShape::Settle(std::int64_t nowUs) {
  if (!FStaying || nowUs - FStaySinceUs < kRestUs) return;
  // The count is never 0 here, because only Add starts a stay and it counts that sample before
  // settling.
  const std::array<double, 2> mean{FStaySumX / FStayCount, FStaySumY / FStayCount};
  if (std::hypot(mean[0], mean[1]) > kRestRadius) return;
  FHasRest = true;
  FRest = mean;
}

std::vector<std::array<double, 2>> TStickShape::Trail() const {
  std::vector<std::array<double, 2>> out;
  out.reserve(FCount);
  // Once the ring is full the oldest entry is the one to be overwritten next; before that, 3
  // entries with FNext at 3 give index 0.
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
    // Radii of 0.9 and 1.1 have a mean of 1.0, so each deviates by 10%.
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

std::vector<std::vector<int>> TStickShape::BoundaryRuns() const {
  std::vector<std::vector<int>> runs;
  int start = -1;  // a sector without a radius: runs begin after it
  for (int s = 0; s < kSectors; ++s)
    if (FBoundary[static_cast<std::size_t>(s)] <= 0) start = s;
  if (start < 0) {  // every sector: the closed outline
    runs.emplace_back();
    for (int s = 0; s < kSectors; ++s) runs.back().push_back(s);
    return runs;
  }
  std::vector<int> run;
  // Starting after a gap keeps a run that wraps in one piece: if only 71, 0 and 1 have a radius,
  // start is 70 and the run is 71, 0, 1. The last step lands on start itself, whose missing radius
  // closes a run still open.
  for (int k = 1; k <= kSectors; ++k) {
    const int s = (start + k) % kSectors;
    if (FBoundary[static_cast<std::size_t>(s)] > 0) {
      run.push_back(s);
    } else if (!run.empty()) {
      runs.push_back(std::move(run));
      run.clear();
    }
  }
  if (!run.empty()) runs.push_back(std::move(run));
  return runs;
}
