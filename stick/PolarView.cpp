/*
 * Draws a stick's picture in units of the half range, 1 being the range's edge, and turns them
 * into pixels through one lambda, `at`. The layers go from back to front: background and guide
 * lines, reference circle and square, trail, boundary, centre cross, the stick now, legend.
 * RenderPolar keeps no state between calls; TPolarView holds the last picture given and has it
 * rendered afresh at each paint.
 */
#include "stick/PolarView.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace stick {

QImage RenderPolar(const TPolarPicture& picture, QSize size, const QPalette& palette,
                   const QFont& font) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and the margin around the square is not painted below.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setFont(font);
  p.setRenderHint(QPainter::Antialiasing);
  // Room for a square gate's corners (141%) inside the picture.
  const int side = std::min(size.width(), size.height()) - 8;
  const QRectF area((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side);
  const QPointF centre = area.center();
  // At 240 by 240, side is 232 and unit 116 / 1.45 = 80 pixels: a reach of 141% is 113 pixels,
  // within the 116.
  const double unit = side / 2.0 / 1.45;
  // y up on the screen.
  const auto at = [&](double x, double y) { return centre + QPointF(x * unit, -y * unit); };
  const QColor text = palette.color(QPalette::Text);
  const QColor mid = palette.color(QPalette::Mid);
  p.fillRect(area, palette.color(QPalette::Base));
  p.setPen(QPen(mid, 1, Qt::DashLine));
  p.drawLine(at(-1.4, 0), at(1.4, 0));
  p.drawLine(at(0, -1.4), at(0, 1.4));
  p.drawLine(at(-1, -1), at(1, 1));
  p.drawLine(at(-1, 1), at(1, -1));
  // The references: the range's circle, and its square (a square gate).
  p.setPen(QPen(QColor(0, 160, 0), 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(centre, unit, unit);
  p.setPen(QPen(QColor(40, 110, 230), 1.2, Qt::DotLine));
  p.drawRect(QRectF(at(-1, 1), at(1, -1)));
  QColor trail = palette.color(QPalette::Highlight);
  trail.setAlpha(70);
  p.setPen(QPen(trail, 2));
  for (const auto& pt : picture.Trail) p.drawPoint(at(pt[0], pt[1]));
  if (picture.HasBoundary) {
    constexpr double kPi = 3.14159265358979323846;
    p.setPen(QPen(QColor(230, 0, 0), 1.8));
    QPolygonF run;
    // A single degree between two gaps draws nothing, since a line needs two points.
    const auto flush = [&] {
      if (run.size() > 1) p.drawPolyline(run);
      run.clear();
    };
    // Degree 360 reads entry 0 again, which joins 359 to 0 and closes the curve. Points sit
    // mid-degree: entry 90 is drawn at 90.5 degrees.
    for (int d = 0; d <= 360; ++d) {
      const double r = picture.Boundary[static_cast<std::size_t>(d % 360)] / 100;
      if (r <= 0) {
        flush();  // a gap stays a gap
        continue;
      }
      const double a = (d + 0.5) * kPi / 180;
      run << at(r * std::cos(a), r * std::sin(a));
    }
    flush();
  }
  p.setPen(QPen(text, 1));
  p.drawLine(centre + QPointF(-5, 0), centre + QPointF(5, 0));
  p.drawLine(centre + QPointF(0, -5), centre + QPointF(0, 5));
  if (picture.HasNow) {
    p.setPen(Qt::NoPen);
    p.setBrush(palette.color(QPalette::Highlight));
    p.drawEllipse(at(picture.Now[0], picture.Now[1]), 5, 5);
  }
  p.setPen(text);
  p.drawText(area.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignTop,
             QStringLiteral("red: reached\ngreen: circle\nblue: square gate"));
  return image;
}

TPolarView::TPolarView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PolarView"));
  setMinimumSize(240, 240);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TPolarView::SetPicture(TPolarPicture picture) {
  FPicture = std::move(picture);
  update();
}

void TPolarView::paintEvent(QPaintEvent*) {
  QPainter(this).drawImage(0, 0, RenderPolar(FPicture, size(), palette(), font()));
}

}  // namespace stick
