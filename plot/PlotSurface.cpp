/*
 * Draws the sweeping chart into FImage through FCanvas, which holds a reference to that image.
 * Rebuild sets the image and plot size; PlotSample then moves FSweepX on by one column, clears
 * that column, repaints the grid and draws the traces last, on top. The pen is shared state and
 * carries over between helpers.
 */
#include "plot/PlotSurface.h"

#include <cmath>

#include "platform/tick.h"

TPlotSurface::TPlotSurface(TPlotControls& controls, TTickSource& tick)
    : FControls(controls), FTick(tick), FCanvas(FImage) {}

void TPlotSurface::Rebuild(int width, int height) {
  FImage = QImage(std::max(width, 0), std::max(height, 0), QImage::Format_RGB32);
  FImage.fill(clWhite);
  const QRect clip = FCanvas.ClipRect();
  FPlotHeight = clip.height();
  FPlotWidth = clip.width();
  // Drops the area painted on the old image, which may reach beyond the new one.
  FCanvas.TakeDirty();
}

void TPlotSurface::EraseColumn() {
  FCanvas.PenWidth = 1;
  FCanvas.PenStyle = EPenStyle::Solid;
  FCanvas.PenColor = WindowColour;
  FCanvas.MoveTo(FSweepX, 0);
  FCanvas.LineTo(FSweepX, FPlotHeight);
}

void TPlotSurface::PlotSample(const std::int32_t* cur, const std::int32_t* prev, double plotScale) {
  if (FControls.CrossChecked()) return;
  if (FImage.isNull()) return;  // no surface before the first resize
  ++FSweepX;
  if (FSweepX >= FPlotWidth) FSweepX = 1;  // column 0 is never a sweep column
  EraseColumn();

  // The cursor runs one column ahead, so the next sample's EraseColumn removes it.
  FCanvas.PenColor = clGreen;
  FCanvas.MoveTo(FSweepX + 1, 0);
  FCanvas.LineTo(FSweepX + 1, FPlotHeight);

  // A height of 200 gives lines at 50, 100 and 150.
  const int mid = FPlotHeight / 2, q = mid / 2;
  FCanvas.PenColor = clSilver;
  FCanvas.PenWidth = 2;
  FCanvas.MoveTo(0, mid);
  FCanvas.LineTo(FPlotWidth, mid);
  FCanvas.PenWidth = 1;
  FCanvas.PenStyle = EPenStyle::Dash;
  FCanvas.MoveTo(0, mid + q);
  FCanvas.LineTo(FPlotWidth, mid + q);
  FCanvas.MoveTo(0, mid - q);
  FCanvas.LineTo(FPlotWidth, mid - q);

  if (FTick.GetTickCount() - FLastMarkTick > 1000u) {
    FCanvas.PenStyle = EPenStyle::Dot;
    FCanvas.MoveTo(FSweepX - 1, 0);
    FCanvas.LineTo(FSweepX - 1, FPlotHeight);
    FLastMarkTick = FTick.GetTickCount();
  }
  FCanvas.PenStyle = EPenStyle::Solid;

  for (int slot = 0; slot < 8; ++slot) DrawAxisTrace(slot, cur, prev, plotScale);
}

void TPlotSurface::DrawAxisTrace(int slot, const std::int32_t* cur, const std::int32_t* prev,
                                 double plotScale) {
  QRgb colour;
  int width;
  if (!FControls.TraceStyle(slot, colour, width)) return;
  FCanvas.PenColor = colour;
  const int y = static_cast<int>(std::lround(cur[slot] * plotScale));
  FCanvas.PenWidth = width;
  // Column 1 is reached at the start of a sweep, so there is no point on its left to join: a short
  // step from y - 1 is drawn instead.
  if (FSweepX < 2) {
    FCanvas.MoveTo(FSweepX, y - 1);
    FCanvas.LineTo(FSweepX, y);
  } else {
    const int y0 = static_cast<int>(std::lround(prev[slot] * plotScale));
    FCanvas.MoveTo(FSweepX - 1, y0);
    FCanvas.LineTo(FSweepX, y);
  }
}

void TPlotSurface::CrossClick() {
  if (FImage.isNull()) return;
  FCanvas.BrushColor = clWhite;
  FCanvas.FillRect(FCanvas.ClipRect());
}
