/*
 * Draws a stick's shape layer by layer onto a transparent image: frame and dead zone first, then
 * trail, boundary and mean circle, and the position now last, so that it lies on top. The drawing
 * depends on nothing but its arguments and needs no widget. The widget keeps a shape pointer and
 * the dead zone, and renders a fresh image at its own size for each paint event.
 */
#include "details/StickView.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

QImage RenderStick(const TStickShape* shape, double flatX, double flatY, QSize size,
                   const QPalette& palette, const QFont& font) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setFont(font);
  p.setRenderHint(QPainter::Antialiasing);
  // Leaves a margin of 4 pixels at each side of the shorter edge: 220 by 220 gives a side of 212
  // and a half of 106.
  const int side = std::min(size.width(), size.height()) - 8;
  const QRectF square((size.width() - side) / 2.0, (size.height() - side) / 2.0, side, side);
  const QPointF centre = square.center();
  const double half = side / 2.0;
  // Maps -1..1 to the square; y is not flipped, so positive y lies below the centre.
  const auto at = [&](double x, double y) { return centre + QPointF(x * half, y * half); };
  const QColor text = palette.color(QPalette::Text);
  const QColor mid = palette.color(QPalette::Mid);
  const QColor stick = palette.color(QPalette::Highlight);
  p.fillRect(square, palette.color(QPalette::Base));
  p.setPen(QPen(mid, 1));
  p.drawRect(square);
  p.setPen(QPen(mid, 1, Qt::DashLine));
  p.drawLine(at(-1, 0), at(1, 0));
  p.drawLine(at(0, -1), at(0, 1));
  p.setPen(QPen(mid, 1));
  p.drawEllipse(centre, half, half);  // the circle for reference
  if (flatX > 0 || flatY > 0) {       // the dead zone the device reports
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 200, 0, 70));
    p.drawRect(QRectF(at(-flatX, -flatY), at(flatX, flatY)));
  }
  if (!shape || !shape->Any()) {
    p.setPen(text);
    p.drawText(square, Qt::AlignCenter, QStringLiteral("circle the stick"));
    return image;
  }
  // Where it has been.
  QColor trail = stick;
  trail.setAlpha(60);
  p.setPen(QPen(trail, 2));
  for (const auto& pt : shape->Trail()) p.drawPoint(at(pt[0], pt[1]));
  // The outer boundary, and its circle.
  const auto& bound = shape->Boundary();
  double sum = 0;
  int covered = 0;
  constexpr double kPi = 3.14159265358979323846;
  // A sector is drawn at its middle angle: sector 0 covers 0 to 5 degrees and its point sits at
  // 2.5.
  const auto point = [&](int s) {
    const double r = bound[static_cast<std::size_t>(s)];
    const double a = (s + 0.5) * 2 * kPi / TStickShape::kSectors;
    return at(r * std::cos(a), r * std::sin(a));
  };
  for (double r : bound)
    if (r > 0) {
      sum += r;
      ++covered;
    }
  // Fewer than three points make no outline, and the test also keeps the division by `covered`
  // below from meeting 0.
  if (covered > 2) {
    p.setPen(QPen(QColor(230, 0, 0), 1.5));
    p.setBrush(Qt::NoBrush);
    // Only what was circled: a partly covered circle keeps its gaps.
    const auto runs = shape->BoundaryRuns();
    for (const auto& run : runs) {
      QPolygonF line;
      for (int s : run) line << point(s);
      if (covered == TStickShape::kSectors)
        p.drawPolygon(line);
      else
        p.drawPolyline(line);
    }
    p.setPen(QPen(QColor(0, 160, 0), 1, Qt::DotLine));
    // Empty sectors stay out of the mean: 36 sectors at 0.9 give 0.9, not 0.45.
    const double mean = sum / covered;
    p.drawEllipse(centre, mean * half, mean * half);
  }
  // The centre mark, and the stick now.
  p.setPen(QPen(text, 1));
  p.drawLine(centre + QPointF(-5, 0), centre + QPointF(5, 0));
  p.drawLine(centre + QPointF(0, -5), centre + QPointF(0, 5));
  const auto now = shape->Now();
  p.setPen(Qt::NoPen);
  p.setBrush(stick);
  p.drawEllipse(at(now[0], now[1]), 5, 5);
  return image;
}

TStickView::TStickView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("StickView"));
  setMinimumSize(160, 160);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void TStickView::SetShape(const TStickShape* shape, double flatX, double flatY) {
  // The pointer is kept, not the shape, so the shape must outlive its use here or be replaced with
  // null first.
  FShape = shape;
  FFlatX = flatX;
  FFlatY = flatY;
  update();
}

void TStickView::paintEvent(QPaintEvent*) {
  QPainter(this).drawImage(0, 0, RenderStick(FShape, FFlatX, FFlatY, size(), palette(), font()));
}
