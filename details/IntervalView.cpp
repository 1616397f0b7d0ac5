/*
 * Turns a histogram of report intervals into a bar chart, and shows it in a widget.
 * RenderIntervals does the drawing from its arguments alone, into an image, and the widget's
 * paintEvent calls it with its own size, palette and font. The widget holds only a pointer to the
 * histogram, so the bins are read anew at each paint.
 */
#include "details/IntervalView.h"

#include <QPainter>
#include <algorithm>

QString IntervalEdgeLabel(int bin, bool upper, int binUs) {
  // The last bin holds every interval of its start or longer: it has no
  // upper edge.
  if (upper && bin == TIntervalHistogram::kBins - 1)
    return QStringLiteral("≥ %1 us").arg(static_cast<long long>(bin) * binUs);
  // The product is taken in 64 bits so that a high bin cannot overflow int. With 125 us bins, bin
  // 7 runs from 875 us to 1000 us.
  return QStringLiteral("%1 us").arg(static_cast<long long>(bin + (upper ? 1 : 0)) * binUs);
}

QImage RenderIntervals(const TIntervalHistogram* histogram, QSize size, const QPalette& palette,
                       const QFont& font) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(palette.color(QPalette::Base));
  QPainter p(&image);
  p.setFont(font);
  const int width = size.width(), height = size.height();
  const QRect rect(QPoint(0, 0), size);
  p.setPen(palette.color(QPalette::Mid));
  p.drawRect(rect.adjusted(0, 0, -1, -1));
  const int axisY = height - 18;
  p.setPen(palette.color(QPalette::Text));
  if (!histogram || histogram->Count() == 0) {
    p.drawText(rect, Qt::AlignCenter, QStringLiteral("no reports yet: move the controller"));
    return image;
  }
  // The range that holds nearly every interval, with a margin either side.
  const int lo = std::max(0, histogram->BinAtShare(0.001) - 2);
  // Both ends are clamped to real bins, so the loops below never read outside the histogram.
  const int hi = std::min(TIntervalHistogram::kBins - 1, histogram->BinAtShare(0.999) + 2);
  const int bins = hi - lo + 1;
  // Starting at 1 keeps the division by top valid even if every shown bin is empty.
  std::uint64_t top = 1;
  for (int b = lo; b <= hi; ++b) top = std::max(top, histogram->Bin(b));
  // Five pixels stay free at each side: a width of 420 with 41 bins gives 10 pixels a bin, drawn
  // as a 9 pixel bar and a gap.
  const double w = (width - 10.0) / bins;
  p.setPen(Qt::NoPen);
  p.setBrush(palette.color(QPalette::Highlight));
  for (int b = lo; b <= hi; ++b) {
    const double h =
        (axisY - 8.0) * static_cast<double>(histogram->Bin(b)) / static_cast<double>(top);
    if (h <= 0) continue;
    p.drawRect(QRectF(5 + (b - lo) * w, axisY - h, std::max(w - 1, 1.0), h));
  }
  p.setPen(palette.color(QPalette::Text));
  p.drawLine(5, axisY, width - 5, axisY);
  p.drawText(QRect(5, axisY + 2, 120, 16), Qt::AlignLeft,
             IntervalEdgeLabel(lo, false, histogram->BinUs()));
  p.drawText(QRect(width - 125, axisY + 2, 120, 16), Qt::AlignRight,
             IntervalEdgeLabel(hi, true, histogram->BinUs()));
  return image;
}

TIntervalView::TIntervalView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(300, 110);
  setObjectName(QStringLiteral("IntervalHistogram"));
}

// The histogram stays the caller's and must outlive its use here; null shows the "no reports yet"
// text. Counts that change behind the pointer cause no repaint, so the update is needed each time.
void TIntervalView::SetHistogram(const TIntervalHistogram* h) {
  FHistogram = h;
  update();
}

void TIntervalView::paintEvent(QPaintEvent*) {
  QPainter(this).drawImage(0, 0, RenderIntervals(FHistogram, size(), palette(), font()));
}
