/*
 * Runs the guided stick measurement on screen: a timer tick drains the device's new frames, feeds
 * them to the stick and trigger tests, decides whether the current step has ended, then redraws
 * the picture and both tables. Following a device fills the axis lists and picks axes, and
 * changing the stick's axes stops a running step, since its samples belong to the old pair. A step
 * begins by draining what came earlier, so that its frames start at its prompt. Frames reach the
 * trigger test whether or not a step runs. Sheets of figures are built on demand from the tests,
 * for the tables, saving and comparing alike.
 */
#include "stick/StickWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "platform/qtext.h"
#include "platform/text.h"
#include "platform/tick.h"
#include "stick/PolarView.h"
#include "stick/StickSheet.h"

namespace stick {

namespace {

// Frames wait in the device's ring between ticks and carry their own stamps, so this pace does not
// set the measured times. It does set how many frames wait: at 8 kHz, 100 ms is 800 frames a tick.
constexpr int kRefreshMs = 100;

// Starts with no rows; Fill() sets their number. Fill() also relies on the column order: 0 the
// label, 1 the value now, 2 the earlier value, 3 the change.
QTableWidget* MakeTable(QWidget* parent, const char* name) {
  auto* t = new QTableWidget(0, 4, parent);
  t->setObjectName(QLatin1String(name));
  t->setHorizontalHeaderLabels({QStringLiteral("Figure"), QStringLiteral("Value"),
                                QStringLiteral("Earlier"), QStringLiteral("Change")});
  t->verticalHeader()->hide();
  t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 6);
  t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  t->horizontalHeader()->setStretchLastSection(true);
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  t->setSelectionMode(QAbstractItemView::NoSelection);
  return t;
}

// Makes the cell's item on first use and reuses it afterwards, so a refresh ten times a second
// does not rebuild the table. The alignment and flags are therefore set once, at creation.
void SetCell(QTableWidget* t, int row, int column, const QString& text, const QColor& colour = {}) {
  QTableWidgetItem* item = t->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    item->setFlags(Qt::ItemIsEnabled);
    if (column > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    t->setItem(row, column, item);
  }
  // Unchanged text is not set again, which spares the table a needless update.
  if (item->text() != text) item->setText(text);
  // An invalid colour, the default, puts the plain brush back. Without that, a cell once green or
  // red would keep its colour after the verdict went.
  item->setForeground(colour.isValid() ? QBrush(colour) : QBrush());
}

QString WithUnit(const figures::TFigure& f) {
  if (!f.Measured()) return QStringLiteral("not measured");
  return Q(figures::ValueWithUnit(f));
}

}  // namespace

// Builds and connects the widgets but starts no timer: StartStep() does, or a Refresh() while the
// window is visible. Qt::Window keeps it a window of its own even when it has a parent, which
// still owns it.
TStickWindow::TStickWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("fmStickTest"));
  setWindowTitle(QStringLiteral("Stick test"));
  auto* whole = new QHBoxLayout(this);
  auto* left = new QVBoxLayout;
  auto* pick = new QHBoxLayout;
  FStickX = new QComboBox(this);
  FStickX->setObjectName(QStringLiteral("cbStickX"));
  FStickY = new QComboBox(this);
  FStickY->setObjectName(QStringLiteral("cbStickY"));
  pick->addWidget(new QLabel(QStringLiteral("Stick:"), this));
  pick->addWidget(FStickX);
  pick->addWidget(FStickY);
  pick->addStretch(1);
  left->addLayout(pick);
  FPolar = new TPolarView(this);
  left->addWidget(FPolar, 1);
  whole->addLayout(left, 1);

  auto* right = new QVBoxLayout;
  auto* steps = new QGroupBox(QStringLiteral("Steps"), this);
  auto* grid = new QGridLayout(steps);
  auto* guided = new QPushButton(QStringLiteral("Run every step"), this);
  guided->setObjectName(QStringLiteral("btGuided"));
  guided->setToolTip(
      QStringLiteral("At rest, let go from eight directions, around the edge, "
                     "pushed slowly out: each step says what to do"));
  grid->addWidget(guided, 0, 0, 1, 2);
  const struct {
    EStep Step;
    const char* Caption;
    const char* Name;
  } kSteps[] = {{EStep::Rest, "At rest", "btRest"},
                {EStep::LetGo, "Let go", "btLetGo"},
                {EStep::Circle, "Circle the edge", "btCircle"},
                {EStep::Push, "Push slowly", "btPush"}};
  // Places the four buttons two to a row below the guided one: 0 and 1 go to row 1, 2 and 3 to row
  // 2. The rest settings then take row 3, and Skip and Stop row 4.
  int at = 0;
  for (const auto& s : kSteps) {
    auto* b = new QPushButton(QLatin1String(s.Caption), this);
    b->setObjectName(QLatin1String(s.Name));
    b->setToolTip(QLatin1String(StepPrompt(s.Step)));
    grid->addWidget(b, 1 + at / 2, at % 2);
    // Copied so that the lambda holds the value: kSteps is local to the constructor and is gone by
    // the time a button is clicked.
    const EStep step = s.Step;
    connect(b, &QPushButton::clicked, this, [this, step] { StartStep(step); });
    ++at;
  }
  auto* rest = new QHBoxLayout;
  rest->addWidget(new QLabel(QStringLiteral("Rest for"), this));
  FRestSeconds = new QDoubleSpinBox(this);
  FRestSeconds->setObjectName(QStringLiteral("sbRestSeconds"));
  FRestSeconds->setRange(1, 3600);
  FRestSeconds->setValue(3);
  FRestSeconds->setSuffix(QStringLiteral(" s"));
  rest->addWidget(FRestSeconds);
  FDrift = new QCheckBox(QStringLiteral("its drift"), this);
  FDrift->setObjectName(QStringLiteral("chDrift"));
  FDrift->setToolTip(QStringLiteral("Measure how the resting position moves over the rest"));
  rest->addWidget(FDrift);
  rest->addStretch(1);
  grid->addLayout(rest, 3, 0, 1, 2);
  FSkip = new QPushButton(QStringLiteral("Skip step"), this);
  FSkip->setObjectName(QStringLiteral("btSkip"));
  FSkip->setToolTip(QStringLiteral("Leave this step untaken and go on to the next"));
  // Skip and Stop are enabled by Begin() and disabled again wherever FRunning goes false.
  FSkip->setEnabled(false);
  grid->addWidget(FSkip, 4, 0);
  FStop = new QPushButton(QStringLiteral("Stop"), this);
  FStop->setObjectName(QStringLiteral("btStop"));
  FStop->setEnabled(false);
  grid->addWidget(FStop, 4, 1);
  right->addWidget(steps);
  FPrompt = new QLabel(QStringLiteral("Pick a step, or run every step in turn."), this);
  FPrompt->setObjectName(QStringLiteral("lbPrompt"));
  FPrompt->setWordWrap(true);
  QFont bold = FPrompt->font();
  bold.setBold(true);
  FPrompt->setFont(bold);
  right->addWidget(FPrompt);
  FProgress = new QLabel(this);
  FProgress->setObjectName(QStringLiteral("lbProgress"));
  right->addWidget(FProgress);
  FTable = MakeTable(this, "tbFigures");
  right->addWidget(FTable, 2);

  auto* trigger = new QHBoxLayout;
  trigger->addWidget(new QLabel(QStringLiteral("Trigger or pedal:"), this));
  FTriggerBox = new QComboBox(this);
  FTriggerBox->setObjectName(QStringLiteral("cbTrigger"));
  FTriggerBox->setToolTip(QStringLiteral("Press it slowly all the way and let it go, a few times"));
  trigger->addWidget(FTriggerBox);
  trigger->addStretch(1);
  right->addLayout(trigger);
  FTriggerTable = MakeTable(this, "tbTrigger");
  right->addWidget(FTriggerTable, 1);

  auto* files = new QHBoxLayout;
  auto* save = new QPushButton(QStringLiteral("Save…"), this);
  save->setObjectName(QStringLiteral("btSave"));
  save->setToolTip(QStringLiteral("The stick's figures as JSON, to compare with later"));
  auto* saveTrigger = new QPushButton(QStringLiteral("Save trigger…"), this);
  saveTrigger->setObjectName(QStringLiteral("btSaveTrigger"));
  auto* compare = new QPushButton(QStringLiteral("Compare with…"), this);
  compare->setObjectName(QStringLiteral("btCompare"));
  compare->setToolTip(QStringLiteral("Each figure beside an earlier run's, its change marked"));
  files->addWidget(save);
  files->addWidget(saveTrigger);
  files->addWidget(compare);
  files->addStretch(1);
  right->addLayout(files);
  FStatus = new QLabel(this);
  FStatus->setObjectName(QStringLiteral("lbStatus"));
  FStatus->setWordWrap(true);
  right->addWidget(FStatus);
  whole->addLayout(right, 1);
  // Device names, file paths and error texts end up in labels, and a QLabel left to itself would
  // render text that looks like HTML. This has to come after the labels are made, as it finds
  // those that exist now.
  for (QLabel* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  resize(900, 640);

  connect(guided, &QPushButton::clicked, this, &TStickWindow::StartGuided);
  connect(FStop, &QPushButton::clicked, this, &TStickWindow::StopClick);
  connect(FSkip, &QPushButton::clicked, this, &TStickWindow::SkipClick);
  connect(save, &QPushButton::clicked, this, [this] { SaveClick(false); });
  connect(saveTrigger, &QPushButton::clicked, this, [this] { SaveClick(true); });
  connect(compare, &QPushButton::clicked, this, &TStickWindow::CompareClick);
  // QComboBox emits activated for the user's choice, not for setCurrentIndex(). Code that sets an
  // index therefore calls AxesChanged() or TriggerChanged() itself, and filling the lists in
  // Follow() does not set them off.
  for (QComboBox* box : {FStickX, FStickY})
    connect(box, &QComboBox::activated, this, &TStickWindow::AxesChanged);
  connect(FTriggerBox, &QComboBox::activated, this, &TStickWindow::TriggerChanged);
  FTimer.setInterval(kRefreshMs);
  connect(&FTimer, &QTimer::timeout, this, &TStickWindow::Refresh);
}

// The order matters: the running step is stopped while its own source is still set, then the
// source and its axes are replaced, then the lists are refilled. With no device, FSource is null
// and the axis list empty, which StartStep() and Take() check for.
void TStickWindow::Follow(dinput::IDirectInputDevice8A* device) {
  if (device == FDevice) return;
  StopClick();
  FDevice = device;
  FSource = device ? dinput::NativeSourceOf(device) : nullptr;
  FInfo = FSource ? FSource->NativeInfo() : dinput::TNativeInfo{};
  if (FSource) FCursor.StartAt(FSource->Frames());
  for (QComboBox* box : {FStickX, FStickY, FTriggerBox}) {
    box->clear();
    // One entry per axis in the device's order, so a list index is also the index into FInfo.Axes
    // and into a frame's Values.
    for (const auto& axis : FInfo.Axes) box->addItem(Q(axis.Name));
  }
  int x = -1, y = -1;
  std::string why;
  StickAxes(FInfo, "", x, y, why);
  // Must precede the search for a trigger, which passes over the axes now in FX and FY.
  SetStickAxes(x, y);
  // A trigger: the first axis that rests at an end of its range, else none.
  FTriggerAxis = -1;
  // Judged by the value in FInfo as it was read above: on a range of 0 to 255, an axis at 0 or 255
  // is taken and one at 128 is not. An axis with an empty range is passed over, as its single
  // value would count as both ends.
  for (std::size_t i = 0; i < FInfo.Axes.size() && FTriggerAxis < 0; ++i) {
    const auto& a = FInfo.Axes[i];
    if (static_cast<int>(i) != FX && static_cast<int>(i) != FY && a.Max > a.Min &&
        (a.Value == a.Min || a.Value == a.Max))
      FTriggerAxis = static_cast<int>(i);
  }
  FTriggerBox->setCurrentIndex(FTriggerAxis);
  // setCurrentIndex() does not emit activated, so the new axis's range and press count are set up
  // by this call.
  TriggerChanged();
  setWindowTitle(QStringLiteral("Stick test: ") + Q(Printable(FInfo.Name)));
  Refresh();
}

// An index of -1 leaves the list without a choice; AxesChanged() then reads -1 back and
// StartStep() refuses to run.
void TStickWindow::SetStickAxes(int x, int y) {
  FStickX->setCurrentIndex(x);
  FStickY->setCurrentIndex(y);
  AxesChanged();
}

// Stops the step before FX and FY change, so that no step mixes samples of two different axis
// pairs.
void TStickWindow::AxesChanged() {
  StopClick();
  FX = FStickX->currentIndex();
  FY = FStickY->currentIndex();
  // An index outside the axis list, such as -1 for no choice, gives an empty range of 0 to 0
  // instead of reading past the end.
  const auto range = [&](int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= FInfo.Axes.size()) return TRange{};
    return TRange{FInfo.Axes[static_cast<std::size_t>(i)].Min,
                  FInfo.Axes[static_cast<std::size_t>(i)].Max};
  };
  FTest.SetRanges(range(FX), range(FY));
  FAnyStep = false;
  FStickTaken.clear();
  Refresh();
}

void TStickWindow::TriggerChanged() {
  FTriggerAxis = FTriggerBox->currentIndex();
  if (FTriggerAxis >= 0 && static_cast<std::size_t>(FTriggerAxis) < FInfo.Axes.size()) {
    const auto& a = FInfo.Axes[static_cast<std::size_t>(FTriggerAxis)];
    FTrigger.SetRange({a.Min, a.Max});
  } else {
    FTrigger.SetRange({});
  }
  // The count seen so far goes back to 0 with the axis, so that Refresh() dates the new axis's
  // first press rather than waiting for it to pass the old axis's count.
  FPresses = 0;
  FTriggerTaken.clear();
}

// Needs a source and two chosen axes. StartStep() checks for them, and the other callers come here
// while a step runs, which Follow() and AxesChanged() stop before changing either. FGuided is left
// alone, so a guided run survives going on to the next step or repeating one.
void TStickWindow::Begin(EStep step) {
  // What came before the prompt is none of the step's: the trigger takes
  // it, the step does not.
  Take();
  // Read after Take(), so the frames drained there precede the step. Refresh() also times the rest
  // step from this moment.
  FStepSinceUs = MonotonicUs();
  // Where the stick last reported it was holds until it reports a change.
  FTest.Begin(step, FStepSinceUs, FSource->Frames(), FX, FY);
  FRunning = FAnyStep = true;
  FStop->setEnabled(true);
  FSkip->setEnabled(true);
  FPrompt->setText(QLatin1String(StepPrompt(step)));
}

void TStickWindow::StartStep(EStep step) {
  if (!FSource || FX < 0 || FY < 0) {
    FStatus->setText(QStringLiteral("No stick to test: pick a controller with two axes."));
    return;
  }
  // A step started by itself ends any guided run under way, so the end of this step does not lead
  // on to the next.
  FGuided = false;
  Begin(step);
  if (!FTimer.isActive()) FTimer.start();
}

void TStickWindow::StartGuided() {
  StartStep(EStep::Rest);
  // Set afterwards because StartStep() clears it, and only if a step really began: without a stick
  // StartStep() returns early.
  if (FRunning) FGuided = true;
}

void TStickWindow::SkipClick() {
  if (!FRunning) return;
  FTest.Skip();
  // Relies on Step() still naming the skipped step, and on EStep's order being the order of the
  // test. After Circle, 2 + 1 = 3 is Push and the run goes on; after Push, 4 is past the last step
  // and it ends.
  const int next = static_cast<int>(FTest.Step()) + 1;
  if (FGuided && next <= static_cast<int>(EStep::Push)) {
    Begin(static_cast<EStep>(next));
    return;
  }
  FRunning = FGuided = false;
  FStop->setEnabled(false);
  FSkip->setEnabled(false);
  FPrompt->setText(QStringLiteral("Skipped: the figures are of the steps taken."));
  Refresh();
}

// Does nothing when no step runs, so Follow(), AxesChanged() and hideEvent() can call it freely
// without overwriting the prompt. The timer is left going, as the trigger is still measured in an
// open window.
void TStickWindow::StopClick() {
  if (!FRunning) return;
  FRunning = FGuided = false;
  FStop->setEnabled(false);
  FSkip->setEnabled(false);
  FPrompt->setText(QStringLiteral("Stopped: the figures are of what was taken."));
}

void TStickWindow::hideEvent(QHideEvent* e) {
  // The step is stopped as well as the timer, because Refresh() starts the timer again while a
  // step runs, even in a hidden window.
  StopClick();
  FTimer.stop();
  QWidget::hideEvent(e);
}

// The order is frames, clock, end of step, then drawing, so that the tables and the picture show
// the state after any change of step made in this same call.
void TStickWindow::Refresh() {
  if (!isVisible() && !FRunning)
    FTimer.stop();
  else if (!FTimer.isActive())
    FTimer.start();
  Take();
  const std::int64_t now = MonotonicUs();
  if (FRunning) {
    // Comes after Take(), so the clock moves on past the frames just added. A stick left alone
    // sends no frames, and without this its rest would not grow longer.
    FTest.Settle(now);
    // Read at every refresh, so changing the seconds during a rest moves its end.
    const double rest = FRestSeconds->value();
    // Rest ends by the clock alone: with 3 s set, at the first tick where 3,000,000 µs or more
    // have passed since its prompt, however few frames came. The other steps end when the test has
    // enough of what they ask for.
    const bool ended = FTest.Step() == EStep::Rest
                           ? static_cast<double>(now - FStepSinceUs) / 1e6 >= rest
                           : FTest.Enough(rest);
    FProgress->setText(Q(FTest.Progress()));
    if (const std::string moved = FTest.RestMoved(); ended && !moved.empty()) {
      // No rest was taken: said, and asked again.
      Begin(EStep::Rest);
      // Set after Begin(), which writes the step's plain prompt into the same label. Begin() also
      // restarts the rest's clock, so the full time is asked for again.
      FPrompt->setText(Q(Printable(moved)) + QStringLiteral(". Again: ") +
                       QLatin1String(StepPrompt(EStep::Rest)));
    } else if (ended) {
      // Dates a step that ran to its end; skipping or stopping leaves the earlier date as it was.
      FStickTaken = figures::TakenNow();
      const int next = static_cast<int>(FTest.Step()) + 1;
      if (FGuided && next <= static_cast<int>(EStep::Push)) {
        Begin(static_cast<EStep>(next));
      } else {
        FRunning = FGuided = false;
        FStop->setEnabled(false);
        FSkip->setEnabled(false);
        FPrompt->setText(
            QStringLiteral("Done: save the figures, or compare them with an earlier run."));
      }
    }
  }
  const TStickFigures f = FTest.Figures();
  TPolarPicture picture;
  picture.HasBoundary = f.Taken[static_cast<std::size_t>(EStep::Circle)];
  picture.Boundary = f.Circle.Boundary;
  picture.Trail = FTest.Trail();
  picture.HasNow = !picture.Trail.empty();
  picture.Now = FTest.Now();
  FPolar->SetPicture(std::move(picture));
  const figures::TSheet stick = StickFigures();
  Fill(FTable, stick, FHasEarlierStick ? &FEarlierStick : nullptr);
  const figures::TSheet trigger = TriggerFigures();
  Fill(FTriggerTable, trigger, FHasEarlierTrigger ? &FEarlierTrigger : nullptr);
  // A rise in the count dates the press: from 2 to 3 sets the time, staying at 3 does not. The
  // time is that of the refresh which saw it, and several presses within one tick share it. The
  // pointer refers into the local sheet, which outlives its use here.
  if (const figures::TFigure* presses = trigger.Find("trigger.presses");
      presses && presses->Value() > FPresses) {
    FPresses = static_cast<int>(presses->Value());
    FTriggerTaken = figures::TakenNow();
  }
}

// The cursor keeps its place in the ring between calls from Refresh() and Begin(), so a frame
// handed on here is not handed on again by the next call. Frames that arrive while no step runs go
// to the trigger alone.
void TStickWindow::Take() {
  if (!FSource) return;
  FCursor.Take(FSource->Frames(), [this](const dinput::TFrame& f, std::uint64_t) {
    if (FRunning && FX >= 0 && FY >= 0)
      FTest.Add(f.Values[static_cast<std::size_t>(FX)], f.Values[static_cast<std::size_t>(FY)],
                f.TimeUs);
    if (FTriggerAxis >= 0) FTrigger.Add(f.Values[static_cast<std::size_t>(FTriggerAxis)], f.TimeUs);
  });
}

// Axes out of range are left out, so without a device the list of names is empty. The drift box is
// read here and not during the rest, so it can still be changed once the rest is done.
figures::TSheet TStickWindow::StickFigures() const {
  std::vector<std::string> axes;
  for (int i : {FX, FY})
    if (i >= 0 && static_cast<std::size_t>(i) < FInfo.Axes.size())
      axes.push_back(FInfo.Axes[static_cast<std::size_t>(i)].Name);
  return StickSheet(FTest.Figures(), FInfo, axes, FDrift->isChecked());
}

figures::TSheet TStickWindow::TriggerFigures() const {
  const std::string name =
      FTriggerAxis >= 0 && static_cast<std::size_t>(FTriggerAxis) < FInfo.Axes.size()
          ? FInfo.Axes[static_cast<std::size_t>(FTriggerAxis)].Name
          : std::string();
  return TriggerSheet(FTrigger.Figures(), FInfo, name);
}

// Without an earlier sheet, or when the two cannot be compared, compared stays empty: the figures
// are still shown and the last two columns are blank.
void TStickWindow::Fill(QTableWidget* table, const figures::TSheet& sheet,
                        const figures::TSheet* earlier) {
  std::vector<figures::TCompared> compared;
  std::string why;
  if (earlier && !figures::Compare(*earlier, sheet, compared, why)) {
    FStatus->setText(QStringLiteral("Not compared: ") + Q(Printable(why)));
    compared.clear();
  }
  table->setRowCount(static_cast<int>(sheet.Figures.size()));
  const QColor better(0, 150, 0), worse(210, 0, 0);
  for (std::size_t i = 0; i < sheet.Figures.size(); ++i) {
    const figures::TFigure& f = sheet.Figures[i];
    const int r = static_cast<int>(i);
    SetCell(table, r, 0, Q(f.Label));
    SetCell(table, r, 1, WithUnit(f));
    // What it was measured over, or why it was not.
    const QString over =
        Q(Printable(f.Measured() ? figures::WindowText(f.Reading) : f.Reading.Reason()));
    // SetCell() above has made both items, which this loop uses without a null check.
    for (int column : {0, 1})
      if (QTableWidgetItem* item = table->item(r, column); item->toolTip() != over)
        item->setToolTip(over);
    // Matches by position: compared is read as having one entry for each of the sheet's figures,
    // in the same order.
    const figures::TCompared* c = i < compared.size() ? &compared[i] : nullptr;
    // Three cases have no change to show: no comparison gives two blanks, a figure the earlier run
    // lacks gives "-", and an earlier figure that could not be set against this one is shown with
    // "not compared".
    if (!c || !c->HadEarlier) {
      SetCell(table, r, 2, !c ? QString() : c->Then ? WithUnit(*c->Then) : QStringLiteral("-"));
      SetCell(table, r, 3, c && c->Then ? QStringLiteral("not compared") : QString());
      continue;
    }
    SetCell(table, r, 2, WithUnit(*c->Then));
    // The change has its sign and the figure's own decimals: 1.26 at one decimal with a verdict
    // above 0 reads "+1.3 better". The verdict picks the word and the colour, not the sign, so a
    // fall can be the better result.
    const QString change = QString::asprintf("%+.*f", f.Decimals, c->Change) +
                           (c->Verdict > 0   ? QStringLiteral(" better")
                            : c->Verdict < 0 ? QStringLiteral(" worse")
                                             : QString());
    SetCell(table, r, 3, change, c->Verdict > 0 ? better : c->Verdict < 0 ? worse : QColor());
  }
}

// Builds the sheet afresh from the tests rather than from the table, but does not drain the ring,
// so frames that came since the last refresh are not in it.
std::string TStickWindow::SaveTo(const std::string& path, bool trigger) {
  std::string why;
  if (!figures::WriteSheet(path, trigger ? TriggerFigures() : StickFigures(), why)) {
    FStatus->setText(QStringLiteral("Not saved: ") + Q(Printable(why)));
    return why;
  }
  FStatus->setText(QStringLiteral("Saved in ") + Q(Printable(path)));
  return "";
}

std::string TStickWindow::CompareWith(const std::string& path) {
  figures::TSheet sheet;
  std::string why;
  // Left empty on purpose of the flow: ReadSheet() has filled in the reason, and control drops to
  // the shared failure report at the end.
  if (!figures::ReadSheet(path, sheet, why)) {
  } else if (sheet.Kind == "stick" || sheet.Kind == "trigger") {
    std::vector<figures::TCompared> compared;
    const figures::TSheet now = sheet.Kind == "stick" ? StickFigures() : TriggerFigures();
    // Tried before anything is stored, so a file that cannot be compared leaves the earlier sheet
    // already shown in place. Stick and trigger sheets are kept apart, so one of each can be shown
    // at once.
    if (figures::Compare(sheet, now, compared, why)) {
      (sheet.Kind == "stick" ? FHasEarlierStick : FHasEarlierTrigger) = true;
      (sheet.Kind == "stick" ? FEarlierStick : FEarlierTrigger) = std::move(sheet);
      // Written before Refresh(), so that a failed comparison reported by Fill() is not covered by
      // this message.
      FStatus->setText(QStringLiteral("Beside ") + Q(Printable(path)));
      Refresh();
      return "";
    }
  } else {
    why = "it holds a " + sheet.Kind + " test's figures, not a stick's or a trigger's";
  }
  FStatus->setText(QStringLiteral("Not compared: ") + Q(Printable(why)));
  return why;
}

void TStickWindow::SaveClick(bool trigger) {
  const QString path =
      QFileDialog::getSaveFileName(this,
                                   trigger ? QStringLiteral("Save the trigger's figures")
                                           : QStringLiteral("Save the stick's figures"),
                                   QString(), QStringLiteral("JSON (*.json)"));
  // An empty path means the dialog was cancelled. The returned reason can be dropped, as SaveTo()
  // has already put it in the status label.
  if (!path.isEmpty()) SaveTo(path.toStdString(), trigger);
}

void TStickWindow::CompareClick() {
  const QString path =
      QFileDialog::getOpenFileName(this, QStringLiteral("Compare with an earlier run"), QString(),
                                   QStringLiteral("JSON (*.json)"));
  if (!path.isEmpty()) CompareWith(path.toStdString());
}

}  // namespace stick
