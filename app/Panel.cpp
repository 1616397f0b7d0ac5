#include "app/Panel.h"

#include <QMouseEvent>
#include <QPainter>

void TPanel::resizeEvent(QResizeEvent* e) {
  QFrame::resizeEvent(e);
  emit resized();
}

void TPanel::mouseReleaseEvent(QMouseEvent* e) {
  QFrame::mouseReleaseEvent(e);
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
}

void TPanel::paintEvent(QPaintEvent* e) {
  QFrame::paintEvent(e);
  QPainter p(this);
  p.drawText(rect(), Qt::AlignCenter, FCaption);
}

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
