/*
 * Follows the open controllers in a row of panels and names the control that moved last among them
 * all. A timer, started on show and stopped on hide, drives Tick, which does the work in one pass:
 * it reads each slot, attaches or detaches panels as controllers come and go, takes the new frames
 * and then updates the panels and the line. Attach, Detach and Tick share FFollowed, where a
 * filled slot means a controller with a panel, and FLastDevice, which names a filled slot or is
 * -1.
 */
#include "overview/OverviewWindow.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include "overview/ControllerPanel.h"
#include "parts/PadParts.h"
#include "platform/dinput/native.h"
#include "platform/text.h"
#include "platform/tick.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace {

// The ranges are asked again this often (a calibration may change them).
constexpr std::int64_t kInfoEveryUs = 1000000;

}  // namespace

// What one filled slot holds. Panel has FRow as its Qt parent and is not deleted with this record,
// so Detach deletes it by hand.
struct TOverviewWindow::TFollowed {
  IDirectInputDevice8A* Joystick = nullptr;
  dinput::INativeSource* Source = nullptr;
  dinput::TNativeInfo Info;
  std::int64_t InfoAtUs = 0;
  dinput::TFrameCursor Cursor;
  TActivity Activity;
  dinput::TFrame Newest;
  TControllerPanel* Panel = nullptr;
};

TOverviewWindow::TOverviewWindow(TdxInputManager& manager, QWidget* parent)
    : QWidget(parent, Qt::Window), FManager(manager) {
  setObjectName(QStringLiteral("fmOverview"));
  setWindowTitle(QStringLiteral("All controllers"));
  auto* layout = new QVBoxLayout(this);
  FLast = new QLabel(QStringLiteral("Move or press a control: which one it was shows here."), this);
  FLast->setObjectName(QStringLiteral("lbLastMoved"));
  // Device names go into this label; as plain text, a character such as < is shown and not taken
  // as markup.
  FLast->setTextFormat(Qt::PlainText);
  QFont big = FLast->font();
  big.setBold(true);
  big.setPointSizeF(big.pointSizeF() * 1.25);
  FLast->setFont(big);
  layout->addWidget(FLast);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("saOverview"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  FRow = new QWidget(scroll);
  FPanels = new QHBoxLayout(FRow);
  FPanels->setContentsMargins(0, 0, 0, 0);
  FPanels->addStretch(1);
  scroll->setWidget(FRow);
  layout->addWidget(scroll, 1);
  FNotOpened = new QLabel(this);
  FNotOpened->setObjectName(QStringLiteral("lbNotOpened"));
  FNotOpened->setTextFormat(Qt::PlainText);
  FNotOpened->setWordWrap(true);
  FNotOpened->hide();
  layout->addWidget(FNotOpened);
  // Room for four panels side by side, within the main window's screen.
  QSize size(1100, 640);
  if (const QScreen* on = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    const QSize room = on->availableGeometry().size();
    size = size.boundedTo(QSize(room.width() * 9 / 10, room.height() * 9 / 10));
  }
  resize(size);
  // At display rate: the screen's refresh, 60 Hz where it says none.
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double hz = screen && screen->refreshRate() >= 20 ? screen->refreshRate() : 60.0;
  FTimer.setTimerType(Qt::PreciseTimer);
  // Whole milliseconds, rounded down: 60 Hz gives 16, 144 Hz gives 6.
  FTimer.setInterval(static_cast<int>(1000.0 / hz));
  connect(&FTimer, &QTimer::timeout, this, &TOverviewWindow::Tick);
}

// Defined here, where TFollowed is a complete type, so that the slots holding it can be destroyed.
TOverviewWindow::~TOverviewWindow() = default;

void TOverviewWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  Tick();
  FTimer.start();
}

void TOverviewWindow::hideEvent(QHideEvent* e) {
  FTimer.stop();
  QWidget::hideEvent(e);
}

TControllerPanel* TOverviewWindow::Panel(int device) const {
  if (device < 0 || device >= TdxInputManager::kMaxJoysticks) return nullptr;
  const auto& f = FFollowed[static_cast<std::size_t>(device)];
  return f ? f->Panel : nullptr;
}

int TOverviewWindow::PanelCount() const {
  int n = 0;
  for (const auto& f : FFollowed) n += f ? 1 : 0;
  return n;
}

void TOverviewWindow::Attach(int device, IDirectInputDevice8A* joystick) {
  auto f = std::make_unique<TFollowed>();
  f->Joystick = joystick;
  f->Source = dinput::NativeSourceOf(joystick);
  // Without a native source the slot stays empty, and Tick tries again on its next pass.
  if (!f->Source) return;
  f->Info = f->Source->NativeInfo();
  f->InfoAtUs = MonotonicUs();
  f->Cursor.StartAt(f->Source->Frames());
  // Until its first report: the values as the device has them now.
  for (std::size_t i = 0; i < f->Info.Axes.size() && i < dinput::kMaxNativeAxes; ++i)
    f->Newest.Values[i] = f->Info.Axes[i].Value;
  // All centred, because 0 would mean a hat pushed up; Tick then copies in the hats it has read.
  f->Newest.Pov.fill(0xFFFFFFFFu);
  f->Panel = new TControllerPanel(device, FRow);
  f->Panel->setFont(font());
  f->Panel->SetInfo(f->Info);
  ShowParts(*f);
  connect(f->Panel, &TControllerPanel::DoubleClicked, this, &TOverviewWindow::Pick);
  // In device order.
  int at = 0;
  // Counts the filled slots before this one: with 0 and 3 open, device 2 is inserted at 1, between
  // them.
  for (int d = 0; d < device; ++d) at += FFollowed[static_cast<std::size_t>(d)] ? 1 : 0;
  FPanels->insertWidget(at, f->Panel, 0, Qt::AlignTop);
  f->Panel->show();
  FFollowed[static_cast<std::size_t>(device)] = std::move(f);
}

void TOverviewWindow::ShowParts(TFollowed& f) {
  if (dinput::PadPartsOf(f.Joystick))
    f.Panel->SetParts(
        QString::fromStdString(Printable(parts::PartsSummary(parts::PartsOf(f.Joystick)))));
}

void TOverviewWindow::Detach(int device) {
  auto& f = FFollowed[static_cast<std::size_t>(device)];
  if (!f) return;
  delete f->Panel;
  f.reset();
  if (FLastDevice == device) {
    // The slot is empty now: Tick would otherwise look up a controller that is gone, and a
    // newcomer in the same slot would be framed for its predecessor's move.
    FLastDevice = -1;
    FLastControl = {};
  }
}

void TOverviewWindow::Tick() {
  // The controllers beyond the slots, named: none passes unseen.
  if (const auto& names = TdxInputManager::NotOpened(); names.size() != FNotOpenedSaid) {
    FNotOpenedSaid = names.size();
    QStringList said;
    for (const std::string& n : names) said << QString::fromStdString(Printable(n));
    FNotOpened->setText(QStringLiteral("Not opened (ten controllers are followed at once; unplug "
                                       "another to make room): ") +
                        said.join(QStringLiteral(", ")));
    FNotOpened->setVisible(!names.empty());
  }
  DIJOYSTATE2 state{};
  const std::int64_t now = MonotonicUs();
  bool lineChanged = false;
  for (int d = 0; d < TdxInputManager::kMaxJoysticks; ++d) {
    auto& f = FFollowed[static_cast<std::size_t>(d)];
    IDirectInputDevice8A* joystick = FManager.Joystick(d);
    // A read each display frame (a simulated controller reports what it was
    // last read at); a controller that cannot be read is gone.
    const bool present = joystick && SUCCEEDED(FManager.GetJoyState(d, state));
    // Another object in the same slot is a different controller: the old panel goes, and Attach is
    // called for the new one in this same pass.
    if (!present || (f && f->Joystick != joystick)) Detach(d);
    if (!present) continue;
    if (!f) {
      Attach(d, joystick);
      if (!f) continue;
      // Buttons already held at arrival go into the starting state, so that they do not count as
      // presses. Button index 70 is bit 6 of word 1.
      for (int b = 0; b < 128; ++b)
        if (state.rgbButtons[b])
          f->Newest.Buttons[static_cast<std::size_t>(b / 64)] |= std::uint64_t{1} << (b % 64);
      for (std::size_t h = 0; h < 4; ++h) f->Newest.Pov[h] = state.rgdwPOV[h];
      f->Activity.Reset(f->Info, f->Newest);
    }
    if (now - f->InfoAtUs >= kInfoEveryUs) {
      dinput::TNativeInfo info = f->Source->NativeInfo();
      const bool same = info.Axes.size() == f->Info.Axes.size() &&
                        info.Buttons == f->Info.Buttons && info.Hats == f->Info.Hats;
      f->InfoAtUs = now;
      // A reset forgets the last move, so it is done only when the controls themselves differ, not
      // on every refresh.
      if (!same) f->Activity.Reset(info, f->Newest);
      f->Info = std::move(info);
      f->Panel->SetInfo(f->Info);
      ShowParts(*f);  // the battery as the driver reports it
    }
    f->Cursor.Take(f->Source->Frames(), [&](const dinput::TFrame& frame, std::uint64_t) {
      f->Newest = frame;
      // Activity.Take comes first in the condition because it has to see every frame to keep its
      // previous state. The slots are walked in order, not by time, so the stamps decide: a move
      // at 500 in slot 0 is kept over one at 400 in slot 1.
      if (f->Activity.Take(frame) && frame.TimeUs >= FLastUs) {
        FLastUs = frame.TimeUs;
        FLastDevice = d;
        FLastControl = f->Activity.Last();
        lineChanged = true;
      }
    });
  }
  // A second loop, since the last mover is known only after all slots have been read; this way at
  // most one panel is framed.
  for (int d = 0; d < TdxInputManager::kMaxJoysticks; ++d)
    if (const auto& f = FFollowed[static_cast<std::size_t>(d)])
      f->Panel->Show(f->Newest, d == FLastDevice ? FLastControl : TControlId{});
  // The line follows the control while it moves (the percentage).
  if (FLastDevice >= 0 && (lineChanged || FLastControl.Kind == TControlId::EKind::Axis)) {
    const auto& f = FFollowed[static_cast<std::size_t>(FLastDevice)];
    const QString text = QString::fromStdString(
        ActivityText(f->Info.Name, FLastDevice, f->Info, FLastControl, f->Newest));
    if (FLast->text() != text) FLast->setText(text);
  }
}
