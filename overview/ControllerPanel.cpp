/*
 * Draws one controller in two layers: a cached picture of what stays the same, and over it the
 * highlight, bars, lit lamps and hat dots of the newest frame. SetInfo and SetParts drop the
 * picture and have Measure lay out the rows again; Show only stores the state and asks for a
 * repaint when something shown differs. Painting rebuilds the picture if it is missing and draws
 * the moving parts on top. Both layers use the same geometry fields, so Measure has to run before
 * either is painted.
 */
#include "overview/ControllerPanel.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>
#include <algorithm>
#include <bit>
#include <cstring>

#include "measure/Format.h"

namespace {

constexpr int kPad = 6;
constexpr int kBarWidth = 150;

bool SameShown(const dinput::TFrame& a, const dinput::TFrame& b, std::size_t axes) {
  return a.Buttons == b.Buttons && a.Pov == b.Pov &&
         std::memcmp(a.Values.data(), b.Values.data(), axes * sizeof(a.Values[0])) == 0;
}

}  // namespace

TControllerPanel::TControllerPanel(int device, QWidget* parent) : QWidget(parent), FDevice(device) {
  setObjectName(QStringLiteral("pnController%1").arg(device));
  // Qt then does not clear the background before a paint; the static picture, drawn first, covers
  // the old content instead.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setToolTip(QStringLiteral("Double-click to pick this controller in the main window"));
  Measure();
}

void TControllerPanel::SetInfo(const dinput::TNativeInfo& info) {
  FInfo = info;
  FButtons = static_cast<int>(std::min<std::size_t>(info.Buttons.size(), dinput::kMaxFrameButtons));
  FStatic = QPixmap();
  Measure();
  updateGeometry();
  update();
}

void TControllerPanel::SetParts(const QString& parts) {
  if (parts == FParts) return;
  FParts = parts;
  FStatic = QPixmap();
  Measure();
  updateGeometry();
  update();
}

void TControllerPanel::Show(const dinput::TFrame& frame, const TControlId& highlight) {
  // The time stamp is not compared, so after this early return FFrame may keep an older stamp with
  // the same values.
  if (highlight == FHighlight && SameShown(frame, FFrame, FInfo.Axes.size())) return;
  FFrame = frame;
  FHighlight = highlight;
  update();
}

void TControllerPanel::changeEvent(QEvent* e) {
  if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange ||
      e->type() == QEvent::StyleChange) {
    // The picture has the old font and colours painted in, and the layout depends on the font's
    // metrics.
    FStatic = QPixmap();
    Measure();
    updateGeometry();
  }
  QWidget::changeEvent(e);
}

// Computes the layout from top to bottom, each block starting where the one above ends, so the
// order of the lines matters. FInfo, FButtons and FParts have to be set before the call.
void TControllerPanel::Measure() {
  const QFontMetrics m(font());
  FLine = m.height() + 4;
  FNameWidth = m.horizontalAdvance(QStringLiteral("ABS_THROTTLE")) + kPad;
  for (const auto& a : FInfo.Axes)
    FNameWidth = std::max(FNameWidth, m.horizontalAdvance(QString::fromStdString(a.Name)) + kPad);
  FValueWidth = m.horizontalAdvance(QStringLiteral("-2147483648"));
  FWidth = kPad + FNameWidth + kBarWidth + kPad + FValueWidth + kPad;
  FLamp = std::max(m.horizontalAdvance(QStringLiteral("888")) + 6, m.height() + 4);
  // At least 1, because ControlRect divides by it. With a width of 300 and lamps of 29, (300 - 12)
  // / 32 gives 9 a row.
  FLampsPerRow = std::max(1, (FWidth - 2 * kPad) / (FLamp + 3));
  FCompass = 3 * m.height();
  FAxesTop = kPad + (FParts.isEmpty() ? 2 : 3) * FLine + kPad;
  FLampsTop = FAxesTop + static_cast<int>(FInfo.Axes.size()) * FLine + kPad;
  // Rounds up: 12 buttons at 9 a row take (12 + 8) / 9 = 2 rows, and no buttons take none.
  const int lampRows = (FButtons + FLampsPerRow - 1) / FLampsPerRow;
  FHatsTop = FLampsTop + lampRows * (FLamp + 3) + (lampRows ? kPad : 0);
  FHeight = FHatsTop + (FInfo.Hats ? FCompass + FLine + kPad : 0) + kPad;
}

QSize TControllerPanel::sizeHint() const { return {FWidth, FHeight}; }

// Shared by both paint layers, so a lit lamp falls exactly on its unlit one. At 9 lamps a row,
// button index 10 is in column 1 of row 1, both counted from 0.
QRect TControllerPanel::ControlRect(const TControlId& c) const {
  switch (c.Kind) {
    case TControlId::EKind::Axis:
      return {kPad / 2, FAxesTop + c.Index * FLine, FWidth - kPad, FLine};
    case TControlId::EKind::Button:
      return {kPad + (c.Index % FLampsPerRow) * (FLamp + 3),
              FLampsTop + (c.Index / FLampsPerRow) * (FLamp + 3), FLamp, FLamp};
    case TControlId::EKind::Hat:
      return {kPad + c.Index * (FCompass + 2 * kPad), FHatsTop, FCompass, FCompass + FLine};
    default: return {};
  }
}

void TControllerPanel::PaintStatic(QPainter& p) {
  const QPalette& pal = palette();
  p.fillRect(QRect(0, 0, FWidth, FHeight), pal.color(QPalette::Window));
  p.setPen(pal.color(QPalette::Mid));
  p.drawRect(QRect(0, 0, FWidth, FHeight).adjusted(0, 0, -1, -1));
  const QColor text = pal.color(QPalette::WindowText);

  // The header: name; index and node.
  QFont bold = font();
  bold.setBold(true);
  p.setFont(bold);
  p.setPen(text);
  const QFontMetrics m(font());
  p.drawText(QRect(kPad, kPad, FWidth - 2 * kPad, FLine), Qt::AlignVCenter | Qt::AlignLeft,
             m.elidedText(QString::fromStdString(Printable(FInfo.Name)), Qt::ElideRight,
                          FWidth - 2 * kPad));
  p.setFont(font());
  p.drawText(QRect(kPad, kPad + FLine, FWidth - 2 * kPad, FLine), Qt::AlignVCenter | Qt::AlignLeft,
             QStringLiteral("Index %1 · %2")
                 .arg(FDevice)
                 .arg(QString::fromStdString(Printable(FInfo.Node))));
  if (!FParts.isEmpty())
    p.drawText(QRect(kPad, kPad + 2 * FLine, FWidth - 2 * kPad, FLine),
               Qt::AlignVCenter | Qt::AlignLeft,
               m.elidedText(FParts, Qt::ElideRight, FWidth - 2 * kPad));
  // The axes' names and empty bars.
  for (std::size_t i = 0; i < FInfo.Axes.size() && i < dinput::kMaxNativeAxes; ++i) {
    const int y = FAxesTop + static_cast<int>(i) * FLine;
    p.setPen(text);
    p.drawText(QRect(kPad, y, FNameWidth, FLine), Qt::AlignVCenter | Qt::AlignLeft,
               QString::fromStdString(FInfo.Axes[i].Name));
    const QRect bar(kPad + FNameWidth, y + 3, kBarWidth, FLine - 6);
    p.fillRect(bar, pal.color(QPalette::Base));
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(bar.adjusted(0, 0, -1, -1));
  }
  // The lamps, unlit.
  QFont small = font();
  small.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.8));
  p.setFont(small);
  for (int b = 0; b < FButtons; ++b) {
    const QRect lamp = ControlRect({TControlId::EKind::Button, b});
    p.setPen(pal.color(QPalette::Mid));
    p.setBrush(pal.color(QPalette::Base));
    p.drawRoundedRect(lamp.adjusted(0, 0, -1, -1), 3, 3);
    p.setPen(text);
    p.drawText(lamp, Qt::AlignCenter, QString::number(b + 1));
  }
  p.setFont(font());
  // The compasses.
  for (int h = 0; h < FInfo.Hats && h < 4; ++h) {
    const QRect box = ControlRect({TControlId::EKind::Hat, h});
    const QRect circle(box.left(), box.top(), FCompass, FCompass);
    p.setPen(pal.color(QPalette::Mid));
    p.setBrush(pal.color(QPalette::Base));
    p.drawEllipse(circle.adjusted(1, 1, -1, -1));
    const QPointF c = QRectF(circle).center();
    const double r = FCompass / 2.0 - 5;
    // Eight marks, clockwise from the top: the y axis points down, so the cosine is subtracted.
    // For d = 2 the angle is 90 degrees and the mark is at the right.
    for (int d = 0; d < 8; ++d) {
      const double angle = qDegreesToRadians(45.0 * d);
      p.drawPoint(QPointF(c.x() + r * std::sin(angle), c.y() - r * std::cos(angle)));
    }
    p.setPen(text);
    p.drawText(QRect(box.left() - kPad, circle.bottom(), FCompass + 2 * kPad, FLine),
               Qt::AlignCenter, QStringLiteral("Hat %1").arg(h + 1));
  }
}

void TControllerPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const qreal ratio = devicePixelRatioF();
  // A new ratio, as after a move to another screen, needs a new picture: its size is in device
  // pixels, so 300 by 200 at ratio 1.5 becomes 450 by 300.
  if (FStatic.isNull() || FStatic.devicePixelRatio() != ratio) {
    FStatic = QPixmap(QSize(FWidth, FHeight) * ratio);
    FStatic.setDevicePixelRatio(ratio);
    QPainter s(&FStatic);
    PaintStatic(s);
  }
  p.drawPixmap(0, 0, FStatic);
  const QPalette& pal = palette();
  const QColor text = pal.color(QPalette::WindowText);
  const QColor accent = pal.color(QPalette::Highlight);

  // The frame around the control that moved last.
  if (FHighlight.Kind != TControlId::EKind::None) {
    QColor fill = accent;
    // Translucent, since the names and unlit lamps are already painted underneath; the bars' fill
    // and the lit lamps come later and go over it.
    fill.setAlpha(60);
    p.fillRect(ControlRect(FHighlight).adjusted(-2, -1, 2, 1), fill);
    p.setPen(QPen(accent, 2));
    p.drawRect(ControlRect(FHighlight).adjusted(-2, -1, 2, 1));
  }

  // The axes: the bar's fill and the value.
  p.setPen(text);
  for (std::size_t i = 0; i < FInfo.Axes.size() && i < dinput::kMaxNativeAxes; ++i) {
    const auto& a = FInfo.Axes[i];
    const int y = FAxesTop + static_cast<int>(i) * FLine;
    const QRect bar(kPad + FNameWidth, y + 3, kBarWidth, FLine - 6);
    const double span = static_cast<double>(a.Max) - a.Min;
    // Clamped so that a value outside the stated range cannot draw past the bar; an empty range
    // gives an empty bar. The number beside it is the value as reported.
    const double at = span > 0 ? std::clamp((FFrame.Values[i] - a.Min) / span, 0.0, 1.0) : 0;
    // The fill stays inside the one-pixel frame: of 150 pixels 148 are left, and half way fills
    // 74.
    p.fillRect(QRect(bar.left() + 1, bar.top() + 1,
                     static_cast<int>(std::lround(at * (bar.width() - 2))), bar.height() - 2),
               accent);
    p.drawText(QRect(bar.right() + kPad, y, FValueWidth, FLine), Qt::AlignVCenter | Qt::AlignRight,
               QString::number(FFrame.Values[i]));
  }

  // The lamps lit while pressed.
  QFont small = font();
  // Has to match the size in PaintStatic, or a number would change size when its lamp lights.
  small.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.8));
  p.setFont(small);
  for (std::size_t w = 0; w < FFrame.Buttons.size(); ++w)
    for (std::uint64_t on = FFrame.Buttons[w]; on; on &= on - 1) {
      const int b = static_cast<int>(w * 64) + std::countr_zero(on);
      // Bits come in rising order, so the rest of this word has no lamp either.
      if (b >= FButtons) break;
      const QRect lamp = ControlRect({TControlId::EKind::Button, b});
      p.setPen(pal.color(QPalette::Mid));
      p.setBrush(accent);
      p.drawRoundedRect(lamp.adjusted(0, 0, -1, -1), 3, 3);
      p.setPen(pal.color(QPalette::HighlightedText));
      p.drawText(lamp, Qt::AlignCenter, QString::number(b + 1));
    }
  p.setFont(font());

  // The hats: the dot where each points.
  p.setPen(Qt::NoPen);
  p.setBrush(accent);
  for (int h = 0; h < FInfo.Hats && h < 4; ++h) {
    const QRect box = ControlRect({TControlId::EKind::Hat, h});
    const QPointF c = QRectF(QRect(box.left(), box.top(), FCompass, FCompass)).center();
    const double r = FCompass / 2.0 - 5;
    const std::uint32_t pov = FFrame.Pov[static_cast<std::size_t>(h)];
    // Stays in the middle for a centred hat or a value out of range. Otherwise the value is
    // hundredths of a degree clockwise from the top: 9000 puts the dot at the right.
    QPointF dot = c;
    if (pov != 0xFFFFFFFFu && pov < 36000) {
      const double angle = qDegreesToRadians(pov / 100.0);
      dot = QPointF(c.x() + r * std::sin(angle), c.y() - r * std::cos(angle));
    }
    p.drawEllipse(dot, 4, 4);
  }
}

void TControllerPanel::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) emit DoubleClicked(FDevice);
  QWidget::mouseDoubleClickEvent(e);
}
