// One controller in the overview, compact: its name, index and node, every
// native axis as a bar with its value, every button as a numbered lamp (as
// the main window numbers them), each hat as a compass; the control that
// moved last among all controllers framed. Painted in one pass, and only
// when something shown changed.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <string>

#include "overview/Activity.h"
#include "platform/dinput/native.h"

class TControllerPanel : public QWidget {
  Q_OBJECT
 public:
  TControllerPanel(int device, QWidget* parent = nullptr);

  int Device() const { return FDevice; }
  // The controller's identity and controls: at arrival, and when its
  // ranges change.
  void SetInfo(const dinput::TNativeInfo& info);
  // The pad's parts in a line under its node ("": no such line).
  void SetParts(const QString& parts);
  const QString& Parts() const { return FParts; }
  // The newest state and the control to frame (None: none here).
  void Show(const dinput::TFrame& frame, const TControlId& highlight);
  const dinput::TFrame& Shown() const { return FFrame; }
  const TControlId& Highlight() const { return FHighlight; }
  // Where a control is drawn, in the panel's coordinates (for tests).
  QRect ControlRect(const TControlId& control) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 signals:
  void DoubleClicked(int device);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  void Measure();
  // What does not move (names, unlit lamps, compasses), drawn once.
  void PaintStatic(QPainter& p);

  int FDevice;
  dinput::TNativeInfo FInfo;
  QString FParts;
  dinput::TFrame FFrame;
  TControlId FHighlight;
  // Geometry, from the font: rows of axes, a grid of lamps, the compasses.
  int FLine = 0, FNameWidth = 0, FValueWidth = 0, FLamp = 0, FLampsPerRow = 8, FCompass = 0;
  int FAxesTop = 0, FLampsTop = 0, FHatsTop = 0, FHeight = 0, FWidth = 0;
  int FButtons = 0;
  QPixmap FStatic;  // PaintStatic's picture, at the device pixel ratio
};
