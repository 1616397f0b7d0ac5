#include "plot/Canvas.h"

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

void TCanvas::Plot(int x, int y, QRgb colour) {
  if (x < 0 || y < 0 || x >= FImage.width() || y >= FImage.height()) return;
  reinterpret_cast<QRgb*>(FImage.scanLine(y))[x] = colour;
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
  int x = FPos.x(), y = FPos.y();
  const int dx = std::abs(x1 - x), dy = std::abs(y1 - y);
  const int sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
  const int half = PenWidth / 2;
  if (dx || dy) {
    const QRect span =
        QRect(QPoint(std::min(x, x1), std::min(y, y1)), QPoint(std::max(x, x1), std::max(y, y1)))
            .adjusted(-half, -half, half, half);
    FDirty = FDirty.united(span.intersected(FImage.rect()));
  }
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

void TCanvas::FillRect(const QRect& r) {
  const QRect area = r.intersected(FImage.rect());
  for (int y = area.top(); y <= area.bottom(); ++y) {
    QRgb* line = reinterpret_cast<QRgb*>(FImage.scanLine(y));
    for (int x = area.left(); x <= area.right(); ++x) line[x] = BrushColor;
  }
  FDirty = FDirty.united(area);
}

QRect TCanvas::TakeDirty() {
  const QRect r = FDirty;
  FDirty = QRect();
  return r;
}
