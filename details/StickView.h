// Two axes as a stick: a square with its axes, centre mark and a reference
// circle, the dead zone, the trail, the outer boundary and the stick now;
// drawn into an image in the palette's colours.
#pragma once

#include <QImage>
#include <QPalette>
#include <QWidget>

#include "measure/StickShape.h"

// `flatX`, `flatY`: the dead zone the device reports, as a share of the range.
QImage RenderStick(const TStickShape* shape, double flatX, double flatY, QSize size,
                   const QPalette& palette, const QFont& font);

class TStickView : public QWidget {
  Q_OBJECT
 public:
  explicit TStickView(QWidget* parent = nullptr);
  void SetShape(const TStickShape* shape, double flatX, double flatY);
  // The square is drawn in whatever room the window gives: on a small
  // screen it shrinks with the rest instead of pushing it off.
  QSize sizeHint() const override { return {220, 220}; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  const TStickShape* FShape = nullptr;
  double FFlatX = 0, FFlatY = 0;
};
