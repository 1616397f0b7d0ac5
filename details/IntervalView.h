// The histogram of report intervals, drawn from the model's bins into an
// image, in the palette's colours.
#pragma once

#include <QImage>
#include <QPalette>
#include <QWidget>

#include "measure/ReportStats.h"

// The label at an edge of the shown bins: the lower edge of `bin`, or its
// upper edge.
QString IntervalEdgeLabel(int bin, bool upper, int binUs = TIntervalHistogram::kBinUs);

// The picture itself, apart from the widget that shows it.
QImage RenderIntervals(const TIntervalHistogram* histogram, QSize size, const QPalette& palette,
                       const QFont& font);

class TIntervalView : public QWidget {
  Q_OBJECT
 public:
  explicit TIntervalView(QWidget* parent = nullptr);
  void SetHistogram(const TIntervalHistogram* h);
  QSize sizeHint() const override { return {420, 140}; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  const TIntervalHistogram* FHistogram = nullptr;
};
