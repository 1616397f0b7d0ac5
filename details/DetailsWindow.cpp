#include "details/DetailsWindow.h"

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <ctime>

#include "details/Format.h"

namespace {

constexpr int kRefreshMs = 100;

std::int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Sets a cell's text only when it changed: the tables stay quiet.
void SetCell(QTableWidget* t, int row, int column, const QString& text) {
  QTableWidgetItem* item = t->item(row, column);
  if (!item) {
    item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                       : Qt::AlignRight | Qt::AlignVCenter);
    t->setItem(row, column, item);
  } else if (item->text() != text) {
    item->setText(text);
  }
}

QTableWidget* Table(const QStringList& headers, QWidget* parent) {
  auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  t->setHorizontalHeaderLabels(headers);
  t->verticalHeader()->hide();
  t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionMode(QAbstractItemView::NoSelection);
  return t;
}

}  // namespace

TIntervalView::TIntervalView(QWidget* parent) : QWidget(parent) {
  setMinimumSize(300, 110);
  setObjectName(QStringLiteral("IntervalHistogram"));
}

void TIntervalView::SetHistogram(const TIntervalHistogram* h) {
  FHistogram = h;
  update();
}

void TIntervalView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.setPen(Qt::gray);
  p.drawRect(rect().adjusted(0, 0, -1, -1));
  const int axisY = height() - 18;
  if (!FHistogram || FHistogram->Count() == 0) {
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("no reports yet: move the controller"));
    return;
  }
  // The range that holds nearly every interval, with a margin either side.
  const int lo = std::max(0, FHistogram->BinAtShare(0.001) - 2);
  const int hi = std::min(TIntervalHistogram::kBins - 1, FHistogram->BinAtShare(0.999) + 2);
  const int bins = hi - lo + 1;
  std::uint32_t top = 1;
  for (int b = lo; b <= hi; ++b) top = std::max(top, FHistogram->Bin(b));
  const double w = (width() - 10.0) / bins;
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 128));
  for (int b = lo; b <= hi; ++b) {
    const double h = (axisY - 8.0) * FHistogram->Bin(b) / top;
    if (h <= 0) continue;
    p.drawRect(QRectF(5 + (b - lo) * w, axisY - h, std::max(w - 1, 1.0), h));
  }
  p.setPen(Qt::black);
  p.drawLine(5, axisY, width() - 5, axisY);
  const auto label = [&](int bin) {
    return QStringLiteral("%1 us").arg(bin * TIntervalHistogram::kBinUs);
  };
  p.drawText(QRect(5, axisY + 2, 120, 16), Qt::AlignLeft, label(lo));
  p.drawText(QRect(width() - 125, axisY + 2, 120, 16), Qt::AlignRight, label(hi + 1));
}

TDetailsWindow::TDetailsWindow(std::function<IDirectInputDevice8A*()> device, QWidget* parent)
    : QWidget(parent, Qt::Window), FDevice(std::move(device)) {
  setObjectName(QStringLiteral("fmDetails"));
  setWindowTitle(QStringLiteral("Controller details"));
  auto* layout = new QVBoxLayout(this);

  FIdentity = new QLabel(this);
  FIdentity->setObjectName(QStringLiteral("lbIdentity"));
  FIdentity->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(FIdentity);

  FAxes = Table(
      {QStringLiteral("Axis"), QStringLiteral("Slot"), QStringLiteral("Min"), QStringLiteral("Max"),
       QStringLiteral("Bits"), QStringLiteral("Fuzz"), QStringLiteral("Flat"),
       QStringLiteral("Res"), QStringLiteral("Value"), QStringLiteral("Min step"),
       QStringLiteral("Low"), QStringLiteral("High"), QStringLiteral("Noise 1 s")},
      this);
  FAxes->setObjectName(QStringLiteral("tbAxes"));
  layout->addWidget(FAxes, 2);

  auto* lower = new QHBoxLayout;
  FButtons =
      Table({QStringLiteral("Button"), QStringLiteral("Code"), QStringLiteral("Presses")}, this);
  FButtons->setObjectName(QStringLiteral("tbButtons"));
  lower->addWidget(FButtons, 1);

  auto* timing = new QVBoxLayout;
  FHats = new QLabel(this);
  FHats->setObjectName(QStringLiteral("lbHats"));
  FHats->setWordWrap(true);
  timing->addWidget(FHats);
  FRate = new QLabel(this);
  FRate->setObjectName(QStringLiteral("lbRate"));
  timing->addWidget(FRate);
  FHistogram = new TIntervalView(this);
  timing->addWidget(FHistogram, 1);
  FReset = new QPushButton(QStringLiteral("Reset"), this);
  FReset->setObjectName(QStringLiteral("btReset"));
  FReset->setToolTip(QStringLiteral("Start the coverage and the statistics again"));
  timing->addWidget(FReset, 0, Qt::AlignRight);
  lower->addLayout(timing, 1);
  layout->addLayout(lower, 1);
  resize(820, 600);

  connect(FReset, &QPushButton::clicked, this, &TDetailsWindow::ResetClick);
  FTimer.setInterval(kRefreshMs);
  connect(&FTimer, &QTimer::timeout, this, &TDetailsWindow::Refresh);
}

void TDetailsWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  Refresh();
  FTimer.start();
}

void TDetailsWindow::hideEvent(QHideEvent* e) {
  FTimer.stop();
  QWidget::hideEvent(e);
}

void TDetailsWindow::ResetClick() {
  FModel.Reset();
  Refresh();
}

void TDetailsWindow::Follow(IDirectInputDevice8A* device) {
  FFollowed = device;
  FSource = device ? dinput::NativeSourceOf(device) : nullptr;
  FInfo = FSource ? FSource->NativeInfo() : dinput::TNativeInfo{};
  FModel.SetSource(FSource ? &FSource->Frames() : nullptr, static_cast<int>(FInfo.Axes.size()));
  FAxes->setRowCount(0);
  FButtons->setRowCount(0);
}

void TDetailsWindow::Refresh() {
  IDirectInputDevice8A* device = FDevice ? FDevice() : nullptr;
  if (device != FFollowed) Follow(device);
  if (!FSource) {
    FIdentity->setText(QStringLiteral("No controller selected"));
    FRate->clear();
    FHats->clear();
    FHistogram->SetHistogram(nullptr);
    return;
  }
  FInfo = FSource->NativeInfo();  // values now, and fuzz as it stands
  FModel.Consume(NowUs());
  setWindowTitle(QStringLiteral("Controller details: ") + Q(FInfo.Name));
  FIdentity->setText(Q(InfoIdentity(FInfo)).trimmed());

  const auto& coverage = FModel.Axes();
  FAxes->setRowCount(static_cast<int>(FInfo.Axes.size()));
  for (std::size_t i = 0; i < FInfo.Axes.size(); ++i) {
    const dinput::TNativeAxis& a = FInfo.Axes[i];
    const int r = static_cast<int>(i);
    const bool seen = i < coverage.size() && coverage[i].Seen;
    const TAxisCoverage c = i < coverage.size() ? coverage[i] : TAxisCoverage{};
    const QString none = QStringLiteral("-");
    SetCell(FAxes, r, 0, Q(a.Name));
    SetCell(FAxes, r, 1, Q(SlotName(a.Slot)));
    SetCell(FAxes, r, 2, QString::number(a.Min));
    SetCell(FAxes, r, 3, QString::number(a.Max));
    SetCell(FAxes, r, 4, QString::number(RangeBits(a.Min, a.Max)));
    SetCell(FAxes, r, 5, QString::number(a.Fuzz));
    SetCell(FAxes, r, 6, QString::number(a.Flat));
    SetCell(FAxes, r, 7, QString::number(a.Resolution));
    SetCell(FAxes, r, 8, QString::number(seen ? c.Last : a.Value));
    SetCell(FAxes, r, 9, c.MinStep ? QString::number(c.MinStep) : none);
    SetCell(FAxes, r, 10, seen ? QString::number(c.Low) : none);
    SetCell(FAxes, r, 11, seen ? QString::number(c.High) : none);
    SetCell(FAxes, r, 12, seen ? QString::number(c.Noise) : none);
  }

  FButtons->setRowCount(static_cast<int>(FInfo.Buttons.size()));
  for (std::size_t b = 0; b < FInfo.Buttons.size() && b < 128; ++b) {
    const int r = static_cast<int>(b);
    const char* name = libevdev_event_code_get_name(EV_KEY, FInfo.Buttons[b]);
    SetCell(FButtons, r, 0, QString::number(r + 1));
    SetCell(FButtons, r, 1, name ? QLatin1String(name) : QString::number(FInfo.Buttons[b]));
    SetCell(FButtons, r, 2, QString::number(FModel.Presses()[b]));
  }

  QStringList hats;
  for (int h = 0; h < FInfo.Hats && h < 4; ++h) {
    QStringList seen;
    for (std::uint32_t pov : FModel.HatsSeen()[static_cast<std::size_t>(h)])
      seen << Q(PovName(pov));
    hats << QStringLiteral("Hat %1 seen: %2")
                .arg(h + 1)
                .arg(seen.isEmpty() ? QStringLiteral("-") : seen.join(QStringLiteral(", ")));
  }
  FHats->setText(hats.join(QLatin1Char('\n')));

  const TRateFigures& f = FModel.LastSecond();
  FRate->setText(QStringLiteral("Last second: %1 frames, %2 Hz\n"
                                "interval min %3 us, mean %4 us, p99 %5 us, max %6 us")
                     .arg(f.Frames)
                     .arg(Q(FormatHz(f.RateHz)))
                     .arg(f.MinUs)
                     .arg(f.MeanUs)
                     .arg(f.P99Us)
                     .arg(f.MaxUs));
  FHistogram->SetHistogram(&FModel.Histogram());
}
