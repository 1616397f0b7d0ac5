// The sweeping strip chart: the surface image, the sweep column, the grid,
// the green cursor, the one-second markers and the eight axis traces.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>

#include "plot/Canvas.h"

class TTickSource;

// What the chart reads from the window at every sample.
class TPlotControls {
 public:
  virtual ~TPlotControls() = default;
  virtual bool CrossChecked() = 0;
  // The trace's pen for a slot: false when it is not to be drawn (controls
  // missing or "En" unchecked).
  virtual bool TraceStyle(int slot, QRgb& colour, int& width) = 0;
};

class TPlotSurface {
 public:
  TPlotSurface(TPlotControls& controls, TTickSource& tick);

  // A new white surface of the given size (the chart area's resize); the
  // sweep column and the marker tick carry over.
  void Rebuild(int width, int height);
  bool HasSurface() const { return !FImage.isNull(); }
  // The drawing step of one accepted sample.
  void PlotSample(const std::int32_t* cur, const std::int32_t* prev, double plotScale);
  void DrawAxisTrace(int slot, const std::int32_t* cur, const std::int32_t* prev, double plotScale);
  void EraseColumn();
  void CrossClick();  // fill with white (after the box toggled)

  const QImage& Image() const { return FImage; }
  // What changed since the last call, for the repaint at display rate.
  QRect TakeDirty() { return FCanvas.TakeDirty(); }

  std::int32_t FSweepX = 0;
  std::int32_t FPlotWidth = 0;
  std::int32_t FPlotHeight = 0;
  std::uint32_t FLastMarkTick = 0;
  QRgb WindowColour = 0xFFFFFFFFu;  // clWindow, for erasing

 private:
  TPlotControls& FControls;
  TTickSource& FTick;
  QImage FImage;
  TCanvas FCanvas;
};

// Colours of the chart by their toolkit names.
constexpr QRgb clGreen = 0xFF008000u;
constexpr QRgb clSilver = 0xFFC0C0C0u;
constexpr QRgb clWhite = 0xFFFFFFFFu;
