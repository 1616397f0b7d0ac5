#include "details/DetailsWindow.h"

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "details/Format.h"
#include "platform/tick.h"

namespace {

constexpr int kRefreshMs = 100;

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

TStickView::TStickView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("StickView"));
  setMinimumSize(160, 160);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void TStickView::SetShape(const TStickShape* shape, double flatX, double flatY) {
  FShape = shape;
  FFlatX = flatX;
  FFlatY = flatY;
  update();
}

void TStickView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int side = std::min(width(), height()) - 8;
  const QRectF square((width() - side) / 2.0, (height() - side) / 2.0, side, side);
  const QPointF centre = square.center();
  const double half = side / 2.0;
  const auto at = [&](double x, double y) { return centre + QPointF(x * half, y * half); };
  p.fillRect(square, Qt::white);
  p.setPen(QPen(Qt::gray, 1));
  p.drawRect(square);
  p.setPen(QPen(QColor(200, 200, 200), 1, Qt::DashLine));
  p.drawLine(at(-1, 0), at(1, 0));
  p.drawLine(at(0, -1), at(0, 1));
  p.setPen(QPen(QColor(160, 160, 160), 1));
  p.drawEllipse(centre, half, half);  // the circle for reference
  if (FFlatX > 0 || FFlatY > 0) {     // the dead zone the device reports
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 200, 0, 70));
    p.drawRect(QRectF(at(-FFlatX, -FFlatY), at(FFlatX, FFlatY)));
  }
  if (!FShape || !FShape->Any()) {
    p.setPen(Qt::darkGray);
    p.drawText(square, Qt::AlignCenter, QStringLiteral("circle the stick"));
    return;
  }
  // Where it has been.
  p.setPen(QPen(QColor(0, 0, 128, 60), 2));
  for (const auto& pt : FShape->Trail()) p.drawPoint(at(pt[0], pt[1]));
  // The outer boundary, and its circle.
  const auto& bound = FShape->Boundary();
  QPolygonF outline;
  double sum = 0;
  int covered = 0;
  constexpr double kPi = 3.14159265358979323846;
  for (int s = 0; s < TStickShape::kSectors; ++s) {
    const double r = bound[static_cast<std::size_t>(s)];
    if (r <= 0) continue;
    const double a = (s + 0.5) * 2 * kPi / TStickShape::kSectors;
    outline << at(r * std::cos(a), r * std::sin(a));
    sum += r;
    ++covered;
  }
  if (covered > 2) {
    p.setPen(QPen(QColor(255, 0, 0), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(outline);
    p.setPen(QPen(QColor(0, 128, 0), 1, Qt::DotLine));
    const double mean = sum / covered;
    p.drawEllipse(centre, mean * half, mean * half);
  }
  // The centre mark, and the stick now.
  p.setPen(QPen(Qt::black, 1));
  p.drawLine(centre + QPointF(-5, 0), centre + QPointF(5, 0));
  p.drawLine(centre + QPointF(0, -5), centre + QPointF(0, 5));
  const auto now = FShape->Now();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 128));
  p.drawEllipse(at(now[0], now[1]), 5, 5);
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

  auto* stick = new QVBoxLayout;
  auto* pick = new QHBoxLayout;
  FStickX = new QComboBox(this);
  FStickX->setObjectName(QStringLiteral("cbStickX"));
  FStickY = new QComboBox(this);
  FStickY->setObjectName(QStringLiteral("cbStickY"));
  pick->addWidget(new QLabel(QStringLiteral("Stick:"), this));
  pick->addWidget(FStickX);
  pick->addWidget(FStickY);
  stick->addLayout(pick);
  FStick = new TStickView(this);
  stick->addWidget(FStick, 1);
  FStickFigures = new QLabel(this);
  FStickFigures->setObjectName(QStringLiteral("lbStick"));
  stick->addWidget(FStickFigures);
  lower->addLayout(stick, 1);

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

  // Force feedback: what the controller can do, and a test of its motors.
  auto* ff = new QGroupBox(QStringLiteral("Force feedback"), this);
  auto* ffLayout = new QVBoxLayout(ff);
  FFfCaps = new QLabel(ff);
  FFfCaps->setObjectName(QStringLiteral("lbFfCaps"));
  FFfCaps->setWordWrap(true);
  ffLayout->addWidget(FFfCaps);
  auto* controls = new QHBoxLayout;
  FFfKind = new QComboBox(ff);
  FFfKind->setObjectName(QStringLiteral("cbFfKind"));
  FFfKind->addItems(
      {QStringLiteral("Rumble"), QStringLiteral("Constant force"), QStringLiteral("Sine")});
  const auto spin = [ff](const char* name, int min, int max, int value, const QString& suffix) {
    auto* box = new QSpinBox(ff);
    box->setObjectName(QLatin1String(name));
    box->setRange(min, max);
    box->setValue(value);
    box->setSuffix(suffix);
    return box;
  };
  FFfStrength = spin("sbFfStrength", 0, 100, 75, QStringLiteral(" %"));
  FFfDirection = spin("sbFfDirection", 0, 359, 0, QStringLiteral(" deg"));
  FFfLength = spin("sbFfLength", 10, 10000, 1000, QStringLiteral(" ms"));
  FFfLength->setSingleStep(100);
  FFfStrong = new QCheckBox(QStringLiteral("Strong motor"), ff);
  FFfStrong->setChecked(true);
  FFfWeak = new QCheckBox(QStringLiteral("Weak motor"), ff);
  FFfWeak->setChecked(true);
  FFfPlay = new QPushButton(QStringLiteral("Play"), ff);
  FFfPlay->setObjectName(QStringLiteral("btFfPlay"));
  FFfStop = new QPushButton(QStringLiteral("Stop"), ff);
  FFfStop->setObjectName(QStringLiteral("btFfStop"));
  controls->addWidget(FFfKind);
  controls->addWidget(new QLabel(QStringLiteral("Strength"), ff));
  controls->addWidget(FFfStrength);
  controls->addWidget(new QLabel(QStringLiteral("Direction"), ff));
  controls->addWidget(FFfDirection);
  controls->addWidget(new QLabel(QStringLiteral("Length"), ff));
  controls->addWidget(FFfLength);
  controls->addWidget(FFfStrong);
  controls->addWidget(FFfWeak);
  controls->addStretch(1);
  controls->addWidget(FFfPlay);
  controls->addWidget(FFfStop);
  ffLayout->addLayout(controls);
  FFfStatus = new QLabel(ff);
  FFfStatus->setObjectName(QStringLiteral("lbFfStatus"));
  ffLayout->addWidget(FFfStatus);
  layout->addWidget(ff);
  connect(FFfPlay, &QPushButton::clicked, this, &TDetailsWindow::PlayClick);
  connect(FFfStop, &QPushButton::clicked, this, &TDetailsWindow::StopClick);
  resize(980, 780);
  for (QComboBox* box : {FStickX, FStickY})
    connect(box, &QComboBox::activated, this, &TDetailsWindow::StickAxesChanged);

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
  StopClick();  // nothing keeps playing once the window is gone
  QWidget::hideEvent(e);
}

TDetailsWindow::~TDetailsWindow() { StopClick(); }

void TDetailsWindow::PlayClick() {
  dinput::IForceFeedback* ff = FFollowed ? dinput::ForceFeedbackOf(FFollowed) : nullptr;
  if (!ff) return;
  dinput::TFfEffect effect;
  effect.Kind = static_cast<dinput::EFfKind>(FFfKind->currentIndex());
  effect.Strength = FFfStrength->value();
  effect.DirectionDeg = FFfDirection->value();
  effect.LengthMs = FFfLength->value();
  effect.Strong = FFfStrong->isChecked();
  effect.Weak = FFfWeak->isChecked();
  const int error = ff->FfPlay(effect);
  FFfStatus->setText(
      error == 0 ? QStringLiteral("Playing %1 at %2 % for %3 ms")
                       .arg(QLatin1String(dinput::FfKindName(effect.Kind)))
                       .arg(effect.Strength)
                       .arg(effect.LengthMs)
      : error == EACCES
          ? QStringLiteral("Refused: playing effects needs write access to %1 (%2)")
                .arg(Q(FInfo.Node), QString::fromLocal8Bit(std::strerror(error)))
          : QStringLiteral("Refused: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
}

void TDetailsWindow::StopClick() {
  if (dinput::IForceFeedback* ff = FFollowed ? dinput::ForceFeedbackOf(FFollowed) : nullptr) {
    ff->FfStopAll();
    if (FFfStatus) FFfStatus->setText(QStringLiteral("Stopped"));
  }
}

void TDetailsWindow::ResetClick() {
  FModel.Reset();
  Refresh();
}

void TDetailsWindow::Follow(IDirectInputDevice8A* device) {
  StopClick();  // the effects of the controller left behind end with it
  FFollowed = device;
  FSource = device ? dinput::NativeSourceOf(device) : nullptr;
  FInfo = FSource ? FSource->NativeInfo() : dinput::TNativeInfo{};
  FModel.SetSource(FSource ? &FSource->Frames() : nullptr, static_cast<int>(FInfo.Axes.size()));
  FAxes->setRowCount(0);
  FButtons->setRowCount(0);
  // The stick's axes: X and Y where the device has them, else the first two.
  for (QComboBox* box : {FStickX, FStickY}) {
    box->clear();
    for (const auto& axis : FInfo.Axes) box->addItem(Q(axis.Name));
  }
  const auto find = [&](unsigned code, int fallback) {
    for (std::size_t i = 0; i < FInfo.Axes.size(); ++i)
      if (FInfo.Axes[i].Code == code) return static_cast<int>(i);
    return fallback < static_cast<int>(FInfo.Axes.size()) ? fallback : -1;
  };
  FStickX->setCurrentIndex(find(ABS_X, 0));
  FStickY->setCurrentIndex(find(ABS_Y, 1));
  StickAxesChanged();

  dinput::IForceFeedback* ff = device ? dinput::ForceFeedbackOf(device) : nullptr;
  const dinput::TFfCaps caps = ff ? ff->FfCaps() : dinput::TFfCaps{};
  QStringList effects;
  for (const auto& name : caps.Effects) effects << Q(name);
  FFfCaps->setText(caps.Supported
                       ? QStringLiteral("Effects: %1. Plays %2 at once. Gain: %3. Autocentre: %4.")
                             .arg(effects.join(QStringLiteral(", ")))
                             .arg(caps.Simultaneous)
                             .arg(caps.Gain ? QStringLiteral("yes") : QStringLiteral("no"))
                             .arg(caps.Autocentre ? QStringLiteral("yes") : QStringLiteral("no"))
                       : QStringLiteral("This controller has no force feedback."));
  for (QWidget* w : std::initializer_list<QWidget*>{FFfKind, FFfStrength, FFfDirection, FFfLength,
                                                    FFfStrong, FFfWeak, FFfPlay, FFfStop})
    w->setEnabled(caps.Supported);
  FFfStatus->clear();
}

void TDetailsWindow::StickAxesChanged() {
  const int x = FStickX->currentIndex(), y = FStickY->currentIndex();
  const auto range = [&](int i, std::int32_t& min, std::int32_t& max) {
    min = i >= 0 ? FInfo.Axes[static_cast<std::size_t>(i)].Min : 0;
    max = i >= 0 ? FInfo.Axes[static_cast<std::size_t>(i)].Max : 0;
  };
  std::int32_t minX, maxX, minY, maxY;
  range(x, minX, maxX);
  range(y, minY, maxY);
  FModel.SetStickAxes(x, y, minX, maxX, minY, maxY);
  FStick->update();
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
  if (dinput::IForceFeedback* ff = dinput::ForceFeedbackOf(FFollowed))
    if (!ff->FfService() && FFfStatus->text().startsWith(QStringLiteral("Playing")))
      FFfStatus->setText(QStringLiteral("Done"));
  FModel.Consume(MonotonicUs());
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

  // The stick: its picture and figures.
  const int sx = FModel.StickX(), sy = FModel.StickY();
  const auto flat = [&](int i) {
    if (i < 0) return 0.0;
    const auto& a = FInfo.Axes[static_cast<std::size_t>(i)];
    return a.Max > a.Min ? 2.0 * a.Flat / (static_cast<double>(a.Max) - a.Min) : 0.0;
  };
  FStick->SetShape(sx >= 0 && sy >= 0 ? &FModel.Stick() : nullptr, flat(sx), flat(sy));
  const TCircularity c = FModel.Stick().Circularity();
  double restX = 0, restY = 0;
  const bool rest = FModel.Stick().RestOffset(restX, restY);
  FStickFigures->setText(
      QStringLiteral("Circularity error: mean %1 %, worst %2 % (%3 of %4 sectors)\n"
                     "Centre at rest: %5\nDead zone (flat): %6 %, %7 %")
          .arg(c.MeanPct, 0, 'f', 1)
          .arg(c.WorstPct, 0, 'f', 1)
          .arg(c.Covered)
          .arg(TStickShape::kSectors)
          .arg(rest ? QStringLiteral("%1 %, %2 %")
                          .arg(restX * 100, 0, 'f', 1)
                          .arg(restY * 100, 0, 'f', 1)
                    : QStringLiteral("-"))
          .arg(flat(sx) * 100, 0, 'f', 1)
          .arg(flat(sy) * 100, 0, 'f', 1));
}
