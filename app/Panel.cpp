/*
 * Widgets that turn Qt's event handlers into signals or do their own painting. The handlers that
 * emit call the base class first, so receivers act after the normal handling is done. TPlotView
 * draws from an image it does not own, while TGroupBox replaces the style's painting altogether.
 */
#include "app/Panel.h"

#include <QMouseEvent>
#include <QPainter>

void TPanel::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  emit resized();
}

void TPanel::mouseReleaseEvent(QMouseEvent* e) {
  QFrame::mouseReleaseEvent(e);
  // Qt sends the release to the widget that was pressed even if the pointer has left it; the
  // rectangle test makes dragging off cancel the click.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

void TPanel::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  QPainter p(this);
  p.drawText(rect(), Qt::AlignCenter, FCaption);
}

// The image is held by reference and must outlive the view. With these attributes Qt clears
// nothing beforehand, so the image has to cover the whole widget.
TPlotView::TPlotView(const QImage& image, QWidget* parent) : QWidget(parent), FImage(image) {
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_NoSystemBackground);
}

void TPlotView::paintEvent(QPaintEvent* e) {
  QPainter p(this);
  const QRect r = e->rect();
  p.drawImage(r.topLeft(), FImage, r);
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent* e) {
  QLabel::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}
void TLinkLabel::enterEvent(QEnterEvent* e) {
  QLabel::enterEvent(e);
  emit mouseEntered();
}
void TLinkLabel::leaveEvent(QEvent* e) {
  QLabel::leaveEvent(e);
  emit mouseLeft();
}

int TGroupBox::FrameTop() const { return QFontMetrics(font()).height() / 2; }

void TGroupBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QFontMetrics fm(font());
  // An etched frame: a shadow line with a light line inside it.
  const QRect frame = rect().adjusted(0, FrameTop(), -1, -1);
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(frame.adjusted(0, 0, -1, -1));
  p.setPen(palette().color(QPalette::Light));
  p.drawRect(frame.adjusted(1, 1, 0, 0));
  if (title().isEmpty()) return;
  // The caption covers the line on the group's background, 8 pixels in.
  const QRect caption(8, 0, fm.horizontalAdvance(title()) + 2, fm.height());
  p.fillRect(caption, palette().brush(backgroundRole()));
  p.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
  p.drawText(caption, Qt::AlignCenter, title());
}
