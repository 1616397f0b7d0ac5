/*
 * Shows a pad's parts live in a Qt panel: motion, touch, battery and lights. Follow takes a
 * reference to the device, opens the streams it can and hands them to Show, which clears the panel
 * and rebuilds it. From then on a node reader per stream wakes on its descriptor and feeds events
 * to a view, which updates its state and repaints. Light changes go straight to the device and are
 * put back or kept when the panel follows another device or is destroyed. Battery figures move
 * only when Refresh is called.
 */
#include "parts/PartsPanel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "parts/Motion.h"
#include "platform/qtext.h"
#include "platform/text.h"

namespace parts {

// Takes ownership of the stream, which must not be null. The notifier asks the member FPart for
// the descriptor, as `part` is already moved from; members are initialised in declaration order,
// so FPart has to be declared before FNotifier.
TNodeReader::TNodeReader(std::unique_ptr<dinput::IPartStream> part,
                         std::function<void(const input_event&)> take, std::function<void()> gone,
                         QObject* parent)
    : QObject(parent),
      FPart(std::move(part)),
      FTake(std::move(take)),
      FGone(std::move(gone)),
      FNotifier(new QSocketNotifier(FPart->WaitFd(), QSocketNotifier::Read, this)) {
  connect(FNotifier, &QSocketNotifier::activated, this, &TNodeReader::Read);
}

TNodeReader::~TNodeReader() = default;

// Empties the node on each wake-up, up to 64 events at a time, until a read gives 0. `FTake` must
// not delete this reader, because the loop goes on using it.
void TNodeReader::Read() {
  input_event events[64];
  for (;;) {
    const int got = FPart->Read(events, 64);
    if (got > 0) {
      for (int k = 0; k < got; ++k) FTake(events[k]);
      continue;
    }
    // A dead node can stay ready for reading, and an enabled notifier would then call back without
    // end.
    if (got == 0) return;
    // Unplugged (ENODEV), or the writer went away: nothing more comes.
    FNotifier->setEnabled(false);
    if (FGone) FGone();
    return;
  }
}

TTouchView::TTouchView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TouchView"));
  setMinimumSize(240, 140);
}

// The maxima are kept at 1 or more because the painting divides by both. A resolution of 0 is
// allowed and makes Text fall back to the pad's own units.
void TTouchView::SetArea(int maxX, int maxY, int resX, int resY) {
  FMaxX = std::max(1, maxX);
  FMaxY = std::max(1, maxY);
  FResX = resX;
  FResY = resY;
  update();
}

// The state takes every event, but a repaint is asked for only at a sync event, so one report's
// several axis events cost one update.
void TTouchView::Take(const input_event& ev) {
  FState.Apply(ev);
  if (ev.type == EV_SYN) update();
}

QString TTouchView::Text() const {
  const auto contacts = FState.Contacts();
  QString text = contacts.empty() ? QStringLiteral("no contact")
                                  : QStringLiteral("%1 contact(s):").arg(contacts.size());
  for (const auto& c : contacts) {
    // The resolution is in units per millimetre: X 960 at 40 units per mm reads 24.0 mm. Both axes
    // need one, or the raw numbers are shown.
    if (FResX > 0 && FResY > 0)
      text += QStringLiteral(" %1 at %2, %3 mm;")
                  .arg(c.Slot)
                  .arg(double(c.X) / FResX, 0, 'f', 1)
                  .arg(double(c.Y) / FResY, 0, 'f', 1);
    else
      text += QStringLiteral(" %1 at %2, %3;").arg(c.Slot).arg(c.X).arg(c.Y);
  }
  if (FState.Clicked()) text += QStringLiteral(" clicked");
  if (!contacts.empty() && (FResX <= 0 || FResY <= 0))
    text += QStringLiteral(" (in the pad's units: its driver gives no resolution)");
  return text;
}

void TTouchView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  const int textHeight = fontMetrics().height() + 4;
  QRectF area(4, 4, width() - 8, height() - 12 - textHeight);
  // The pad's shape is kept by shrinking the side that is too long: an area of 400 by 100 for a
  // pad twice as wide as high becomes 200 by 100.
  const double aspect = double(FMaxX) / FMaxY;
  if (area.width() / area.height() > aspect)
    area.setWidth(area.height() * aspect);
  else
    area.setHeight(area.width() / aspect);
  p.setPen(pal.color(QPalette::WindowText));
  p.setBrush(FState.Clicked() ? pal.color(QPalette::Highlight).lighter(160)
                              : pal.color(QPalette::Base));
  p.drawRoundedRect(area, 8, 8);
  for (const auto& c : FState.Contacts()) {
    // The width is a double and is multiplied first, so no integer division cuts the fraction off:
    // X 480 of 1920 lands a quarter of the way across.
    const QPointF at(area.left() + area.width() * c.X / FMaxX,
                     area.top() + area.height() * c.Y / FMaxY);
    p.setBrush(pal.color(QPalette::Highlight));
    p.drawEllipse(at, 9, 9);
    p.setPen(pal.color(QPalette::HighlightedText));
    p.drawText(QRectF(at.x() - 9, at.y() - 9, 18, 18), Qt::AlignCenter, QString::number(c.Slot));
    p.setPen(pal.color(QPalette::WindowText));
  }
  p.drawText(QRectF(4, height() - textHeight, width() - 8, textHeight),
             Qt::AlignLeft | Qt::AlignVCenter, Text());
}

TMotionView::TMotionView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MotionView"));
  setMinimumSize(420, 190);
}

// Nothing is stored or repainted until Apply returns true. FTrace is a ring: FCount counts every
// entry ever stored, and its remainder by kTrace is the slot to overwrite, so old entries need no
// moving.
void TMotionView::Take(const input_event& ev) {
  if (!FState.Apply(ev)) return;
  const auto a = FState.Accel();
  const auto g = FState.Gyro();
  FTrace[FCount % kTrace] = {float(a[0]), float(a[1]), float(a[2]),
                             float(g[0]), float(g[1]), float(g[2])};
  ++FCount;
  update();
}

QString TMotionView::Text() const {
  const auto a = FState.Accel();
  const auto g = FState.Gyro();
  return QStringLiteral(
             "acceleration %1 %2 %3 g\nrotation %4 %5 %6 deg/s\npitch %7  roll %8  yaw %9 deg")
      .arg(a[0], 0, 'f', 3)
      .arg(a[1], 0, 'f', 3)
      .arg(a[2], 0, 'f', 3)
      .arg(g[0], 0, 'f', 1)
      .arg(g[1], 0, 'f', 1)
      .arg(g[2], 0, 'f', 1)
      .arg(FState.Pitch(), 0, 'f', 1)
      .arg(FState.Roll(), 0, 'f', 1)
      .arg(FState.Yaw(), 0, 'f', 1);
}

void TMotionView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  p.setPen(pal.color(QPalette::WindowText));
  const int side = std::min(height() - 8, 140);
  p.drawText(QRect(side + 16, 4, width() - side - 20, height() - 8), Qt::AlignLeft | Qt::AlignTop,
             Text());
  // The attitude: a horizon tilted by the roll and moved by the pitch, and
  // the yaw as a needle.
  const QRectF ball(4, 4, side, side);
  const QPointF centre = ball.center();
  // The clip and the turned axes are for the horizon alone; restore drops both, so the rim and the
  // needle are drawn in plain widget coordinates.
  p.save();
  QPainterPath clip;
  clip.addEllipse(ball);
  p.setClipPath(clip);
  p.fillRect(ball, pal.color(QPalette::Base));
  // The move to the centre comes before the rotation, so the horizon turns about the middle of the
  // ball and not about the widget's corner.
  p.translate(centre);
  p.rotate(-FState.Roll());
  // Half the ball stands for 90 degrees: with a side of 140, a pitch of 45 moves the horizon 35
  // pixels down. The clamp keeps it from leaving the ball.
  const double shift = std::clamp(FState.Pitch(), -90.0, 90.0) / 90.0 * side / 2;
  p.fillRect(QRectF(-side, shift, 2 * side, side), pal.color(QPalette::Mid));
  p.restore();
  p.drawEllipse(ball);
  const double yaw = FState.Yaw() * M_PI / 180;
  p.setPen(QPen(pal.color(QPalette::Highlight), 3));
  // Widget y grows downwards, hence the minus: yaw 0 points up and yaw 90 points right. The 6
  // pixels keep the tip inside the rim.
  p.drawLine(centre, centre + QPointF(std::sin(yaw), -std::cos(yaw)) * (side / 2 - 6));

  // The traces, below the figures: acceleration above, rotation below.
  const int textHeight = 3 * fontMetrics().height() + 8;
  const QRectF plot(side + 16, 4 + textHeight, width() - side - 20, height() - textHeight - 8);
  // Two entries are the least that make a line, and the points below are spaced by n - 1, which
  // would be 0 for one entry.
  if (plot.width() < 40 || plot.height() < 40 || FCount < 2) return;
  const std::size_t n = std::min(FCount, kTrace);
  // The rotation scale fits the largest value still in the ring but never goes under 50, so small
  // noise is not blown up to full height. Until the ring is full, its first n slots are the filled
  // ones; order does not matter here.
  float gyroScale = 50;
  for (std::size_t k = 0; k < n; ++k)
    for (int i = 3; i < 6; ++i)
      gyroScale = std::max(gyroScale, std::fabs(FTrace[k][static_cast<std::size_t>(i)]));
  const QColor colours[3] = {QColor(214, 39, 40), QColor(44, 160, 44), QColor(31, 119, 180)};
  for (int half = 0; half < 2; ++half) {
    const QRectF band(plot.left(), plot.top() + half * plot.height() / 2, plot.width(),
                      plot.height() / 2 - 2);
    p.setPen(pal.color(QPalette::Mid));
    p.drawRect(band);
    p.drawLine(QPointF(band.left(), band.center().y()), QPointF(band.right(), band.center().y()));
    p.drawText(band.adjusted(3, 1, -3, -1), Qt::AlignTop | Qt::AlignLeft,
               half ? QStringLiteral("+-%1 deg/s").arg(double(gyroScale), 0, 'f', 0)
                    : QStringLiteral("+-2 g"));
    const double scale = half ? gyroScale : 2.0;
    for (int axis = 0; axis < 3; ++axis) {
      QPolygonF line;
      line.reserve(static_cast<int>(n));
      for (std::size_t k = 0; k < n; ++k) {
        // Walks from the oldest entry to the newest. With a ring of 4 and 6 entries stored, n is 4
        // and the slots come as 2, 3, 0, 1.
        const std::size_t at = (FCount - n + k) % kTrace;
        // Values past the scale are held at the band's edge: 1 g gives 0.5, halfway from the
        // middle line to the top, while 3 g gives 1.
        const double v = std::clamp(
            double(FTrace[at][static_cast<std::size_t>(half * 3 + axis)]) / scale, -1.0, 1.0);
        line << QPointF(band.left() + band.width() * k / (n - 1),
                        band.center().y() - v * band.height() / 2);
      }
      p.setPen(QPen(colours[axis], 1.2));
      p.drawPolyline(line);
    }
  }
}

TPartsPanel::TPartsPanel(QWidget* parent) : QGroupBox(QStringLiteral("Parts of the pad"), parent) {
  setObjectName(QStringLiteral("gbParts"));
  auto* layout = new QVBoxLayout(this);
  FSummary = new QLabel(this);
  FSummary->setObjectName(QStringLiteral("lbParts"));
  FSummary->setWordWrap(true);
  FBattery = new QLabel(this);
  FBattery->setObjectName(QStringLiteral("lbBattery"));
  FMotionNote = new QLabel(this);
  FMotionNote->setWordWrap(true);
  FMotionNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FMotion = new TMotionView(this);
  auto* reset = new QPushButton(QStringLiteral("Yaw to 0"), this);
  reset->setObjectName(QStringLiteral("btYawReset"));
  connect(reset, &QPushButton::clicked, this, [this] {
    FMotion->State().ResetYaw();
    FMotion->update();
  });
  FTouch = new TTouchView(this);
  FLights = new QWidget(this);
  FLightsGrid = new QGridLayout(FLights);
  FLightsGrid->setContentsMargins(0, 0, 0, 0);
  FLightsNote = new QLabel(this);
  FLightsNote->setWordWrap(true);
  FLightsNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
  FKeep = new QCheckBox(QStringLiteral("Keep the lights"), this);
  FKeep->setObjectName(QStringLiteral("cbKeepLights"));
  FKeep->setToolTip(QStringLiteral(
      "Leave the lights as set here when the details close or follow another controller"));
  // Qt labels guess at rich text by default; these show names and messages from the device, which
  // must appear as they are.
  for (QLabel* l : {FSummary, FBattery, FMotionNote, FLightsNote}) l->setTextFormat(Qt::PlainText);
  layout->addWidget(FSummary);
  layout->addWidget(FBattery);
  auto* live = new QHBoxLayout;
  auto* motion = new QVBoxLayout;
  motion->addWidget(FMotion, 1);
  motion->addWidget(reset, 0, Qt::AlignLeft);
  live->addLayout(motion, 1);
  live->addWidget(FTouch, 1);
  layout->addWidget(FMotionNote);
  layout->addLayout(live);
  layout->addWidget(FLights);
  layout->addWidget(FLightsNote);
  layout->addWidget(FKeep);
  // Goes last, as it touches the widgets made above.
  Clear();
}

// The lights are settled while the reference to the device is still held.
TPartsPanel::~TPartsPanel() {
  PutBackLights();
  if (FDevice) FDevice->Release();
}

// Empties the panel and hides it, but leaves FDevice and FLightsOf alone: Follow sets both before
// Show, which calls this.
void TPartsPanel::Clear() {
  // The readers go first, since their callbacks write to the views and notes reset below.
  delete FMotionReader;
  delete FTouchReader;
  FMotionReader = FTouchReader = nullptr;
  FParts = {};
  // The fresh state has lost its scale and values as well, which is why Follow sets them after
  // Show.
  FMotion->State() = TMotionState();
  FMotion->hide();
  FTouch->hide();
  FMotionNote->clear();
  FLightsNote->clear();
  FBattery->clear();
  BuildLights();
  hide();
}

void TPartsPanel::PutBackLights() {
  if (!FLightsOf) return;
  if (FKeep->isChecked())
    FLightsOf->KeepLights();
  else
    FLightsOf->PutBackLights();
}

// Null is let through and leaves the panel following nothing. The reference held on the current
// device keeps its address from being reused, so an equal pointer does mean the same device.
void TPartsPanel::Follow(dinput::IUnknown* device) {
  if (device == FDevice && device) return;
  // Must come before FLightsOf is replaced and the old device released, as it still speaks to the
  // old one's lights.
  PutBackLights();
  if (device) device->AddRef();
  if (FDevice) FDevice->Release();
  FDevice = device;
  FLightsOf = dinput::LightsOf(device);
  const TPadParts found = PartsOf(device);
  TMotionScale scale;
  TMotionSample now;
  dinput::TResult motionOpened, touchOpened;
  std::unique_ptr<dinput::IPartStream> motion = found.Find(dinput::EPartRole::Motion)
                                                    ? OpenMotion(device, scale, now, motionOpened)
                                                    : nullptr;
  std::unique_ptr<dinput::IPartStream> touch =
      found.Find(dinput::EPartRole::Touchpad)
          ? dinput::PadPartsOf(device)->OpenPart(dinput::EPartRole::Touchpad, touchOpened)
          : nullptr;
  // Both are noted before the moves below empty the pointers. touchRead stays valid after Show
  // because the touch reader then owns the stream: a stream exists only where a node was found, so
  // Show does not take its early return.
  const bool motionRead = motion != nullptr;
  dinput::IPartStream* touchRead = touch.get();
  Show(found, std::move(motion), std::move(touch));
  // Set after Show, whose Clear would wipe the note.
  if (const dinput::TPartNode* m = found.Find(dinput::EPartRole::Motion); m && !motionRead)
    FMotionNote->setText(
        QStringLiteral(
            "The motion sensors (%1) cannot be read: %2. Games and emulators need the same "
            "right; a udev rule gives it to the user at the seat:\n")
            .arg(Q(Printable(m->Node)), Q(motionOpened.Reason)) +
        QString::fromStdString(
            dinput::PadPartsOf(device)->PartAccessRule(dinput::EPartRole::Motion)));
  // The kernel sends an axis only when its value changes, so a still axis would show 0 until it
  // moved; the values read at opening fill that gap.
  if (motionRead) {
    for (unsigned i = 0; i < 3; ++i) {
      FMotion->State().SetValue(ABS_X + i, now.Accel[i]);
      FMotion->State().SetValue(ABS_RX + i, now.Gyro[i]);
    }
    FMotion->State().SetScale(scale.PerG, scale.PerDps);
  }
  // Fingers already on the pad send no new start, so the state is read once here instead of
  // waiting for events.
  if (touchRead) {
    TTouchArea area;
    if (ReadTouchNow(*touchRead, FTouch->State(), area))
      FTouch->SetArea(area.MaxX, area.MaxY, area.ResX, area.ResY);
    FTouch->update();
  }
}

// Takes over both streams; a null one leaves its view hidden. `parts` must not be FParts itself,
// since Clear empties that before the copy.
void TPartsPanel::Show(const TPadParts& parts, std::unique_ptr<dinput::IPartStream> motion,
                       std::unique_ptr<dinput::IPartStream> touch) {
  Clear();
  FParts = parts;
  if (parts.Empty()) return;
  QStringList lines;
  for (const dinput::TPartNode& s : parts.Nodes)
    lines << QStringLiteral("%1: %2 \"%3\"")
                 .arg(QString::fromLatin1(RoleName(s.Role)), Q(Printable(s.Node)),
                      Q(Printable(s.Name)));
  // No lines here means the device has just lights or a battery.
  FSummary->setText(lines.isEmpty()
                        ? QStringLiteral("No motion sensors or touchpad hang from this device")
                        : lines.join(QLatin1Char('\n')));
  if (motion) {
    FMotion->show();
    FMotionReader = new TNodeReader(
        std::move(motion), [this](const input_event& ev) { FMotion->Take(ev); },
        [this] { FMotionNote->setText(QStringLiteral("The motion sensors are gone")); }, this);
  }
  if (touch) {
    FTouch->show();
    // No callback for a lost touchpad: the reader tests for an empty one and simply stops.
    FTouchReader = new TNodeReader(
        std::move(touch), [this](const input_event& ev) { FTouch->Take(ev); }, nullptr, this);
  }
  BuildLights();
  Refresh();
  show();
}

void TPartsPanel::Refresh() {
  if (FParts.Batteries.empty()) return;
  // The driver's battery changes slowly: read about once a second.
  if (FRefreshes++ % 10 != 0 && !FBattery->text().isEmpty()) return;
  // An empty answer is ignored and the last known figures stay on show.
  if (dinput::IPadParts* parts = dinput::PadPartsOf(FDevice))
    if (std::vector<dinput::TBattery> now = parts->Batteries(); !now.empty())
      FParts.Batteries = std::move(now);
  QStringList lines;
  for (const dinput::TBattery& b : FParts.Batteries)
    lines << QStringLiteral("Battery: ") + Q(Printable(BatteryText(b)));
  FBattery->setText(lines.join(QLatin1Char('\n')));
}

// Returns the reason for a failure, "" when the light was set; the note under the lights shows the
// outcome either way.
std::string TPartsPanel::SetLight(const std::string& name, int brightness,
                                  const std::vector<int>& intensities) {
  const std::string why = FLightsOf ? FLightsOf->SetLight(name, brightness, intensities).Reason
                                    : std::string("the pad has no lights");
  FLightsNote->setText(why.empty() ? QStringLiteral("Put back when the details close, unless kept")
                                   : Q(Printable(why)));
  return why;
}

// Rebuilds the rows from FParts; with no lights, as after Clear, it just empties the grid.
// SetLight does not call it, so a control is never deleted from within its own signal.
void TPartsPanel::BuildLights() {
  // takeAt removes the item from the layout, so index 0 is always the next one. The layout item
  // does not own its widget, so both are deleted.
  while (QLayoutItem* item = FLightsGrid->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  int row = 0;
  for (const dinput::TLight& led : FParts.Lights) {
    auto* name = new QLabel(Q(Printable(led.Name)), FLights);
    name->setTextFormat(Qt::PlainText);
    FLightsGrid->addWidget(name, row, 0);
    const std::string ledName = led.Name;
    if (!led.Colours.empty()) {
      auto* colour = new QPushButton(QStringLiteral("Colour…"), FLights);
      colour->setEnabled(led.Writable);
      // Captures copies, because FParts can be replaced while the button or its dialog is still
      // there.
      connect(colour, &QPushButton::clicked, this, [this, ledName, led] {
        const QColor c =
            QColorDialog::getColor(Qt::blue, this, QStringLiteral("The light's colour"));
        // A cancelled dialog gives an invalid colour, and the light is then left as it was.
        if (c.isValid()) SetLight(ledName, led.MaxBrightness, {c.red(), c.green(), c.blue()});
      });
      FLightsGrid->addWidget(colour, row, 1);
    } else if (led.MaxBrightness == 1) {
      auto* on = new QCheckBox(QStringLiteral("on"), FLights);
      // Set before the signal is connected, so showing the present state does not write it back to
      // the light. The same holds for the spin box below.
      on->setChecked(led.Brightness > 0);
      on->setEnabled(led.Writable);
      connect(on, &QCheckBox::toggled, this,
              [this, ledName](bool lit) { SetLight(ledName, lit ? 1 : 0, {}); });
      FLightsGrid->addWidget(on, row, 1);
    } else {
      auto* level = new QSpinBox(FLights);
      // The range comes before the value: a spin box starts with a maximum of 99 and would cut a
      // brightness of 255 down to it.
      level->setRange(0, led.MaxBrightness);
      level->setValue(led.Brightness);
      level->setEnabled(led.Writable);
      connect(level, &QSpinBox::valueChanged, this,
              [this, ledName](int v) { SetLight(ledName, v, {}); });
      FLightsGrid->addWidget(level, row, 1);
    }
    ++row;
  }
  // One light that may not be written is enough to show the rule, which replaces whatever the note
  // said.
  const bool rootOnly = std::any_of(FParts.Lights.begin(), FParts.Lights.end(),
                                    [](const dinput::TLight& l) { return !l.Writable; });
  if (rootOnly && FLightsOf)
    FLightsNote->setText(
        QStringLiteral("Only root may set these lights; a udev rule lets the seat's users:\n") +
        QString::fromStdString(FLightsOf->LightsRule()));
  // With no lights there is nothing to keep; hiding the box leaves its tick as it was for the next
  // pad.
  FKeep->setVisible(!FParts.Lights.empty());
}

}  // namespace parts
