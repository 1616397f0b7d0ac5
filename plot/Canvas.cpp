#include "plot/Canvas.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// Dash lengths of cosmetic pens: 18 on, 6 off; dots 3 on, 3 off.
bool PatternOn(EPenStyle style, int n) {
  switch (style) {
    case EPenStyle::Dash: return n % 24 < 18;
    case EPenStyle::Dot: return n % 6 < 3;
    default: return true;
  }
}

}  // namespace

void TCanvas::Begin() {
  // One detach per line, not per pixel.
  FBits = FImage.bits();
  FStride = FImage.bytesPerLine();
  FWidth = FImage.width();
  FHeight = FImage.height();
}

void TCanvas::Plot(int x, int y, QRgb colour) {
  if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return;
  QRgb& pixel = reinterpret_cast<QRgb*>(FBits + static_cast<qsizetype>(y) * FStride)[x];
  if (pixel == colour) return;
  pixel = colour;
  // Only what really changed is repainted: the grid redrawn across the
  // whole width at every sample changes a few columns, not the chart.
  if (x < FDirtyLeft) FDirtyLeft = x;
  if (x > FDirtyRight) FDirtyRight = x;
  if (y < FDirtyTop) FDirtyTop = y;
  if (y > FDirtyBottom) FDirtyBottom = y;
}

void TCanvas::Dot(int x, int y, QRgb colour) {
  if (PenWidth <= 1) {
    Plot(x, y, colour);
    return;
  }
  // A wide pen paints a square of its width around each point of the path;
  // an even width leans up and to the left, as GDI's pen rectangles do.
  const int lo = -(PenWidth / 2), hi = lo + PenWidth - 1;
  for (int dy = lo; dy <= hi; ++dy)
    for (int dx = lo; dx <= hi; ++dx) Plot(x + dx, y + dy, colour);
}

void TCanvas::LineTo(int x1, int y1) {
  Begin();
  if (FPos.y() == y1 || FPos.x() == x1) {
    StraightLineTo(x1, y1);
    return;
  }
  int x = FPos.x(), y = FPos.y();
  const int dx = std::abs(x1 - x), dy = std::abs(y1 - y);
  const int sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
  // Bresenham along the major axis; the end point itself is not painted.
  int err = (dx > dy ? dx : -dy) / 2;
  for (int n = 0; x != x1 || y != y1; ++n) {
    Dot(x, y, PatternOn(PenStyle, n) ? PenColor : BrushColor);
    const int e = err;
    if (e > -dx) {
      err -= dy;
      x += sx;
    }
    if (e < dy) {
      err += dx;
      y += sy;
    }
  }
  FPos = QPoint(x1, y1);
}

// Horizontal and vertical lines, the chart's grid, cursor, erase and marker
// lines, painted a row or a column at a time: the same pixels as the
// general path, without its per-pixel stepping.
void TCanvas::StraightLineTo(int x1, int y1) {
  const int x0 = FPos.x(), y0 = FPos.y();
  FPos = QPoint(x1, y1);
  if (x0 == x1 && y0 == y1) return;
  const bool horizontal = y0 == y1;
  const int from = horizontal ? x0 : y0, to = horizontal ? x1 : y1;
  const int step = from < to ? 1 : -1;
  if (PenStyle == EPenStyle::Solid) {
    // The union of the pen's squares along the line, its end left out.
    const int lo = -(PenWidth / 2), hi = lo + std::max(PenWidth, 1) - 1;
    const int first = std::min(from, to - step), last = std::max(from, to - step);
    const int fixed = horizontal ? y0 : x0;
    for (int a = fixed + lo; a <= fixed + hi; ++a)
      for (int b = first + lo; b <= last + hi; ++b)
        horizontal ? Plot(b, a, PenColor) : Plot(a, b, PenColor);
    return;
  }
  for (int n = 0, v = from; v != to; ++n, v += step)
    horizontal ? Dot(v, y0, PatternOn(PenStyle, n) ? PenColor : BrushColor)
               : Dot(x0, v, PatternOn(PenStyle, n) ? PenColor : BrushColor);
}

void TCanvas::FillRect(const QRect& r) {
  Begin();
  const QRect area = r.intersected(FImage.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) Plot(x, y, BrushColor);
}

QRect TCanvas::TakeDirty() {
  if (FDirtyLeft > FDirtyRight) return {};
  const QRect r(QPoint(FDirtyLeft, FDirtyTop), QPoint(FDirtyRight, FDirtyBottom));
  FDirtyLeft = FDirtyTop = INT_MAX;
  FDirtyRight = FDirtyBottom = INT_MIN;
  return r;
}
