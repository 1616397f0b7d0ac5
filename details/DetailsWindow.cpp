/*
 * Builds the window that shows one controller live, and keeps it current. Follow points the
 * coverage model, the widgets and the parts at a device; Refresh, run by a timer while the window
 * is shown, reads the device's info, lets the model consume new frames and writes the results into
 * the widgets. The panels in FDetailParts share one interface: they follow a device, are refreshed
 * with the window and let go when it hides. The pad, stick test and report windows are made at
 * first use, kept, and told of each new device. Before its first showing the window is fitted to
 * the screen, and again if its real frame does not fit.
 */
#include "details/DetailsWindow.h"

#include <libevdev/libevdev.h>
#include <linux/input.h>

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QShowEvent>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>

#include "details/AxesTableModel.h"
#include "details/IntervalView.h"
#include "details/StickView.h"
#include "diagnose/DiagnosisPanel.h"
#include "ff/FfBench.h"
#include "ff/FfPanel.h"
#include "ff/FfProbe.h"
#include "measure/Figures.h"
#include "measure/Format.h"
#include "parts/PartsPanel.h"
#include "platform/dinput/code_names.h"
#include "platform/qtext.h"
#include "platform/tick.h"
#include "record/PlaybackPanel.h"
#include "record/RecordPanel.h"
#include "report/Gather.h"
#include "report/ReportWindow.h"
#include "sdl/PadWindow.h"
#include "stick/StickWindow.h"
#include "tune/TunePanel.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace {

constexpr int kRefreshMs = 100;
// The size at which every part has room.
constexpr QSize kComfortable(980, 1000);

// Sets a cell's text only when it changed: the tables stay quiet.
void SetCell(QTableWidget* t, int row, int column, const QString& text) {
  // A cell has no item until it is first written, and setRowCount(0) in Follow deletes the items,
  // so a new controller's cells are made anew here.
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

// Takes the base class, so the model-driven axes view and the QTableWidget of the buttons get the
// same looks and are both read-only.
void SetUpTable(QTableView* t) {
  t->verticalHeader()->hide();
  t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionMode(QAbstractItemView::NoSelection);
}

QTableWidget* Table(const QStringList& headers, QWidget* parent) {
  auto* t = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  t->setHorizontalHeaderLabels(headers);
  SetUpTable(t);
  return t;
}

}  // namespace

TDetailsWindow::TDetailsWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("fmDetails"));
  setWindowTitle(QStringLiteral("Controller details"));
  // On a small screen, or a large scale, the parts shrink to their minimum
  // and below that the whole scrolls: nothing is ever out of reach.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("saDetails"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // The widgets below are made with the window as parent, but FBody's layout takes them over as
  // they are added. They therefore scroll with FBody, and its size hint, which FitToScreen uses,
  // covers them.
  FBody = new QWidget(scroll);
  auto* layout = new QVBoxLayout(FBody);

  FIdentity = new QLabel(this);
  FIdentity->setObjectName(QStringLiteral("lbIdentity"));
  FIdentity->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(FIdentity);

  FAxesModel = new TAxesTableModel(FModel, this);
  FAxes = new QTableView(this);
  FAxes->setModel(FAxesModel);
  SetUpTable(FAxes);
  FAxes->setObjectName(QStringLiteral("tbAxes"));
  layout->addWidget(FAxes, 2);

  auto* lower = new QHBoxLayout;
  FButtons = Table({QStringLiteral("Button"), QStringLiteral("Code"), QStringLiteral("SDL"),
                    QStringLiteral("Presses")},
                   this);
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
  FStickTestButton = new QPushButton(QStringLiteral("Stick test…"), this);
  FStickTestButton->setObjectName(QStringLiteral("btStickTest"));
  FStickTestButton->setToolTip(QStringLiteral(
      "Drift, roundness, reach and dead zones of this stick, step by step, and its triggers"));
  stick->addWidget(FStickTestButton, 0, Qt::AlignLeft);
  lower->addLayout(stick, 1);

  auto* timing = new QVBoxLayout;
  FHats = new QLabel(this);
  FHats->setObjectName(QStringLiteral("lbHats"));
  FHats->setWordWrap(true);
  timing->addWidget(FHats);
  FRate = new QLabel(this);
  FRate->setObjectName(QStringLiteral("lbRate"));
  timing->addWidget(FRate);
  FLoss = new QLabel(this);
  FLoss->setObjectName(QStringLiteral("lbLoss"));
  timing->addWidget(FLoss);
  FHistogram = new TIntervalView(this);
  timing->addWidget(FHistogram, 1);
  FReset = new QPushButton(QStringLiteral("Reset"), this);
  FReset->setObjectName(QStringLiteral("btReset"));
  FReset->setToolTip(QStringLiteral("Start the coverage and the statistics again"));
  auto* buttons = new QHBoxLayout;
  FRecordPanel = new TRecordPanel(this);
  buttons->addWidget(FRecordPanel, 1);
  FPlayback = new TPlaybackPanel(this);
  buttons->addWidget(FPlayback, 1);
  buttons->addWidget(FReset);
  FPadView = new QPushButton(QStringLiteral("Pad view…"), this);
  FPadView->setObjectName(QStringLiteral("btPadView"));
  FPadView->setToolTip(
      QStringLiteral("The controller as games see it through SDL's gamepad mapping"));
  buttons->addWidget(FPadView);
  FReportButton = new QPushButton(QStringLiteral("Report…"), this);
  FReportButton->setObjectName(QStringLiteral("btReport"));
  FReportButton->setToolTip(
      QStringLiteral("One HTML file of this controller to hand to a repairer's customer or a "
                     "driver's maintainer"));
  buttons->addWidget(FReportButton);
  timing->addLayout(buttons);
  lower->addLayout(timing, 1);
  layout->addLayout(lower, 1);

  FParts = new parts::TPartsPanel(this);
  layout->addWidget(FParts);
  FFf = new TFfPanel(this);
  layout->addWidget(FFf);
  FTune = new TTunePanel(this);
  layout->addWidget(FTune);
  FDiagnosis = new TDiagnosisPanel(this);
  layout->addWidget(FDiagnosis);
  // Every part is driven the same way, in this order.
  FDetailParts = {FFf, FTune, FRecordPanel, FPlayback, FDiagnosis, FParts};
  // A device's strings are shown as they are, never as markup (a name with
  // <img src="..."> would load a local file).
  for (QLabel* label : findChildren<QLabel*>()) {
    // findChildren searches at every depth, so labels inside the panels made above are covered
    // too. A label made later is not, so this loop has to stay behind the last panel.
    label->setTextFormat(Qt::PlainText);
  }
  scroll->setWidget(FBody);
  auto* whole = new QVBoxLayout(this);
  whole->setContentsMargins(0, 0, 0, 0);
  whole->addWidget(scroll);
  resize(kComfortable);
  // The signal activated comes only from a choice by the user, not from clear or setCurrentIndex.
  // Follow can thus refill the boxes without side effects and calls StickAxesChanged once itself.
  for (QComboBox* box : {FStickX, FStickY})
    connect(box, &QComboBox::activated, this, &TDetailsWindow::StickAxesChanged);

  connect(FReset, &QPushButton::clicked, this, &TDetailsWindow::ResetClick);
  connect(FPadView, &QPushButton::clicked, this, &TDetailsWindow::OpenPadView);
  connect(FStickTestButton, &QPushButton::clicked, this, &TDetailsWindow::OpenStickTest);
  connect(FReportButton, &QPushButton::clicked, this, &TDetailsWindow::OpenReport);
  // A recording's start shows at once instead of at the next tick of the timer.
  connect(FRecordPanel, &TRecordPanel::Started, this, &TDetailsWindow::Refresh);
  FTimer.setInterval(kRefreshMs);
  connect(&FTimer, &QTimer::timeout, this, &TDetailsWindow::Refresh);
}

namespace {

// The frame's thickness on each side, from the difference of the outer and inner rectangles. An
// outer left edge at 100 and an inner one at 104 give 4. QRect's right and bottom are the last
// pixel inside, but both rectangles count that way, so the differences hold.
QMargins FrameOf(const QWidget& window) {
  const QRect outer = window.frameGeometry();
  const QRect client = window.geometry();
  return QMargins(client.left() - outer.left(), client.top() - outer.top(),
                  outer.right() - client.right(), outer.bottom() - client.bottom());
}

}  // namespace

const QWidget* TDetailsWindow::Beside() const {
  return parentWidget() ? parentWidget()->window() : nullptr;
}

// The screen of the main window decides, so the details open on the same one. The available
// geometry leaves out panels and taskbars where the platform reports them. Without a screen the
// rectangle is empty, and FitToScreen then changes nothing.
QRect TDetailsWindow::Desktop() const {
  const QWidget* beside = Beside();
  const QScreen* on = beside ? beside->screen() : screen();
  return on ? on->availableGeometry() : QRect();
}

// The frame is taken off the desktop first, since setGeometry places the inside of a window
// without its frame. With a desktop of 1280 x 720 and a frame of 4, 30, 4 and 4 (left, top, right,
// bottom), the room is 1272 x 686; a wish for 980 x 1000 becomes 980 x 686, and the rest is
// reached by scrolling.
void TDetailsWindow::FitToScreen(const QMargins& frame) {
  const QRect desktop = Desktop();
  if (desktop.isEmpty()) return;
  const QSize room = desktop.size().shrunkBy(frame);
  // As wide as every part needs, whatever the style and font make of them
  // (the comfortable size at the least), where the screen has room: nothing
  // is reached only by scrolling sideways then.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
  const QSize wanted(std::max(kComfortable.width(), FBody->sizeHint().width() + bar),
                     kComfortable.height());
  // The smaller of wish and room is taken for width and height apart; at least one pixel stays
  // even if the frame is larger than the desktop.
  const QSize size = wanted.boundedTo(room).expandedTo(QSize(1, 1));
  // Centred over the main window, then moved onto the desktop.
  const QWidget* beside = Beside();
  QPoint where = (beside ? beside->geometry().center() : desktop.center()) -
                 QPoint(size.width() / 2, size.height() / 2);
  // The span in which the window's inside may lie. QRect::right() is left + width - 1, hence the +
  // 1 below: a span from 4 with width 1272 ends at 1275, so a window 980 wide may start at 296 at
  // most. std::clamp requires an upper bound not below the lower one, which the inner std::max
  // ensures.
  const QRect inside = desktop.marginsRemoved(frame);
  where.setX(std::clamp(where.x(), inside.left(),
                        std::max(inside.left(), inside.right() + 1 - size.width())));
  where.setY(std::clamp(where.y(), inside.top(),
                        std::max(inside.top(), inside.bottom() + 1 - size.height())));
  setGeometry(QRect(where, size));
}

void TDetailsWindow::setVisible(bool visible) {
  // Before the native window exists, so it is made at the fitted size. This
  // window's frame is not known before it is shown; the main window's, from
  // the same window manager, stands for it.
  if (visible && !FFitted) {
    // Fitting happens at the first showing only; later ones keep the size and place the user gave
    // the window.
    FFitted = true;
    const QWidget* beside = Beside();
    FitToScreen(beside && beside->isVisible() ? FrameOf(*beside) : QMargins());
  }
  QWidget::setVisible(visible);
  // The native window exists only after the base class has shown the widget, so the filter cannot
  // be installed earlier. Installing the same filter again on a later showing does not double it.
  if (visible && !FFrameChecked && windowHandle()) windowHandle()->installEventFilter(this);
}

bool TDetailsWindow::eventFilter(QObject* watched, QEvent* event) {
  // Once shown with its own frame: where the main window's frame was not
  // known yet (opened at once), or differs, it is fitted again.
  if (!FFrameChecked && watched == windowHandle() && event->type() == QEvent::Expose &&
      windowHandle()->isExposed()) {
    const QMargins frame = windowHandle()->frameMargins();
    // Null margins may mean that the window manager has not reported the frame yet, so the flag
    // stays unset and the next expose event looks again. Once they are known the filter goes, and
    // the window moves only if it sticks out of the desktop with its frame.
    if (!frame.isNull()) {
      FFrameChecked = true;
      windowHandle()->removeEventFilter(this);
      if (!Desktop().contains(geometry().marginsAdded(frame))) FitToScreen(frame);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TDetailsWindow::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Hiding made the parts let go, so they must follow again before Refresh reaches them. The timer
  // starts last, after the first full picture.
  const TFollowedController followed = Followed();
  for (IDetailsPart* part : FDetailParts) part->Follow(followed);
  Refresh();
  FTimer.start();
}

void TDetailsWindow::hideEvent(QHideEvent* e) {
  // Stopped before the parts let go, so no tick refreshes a part that has already released its
  // device.
  FTimer.stop();
  // Nothing keeps playing or recording once the window is gone, the lights
  // are put back unless kept, the parts' nodes let go.
  for (IDetailsPart* part : FDetailParts) part->LetGo();
  QWidget::hideEvent(e);
}

// The record panel is a child widget, deleted by QWidget's destructor after this body has run, so
// it can still be called here.
TDetailsWindow::~TDetailsWindow() { StopRecording(); }

void TDetailsWindow::RecordClick() { FRecordPanel->RecordClick(); }
std::string TDetailsWindow::StartRecording(const std::string& path) {
  return FRecordPanel->StartRecording(path);
}
void TDetailsWindow::StopRecording() { FRecordPanel->StopRecording(); }
QPushButton* TDetailsWindow::RecordButton() const { return FRecordPanel->RecordButton(); }
QLabel* TDetailsWindow::RecordingLabel() const { return FRecordPanel->RecordingLabel(); }

void TDetailsWindow::ResetClick() {
  // The model is emptied first, and the refresh shows the cleared figures without waiting for the
  // timer.
  FModel.Reset();
  Refresh();
}

sdl::TPadWindow* TDetailsWindow::OpenPadView() {
  if (!FPad) {
    FPad = new sdl::TPadWindow(this);
    // Needed only when the window is new: from then on Follow hands it each change of device, even
    // while it is hidden.
    FPad->Follow(FFollowed);
  }
  FPad->show();
  FPad->raise();
  return FPad;
}

stick::TStickWindow* TDetailsWindow::OpenStickTest() {
  if (!FStickTest) FStickTest = new stick::TStickWindow(this);
  FStickTest->Follow(FFollowed);
  // The picked axes are handed over at each opening. A different pick in this window's boxes
  // reaches the stick test only when it is opened again.
  FStickTest->SetStickAxes(FStickX->currentIndex(), FStickY->currentIndex());
  FStickTest->show();
  FStickTest->raise();
  return FStickTest;
}

report::TReportWindow* TDetailsWindow::OpenReport() {
  // The report gets a function instead of a list, so each call collects the benches as they stand
  // at that moment.
  if (!FReport) FReport = new report::TReportWindow(this, [this] { return BenchesTaken(); });
  FReport->Follow(FFollowed, &FModel);
  FReport->show();
  FReport->raise();
  return FReport;
}

// A bench that was not done still has its entry in the list, with Taken false and an empty sheet.
// Stick and trigger count as done when the stick test window exists and holds a non-empty time for
// them.
std::vector<report::TBench> TDetailsWindow::BenchesTaken() const {
  report::TBench stick{"stick", "Stick test", false, {}, {}};
  report::TBench trigger{"trigger", "Trigger or pedal", false, {}, {}};
  report::TBench card{"ff", "Force-feedback report card", false, {}, {}};
  if (FStickTest && !FStickTest->StickTaken().empty()) {
    stick.Taken = true;
    stick.Sheet = FStickTest->StickFigures();
    stick.Sheet.Taken = FStickTest->StickTaken();
  }
  if (FStickTest && !FStickTest->TriggerTaken().empty()) {
    trigger.Taken = true;
    trigger.Sheet = FStickTest->TriggerFigures();
    trigger.Sheet.Taken = FStickTest->TriggerTaken();
  }
  ff::TFfReportCard taken;
  std::string when;
  // The entry is replaced as a whole, and only if the bench exists and LastCard reports a card;
  // otherwise taken and when are not used.
  if (FFf->Bench() && FFf->Bench()->LastCard(taken, when)) card = report::CardBench(taken, when);
  return {stick, trigger, card, {"motion", "Motion sensors", false, {}, {}}};
}

void TDetailsWindow::Follow(IDirectInputDevice8A* device) {
  // The same pointer means nothing to do. A controller that is unplugged and comes back under the
  // same device object is noticed in Refresh by its series number instead.
  if (device == FFollowed) return;
  if (FPad) FPad->Follow(device);
  if (FStickTest) FStickTest->Follow(device);
  if (FReport) FReport->Follow(device, &FModel);
  // The recording ends before FFollowed and FSource change, while the window still stands on the
  // old device.
  StopRecording();
  FFollowed = device;
  FSource = device ? dinput::NativeSourceOf(device) : nullptr;
  // The present series becomes the baseline, so the next Refresh does not take the new device for
  // one that came back.
  FSeries = FSource ? FSource->Frames().Series() : 0;
  FInfo = FSource ? FSource->NativeInfo() : dinput::TNativeInfo{};
  // The model must get its new source and number of axes before the axes table is updated, as the
  // table's cells read the model's coverage.
  FModel.SetSource(FSource ? &FSource->Frames() : nullptr, static_cast<int>(FInfo.Axes.size()));
  FAxesModel->Update(FInfo);
  FButtons->setRowCount(0);
  // The stick's axes: X and Y where the device has them, else the first two.
  for (QComboBox* box : {FStickX, FStickY}) {
    box->clear();
    for (const auto& axis : FInfo.Axes) box->addItem(Q(axis.Name));
  }
  // Finds the axis by its code, else takes the fallback position if the device has that many axes,
  // else -1, which leaves the box without a choice. A device with a single axis that is neither X
  // nor Y gets 0 for the first box and -1 for the second.
  const auto find = [&](unsigned code, int fallback) {
    for (std::size_t i = 0; i < FInfo.Axes.size(); ++i)
      if (FInfo.Axes[i].Code == code) return static_cast<int>(i);
    return fallback < static_cast<int>(FInfo.Axes.size()) ? fallback : -1;
  };
  FStickX->setCurrentIndex(find(ABS_X, 0));
  FStickY->setCurrentIndex(find(ABS_Y, 1));
  StickAxesChanged();

  // The parts come last, so that the info and the model they are given already belong to the new
  // device.
  const TFollowedController followed = Followed();
  for (IDetailsPart* part : FDetailParts) part->Follow(followed);
}

TFollowedController TDetailsWindow::Followed() const { return {FFollowed, FInfo, &FModel}; }

void TDetailsWindow::StickAxesChanged() {
  const int x = FStickX->currentIndex(), y = FStickY->currentIndex();
  // No choice, or an index past the present axes, yields the range 0 to 0. The axes can go while
  // the window is open, so the index is checked against FInfo each time.
  const auto range = [&](int i, std::int32_t& min, std::int32_t& max) {
    const bool known = i >= 0 && static_cast<std::size_t>(i) < FInfo.Axes.size();
    min = known ? FInfo.Axes[static_cast<std::size_t>(i)].Min : 0;
    max = known ? FInfo.Axes[static_cast<std::size_t>(i)].Max : 0;
  };
  std::int32_t minX, maxX, minY, maxY;
  range(x, minX, maxX);
  range(y, minY, maxY);
  FModel.SetStickAxes(x, y, minX, maxX, minY, maxY);
  FStick->update();
}

void TDetailsWindow::Refresh() {
  // Without a source the texts and the histogram are cleared and nothing below runs, as it all
  // reads FSource. The parts are not refreshed either.
  if (!FSource) {
    FIdentity->setText(QStringLiteral("No controller selected"));
    FRate->clear();
    FLoss->clear();
    FHats->clear();
    FHistogram->SetHistogram(nullptr);
    return;
  }
  FInfo = FSource->NativeInfo();  // values now, and fuzz as it stands
  // Comes before everything that reads the model below: the axes table, the presses, the hats, the
  // rates and the stick's figures all show the frames taken in here.
  FModel.Consume(MonotonicUs());
  const TFollowedController followed = Followed();
  // The controller came back (unplugged and plugged in again): its parts
  // are other nodes and other lights now, so every part follows it afresh.
  if (const std::uint32_t series = FSource->Frames().Series(); series != FSeries) {
    // From series 3 to 4 each part lets go and follows again. From 0 the new number is only noted,
    // and the parts keep what they took up in Follow.
    if (FSeries != 0)
      for (IDetailsPart* part : FDetailParts) {
        part->LetGo();
        part->Follow(followed);
      }
    FSeries = series;
  }
  for (IDetailsPart* part : FDetailParts) part->Refresh(followed);
  setWindowTitle(QStringLiteral("Controller details: ") + Q(FInfo.Name));
  FIdentity->setText(Q(InfoIdentity(FInfo)).trimmed());

  FAxesModel->Update(FInfo);

  // The row count follows the device, so rows of buttons that are gone disappear. SetCell then
  // touches only the texts that differ.
  FButtons->setRowCount(static_cast<int>(FInfo.Buttons.size()));
  const sdl::TSdlLayout sdl = sdl::SdlLayoutOf(FInfo);
  // The second limit keeps b within the number of buttons a frame can carry, as b also indexes the
  // model's presses. Buttons are shown counted from 1, so index 0 is button 1.
  for (std::size_t b = 0; b < FInfo.Buttons.size() && b < dinput::kMaxFrameButtons; ++b) {
    const int r = static_cast<int>(b);
    const std::string name = dinput::CodeName(EV_KEY, FInfo.Buttons[b]);
    const std::string sdlName = sdl::SdlKeyName(sdl, FInfo.Buttons[b]);
    SetCell(FButtons, r, 0, QString::number(r + 1));
    SetCell(FButtons, r, 1, QString::fromStdString(name));
    SetCell(FButtons, r, 2, sdlName.empty() ? QStringLiteral("-") : Q(sdlName));
    SetCell(FButtons, r, 3, QString::number(FModel.Presses()[b]));
  }

  QStringList hats;
  // At most four hats are shown, whatever the device reports, since h indexes the model's list of
  // hats.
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
  const TRateRunFigures run = FModel.Run();
  const TPollingDbFigures& db = run.PollingDb;
  const std::string note = figures::RateNote(FInfo.Bus);
  // Each arg call fills the lowest-numbered marker still left, so the calls must keep the order of
  // the numbers. The polling text has markers of its own, which are filled before it is inserted
  // as %14. The note is appended after the last call, so a percent sign in it is not taken for a
  // marker.
  FRate->setText(
      QStringLiteral("Last second: %1 frames, %2 Hz\n"
                     "interval min %3 us, mean %4 us, p99 %5 us, max %6 us\n"
                     "Since Reset: median %7 us (%8 Hz), jitter %9 us, p1 %10 us, p99 %11 us,\n"
                     "%12 later than twice the median, longest gap %13 us\n"
                     "Polling database's method (the stick's changes): %14")
          .arg(f.Frames)
          .arg(Q(FormatHz(f.RateHz)))
          .arg(f.MinUs)
          .arg(f.MeanUs)
          .arg(f.P99Us)
          .arg(f.MaxUs)
          .arg(run.MedianUs)
          .arg(Q(FormatHz(run.MedianHz)))
          .arg(run.JitterUs, 0, 'f', 1)
          .arg(run.P1Us)
          .arg(run.P99Us)
          .arg(run.Late)
          .arg(run.LongestGapUs)
          .arg(db.Samples > 0 ? QStringLiteral("%1 Hz, mean %2 ms, jitter %3 ms (%4 kept)")
                                    .arg(db.RateHz, 0, 'f', 2)
                                    .arg(db.MeanMs, 0, 'f', 2)
                                    .arg(db.JitterMs, 0, 'f', 2)
                                    .arg(db.Samples)
                              : QStringLiteral("spin the stick to measure it")) +
      (note.empty() ? QString() : QStringLiteral("\n") + Q(note)));
  FHistogram->SetHistogram(&FModel.Histogram());
  // Loss is never silent: what this window fell behind by, and what the
  // kernel dropped before anyone could read it.
  FLoss->setText(QStringLiteral("Lost frames: %1, kernel overflows: %2")
                     .arg(FModel.FramesLost())
                     .arg(FModel.KernelOverflows()));

  // The stick: its picture and figures.
  const int sx = FModel.StickX(), sy = FModel.StickY();
  const auto flat = [&](int i) {
    // An unplugged controller has no axes any more, whatever was picked.
    if (i < 0 || static_cast<std::size_t>(i) >= FInfo.Axes.size()) return 0.0;
    const auto& a = FInfo.Axes[static_cast<std::size_t>(i)];
    // The flat zone reaches to both sides of the centre, so it is measured against half the range.
    // A range of 0 to 255 with a flat of 15 gives 30 / 255, shown as 11.8 %. The subtraction is
    // done in double because the full 32-bit range would overflow an int, and an empty range gives
    // 0 instead of a division by zero.
    return a.Max > a.Min ? 2.0 * a.Flat / (static_cast<double>(a.Max) - a.Min) : 0.0;
  };
  // The picture needs both axes; if either is not chosen it gets no shape to draw.
  FStick->SetShape(sx >= 0 && sy >= 0 ? &FModel.Stick() : nullptr, flat(sx), flat(sy));
  const TCircularity c = FModel.Stick().Circularity();
  double restX = 0, restY = 0;
  // The return value tells whether there is a rest position to show; without one a dash stands in
  // its place. The offsets are fractions, so 0.012 is shown as 1.2 %.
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
