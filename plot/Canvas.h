// A canvas over an image with the Windows line rules: a line is painted from
// its start point up to, but not including, its end point; dashed and dotted
// pens paint their gaps in the (white) background.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <climits>

enum class EPenStyle { Solid, Dash, Dot };

class TCanvas {
 public:
  explicit TCanvas(QImage& image) : FImage(image) {}

  QRgb PenColor = 0xFF000000u;
  int PenWidth = 1;
  EPenStyle PenStyle = EPenStyle::Solid;
  QRgb BrushColor = 0xFFFFFFFFu;

  void MoveTo(int x, int y) { FPos = QPoint(x, y); }
  void LineTo(int x, int y);
  void FillRect(const QRect& r);  // in the brush colour
  QRect ClipRect() const { return FImage.rect(); }
  // The union of what was painted since the last call.
  QRect TakeDirty();

 private:
  void Begin();
  void StraightLineTo(int x1, int y1);
  void Plot(int x, int y, QRgb colour);
  void Dot(int x, int y, QRgb colour);
  QImage& FImage;
  QPoint FPos;
  uchar* FBits = nullptr;
  qsizetype FStride = 0;
  int FWidth = 0, FHeight = 0;
  int FDirtyLeft = INT_MAX, FDirtyTop = INT_MAX, FDirtyRight = INT_MIN, FDirtyBottom = INT_MIN;
};
