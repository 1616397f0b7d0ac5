/*
 * Shows a controller's axis values in an editable table, applies them through the kernel and has
 * udev keep them. Follow binds the panel to a controller and fills the table; Refresh then updates
 * the live column and the notes while the edited numbers stay. The proposal buttons change table
 * cells and nothing else, so ApplyClick is the one place that writes to the device. KeepClick
 * applies first and then hands a block to THwdbInstaller, whose Finished signal reports the end.
 * Row i of the table stands for FInfo.Axes[i], and the code relies on the two staying in step.
 */
#include "tune/TunePanel.h"

#include <linux/input.h>

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <map>

#include "platform/qtext.h"
#include "tune/Hwdb.h"
#include "tune/HwdbInstaller.h"
#include "tune/Install.h"

namespace {

// The order matters: kMin to kFlat must stay together and in the order of the arrays in SetRow and
// RowValues, which are indexed by column minus kMin (kFuzz gives 3). The header labels follow the
// same order, and kColumns, being last, is the column count.
enum EColumn { kAxis, kNow, kMin, kMax, kRes, kFuzz, kFlat, kNote, kColumns };

// Axes whose rest is an end, not a centre: a dead zone there is a dead
// stretch in the middle of their travel.
bool HasNoCentre(const dinput::TNativeAxis& axis) {
  // The event code is looked at first, so a throttle or pedal counts whatever slot it has; other
  // axes are judged by slot. The answer leads to a note in the table and does not stop a tune.
  switch (axis.Code) {
    case ABS_THROTTLE:
    case ABS_RUDDER:
    case ABS_WHEEL:
    case ABS_GAS:
    case ABS_BRAKE: return true;
    default: return axis.Slot == 6 || axis.Slot == 7;  // the sliders (a dial is one)
  }
}

}  // namespace

TTunePanel::TTunePanel(QWidget* parent) : QGroupBox(QStringLiteral("Tune"), parent) {
  setObjectName(QStringLiteral("gbTune"));
  auto* layout = new QVBoxLayout(this);
  auto* intro = new QLabel(
      QStringLiteral("What the kernel applies to each axis for every program: fuzz drops moves "
                     "smaller than it, flat is a dead zone around the centre. Apply sets the "
                     "values until the controller is unplugged; Keep makes udev apply them at "
                     "every plug-in."),
      this);
  intro->setWordWrap(true);
  layout->addWidget(intro);
  FTable = new QTableWidget(0, kColumns, this);
  FTable->setObjectName(QStringLiteral("tbTune"));
  FTable->setHorizontalHeaderLabels({QStringLiteral("Axis"), QStringLiteral("Now"),
                                     QStringLiteral("Min"), QStringLiteral("Max"),
                                     QStringLiteral("Res"), QStringLiteral("Fuzz"),
                                     QStringLiteral("Flat"), QStringLiteral("Note")});
  FTable->verticalHeader()->hide();
  FTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  FTable->horizontalHeader()->setStretchLastSection(true);
  FTable->setMinimumHeight(120);
  layout->addWidget(FTable);

  auto* proposals = new QHBoxLayout;
  // Buttons appear in the order of these calls. The slot parameter is auto so that both member
  // functions and lambdas can be passed.
  const auto button = [&](const QString& text, const char* name, auto slot, const QString& tip) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(tip);
    connect(b, &QPushButton::clicked, this, slot);
    proposals->addWidget(b);
    return b;
  };
  button(QStringLiteral("No smoothing"), "btNoFuzz", &TTunePanel::NoSmoothingClick,
         QStringLiteral("Fuzz 0 on every axis: every step the sensor makes reaches every program"));
  button(QStringLiteral("No dead zone"), "btNoFlat", &TTunePanel::NoDeadZoneClick,
         QStringLiteral("Flat 0 on every axis"));
  button(QStringLiteral("Range you reached"), "btReached", &TTunePanel::ReachedRangeClick,
         QStringLiteral("Min and max from what each axis reached since Reset: move every axis "
                        "to both ends first"));
  button(QStringLiteral("Device defaults"), "btDefaults", &TTunePanel::DefaultsClick,
         QStringLiteral("The values the controller had when it was plugged in"));
  proposals->addStretch(1);
  // The lambda drops the bool that ApplyClick returns; KeepClick is the caller that needs it.
  button(
      QStringLiteral("Apply"), "btApply", [this] { ApplyClick(); },
      QStringLiteral("Set these values for every program until the controller is unplugged"));
  // This button is remembered because it is switched off for controllers without a kernel node and
  // while an installation runs.
  FKeep = button(QStringLiteral("Keep for every program…"), "btKeep", &TTunePanel::KeepClick,
                 QStringLiteral("Apply, and write them into udev's hwdb, so they come back at "
                                "every plug-in and boot"));
  layout->addLayout(proposals);
  FOverrides = new QLabel(this);
  FOverrides->setObjectName(QStringLiteral("lbOverrides"));
  FOverrides->setWordWrap(true);
  layout->addWidget(FOverrides);
  FStatus = new QLabel(this);
  FStatus->setObjectName(QStringLiteral("lbTuneStatus"));
  FStatus->setWordWrap(true);
  FStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(FStatus);
  auto* manual = new QHBoxLayout;
  FManual = new QPlainTextEdit(this);
  FManual->setObjectName(QStringLiteral("mmHwdb"));
  FManual->setReadOnly(true);
  FManual->setLineWrapMode(QPlainTextEdit::NoWrap);
  FManual->setMinimumHeight(90);
  FManual->hide();
  manual->addWidget(FManual, 1);
  FCopy = new QPushButton(QStringLiteral("Copy"), this);
  FCopy->setObjectName(QStringLiteral("btCopyHwdb"));
  FCopy->hide();
  connect(FCopy, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(FManual->toPlainText()); });
  manual->addWidget(FCopy, 0, Qt::AlignTop);
  layout->addLayout(manual);
  // By default a QLabel guesses whether its text is rich text. These labels show udev properties
  // and messages from other programs, which must appear as written. The loop reaches labels that
  // exist by now, so a label added later in the constructor needs its own setting.
  for (QLabel* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);

  FInstaller = new THwdbInstaller(this);
  // This arrives after KeepClick has returned, once the privileged process ends. It enables the
  // button that the Started case there switched off, whether the installation worked or not.
  connect(FInstaller, &THwdbInstaller::Finished, this, [this](bool ok, const QString& text) {
    Say((ok ? QStringLiteral("Kept for every program: ") : QStringLiteral("Not installed: ")) +
            text,
        !ok);
    FKeep->setEnabled(true);
  });
}

void TTunePanel::Follow(const TFollowedController& controller) {
  // Returning early for the same device keeps the numbers the user has typed. A null device does
  // not take this exit, so losing the controller clears the panel.
  if (controller.Device && controller.Device == FDevice) return;
  FDevice = controller.Device;
  const dinput::TAbilities device = dinput::AbilitiesOf(controller.Device);
  const dinput::TNativeInfo& info = controller.Info;
  // The two are stored separately because a controller can have a native source without tuning, as
  // a recording does; ApplyClick tells these cases apart.
  FSource = device.Native;
  FTuning = device.Tuning;
  FKernel = device.KernelNode != nullptr;
  // Messages and commands left from the previous controller would be misleading beside the new
  // one.
  FStatus->clear();
  FManual->hide();
  FCopy->hide();
  Fill(info);
}

// Rebuilds the rows from the device's values, which discards what was typed in them. Follow calls
// it for a new device, Refresh when the number of axes changes.
void TTunePanel::Fill(const dinput::TNativeInfo& info) {
  FInfo = info;
  FTable->setRowCount(static_cast<int>(info.Axes.size()));
  for (std::size_t i = 0; i < info.Axes.size(); ++i) {
    const int row = static_cast<int>(i);
    auto* name = new QTableWidgetItem(Q(info.Axes[i].Name));
    // Setting this flag alone takes away editing and selection. The number cells that SetRow
    // creates keep Qt's default flags and so can be edited.
    name->setFlags(Qt::ItemIsEnabled);
    // The table owns the item from here on and deletes the one that was in the cell before.
    FTable->setItem(row, kAxis, name);
    auto* now = new QTableWidgetItem;
    now->setFlags(Qt::ItemIsEnabled);
    FTable->setItem(row, kNow, now);
    auto* note = new QTableWidgetItem;
    note->setFlags(Qt::ItemIsEnabled);
    FTable->setItem(row, kNote, note);
    // Cells start out equal to the device's values, so ApplyClick skips a row that nobody has
    // changed.
    SetRow(row, info.Axes[i].Values());
  }
  FKeep->setEnabled(FKernel);
}

void TTunePanel::SetRow(int row, const dinput::TAxisValues& v) {
  const int values[] = {v.Min, v.Max, v.Resolution, v.Fuzz, v.Flat};
  for (int c = kMin; c <= kFlat; ++c) {
    QTableWidgetItem* item = FTable->item(row, c);
    // The item is created the first time and reused afterwards.
    if (!item) FTable->setItem(row, c, item = new QTableWidgetItem);
    item->setText(QString::number(values[c - kMin]));
  }
}

void TTunePanel::Refresh(const TFollowedController& controller) {
  if (!controller.Measured) return;
  const dinput::TNativeInfo& info = controller.Info;
  const TCoverageModel& model = *controller.Measured;
  FCoverage = model.Axes();
  // The comparison has to come before FInfo is replaced below. A rebuild here also makes sure that
  // the loop finds a Now and a Note cell in every row.
  if (info.Axes.size() != FInfo.Axes.size()) Fill(info);
  FInfo = info;
  for (std::size_t i = 0; i < info.Axes.size(); ++i) {
    const int row = static_cast<int>(i);
    const QString now = Q(dinput::AxisValuesText(info.Axes[i].Values()));
    if (FTable->item(row, kNow)->text() != now) FTable->item(row, kNow)->setText(now);
    dinput::TAxisValues proposed;
    QString error;
    QString note;
    // The note judges the numbers typed in the row, not those in force, so it warns before Apply:
    // a flat of 15 on ABS_GAS brings it up and 0 removes it. A row that does not parse gets no
    // note.
    if (RowValues(row, proposed, error) && proposed.Flat > 0 && HasNoCentre(info.Axes[i]))
      note = QStringLiteral("a dead zone on an axis without a centre");
    if (FTable->item(row, kNote)->text() != note) FTable->item(row, kNote)->setText(note);
  }
  QString overrides;
  // The udev properties are read again at each refresh, so a block or rule that takes effect
  // meanwhile shows up, and the label empties when there are none.
  for (const std::string& o : tune::UdevOverrides(info.Node)) overrides += Q(o) + QLatin1Char(' ');
  const QString text = overrides.isEmpty() ? QString()
                                           : QStringLiteral(
                                                 "udev applies to this controller today (not the "
                                                 "device's own values): ") +
                                                 overrides.trimmed();
  if (FOverrides->text() != text) FOverrides->setText(text);
}

// Reads the five cells of a row as whole numbers. On failure out may be partly filled, so it may
// be used only after true. An empty cell is an error here, unlike an empty field of --tune; so are
// "1.5" and 3000000000, which does not fit an int.
bool TTunePanel::RowValues(int row, dinput::TAxisValues& out, QString& error) const {
  std::int32_t* fields[] = {&out.Min, &out.Max, &out.Resolution, &out.Fuzz, &out.Flat};
  for (int c = kMin; c <= kFlat; ++c) {
    bool ok = false;
    const QTableWidgetItem* item = FTable->item(row, c);
    const int v = item ? item->text().trimmed().toInt(&ok) : 0;
    if (!ok) {
      error = FTable->item(row, kAxis)->text() + QStringLiteral(": ") +
              FTable->horizontalHeaderItem(c)->text() + QStringLiteral(" is not a whole number");
      return false;
    }
    *fields[c - kMin] = v;
  }
  // The limits are checked once all five numbers are known, since they are judged together.
  const std::string fault = dinput::CheckAxisValues(out);
  if (!fault.empty()) error = FTable->item(row, kAxis)->text() + QStringLiteral(": ") + Q(fault);
  return fault.empty();
}

// Fills in the column and leaves the device alone until Apply, as the next two proposals do.
void TTunePanel::NoSmoothingClick() {
  for (int r = 0; r < FTable->rowCount(); ++r) FTable->item(r, kFuzz)->setText(QStringLiteral("0"));
}

void TTunePanel::NoDeadZoneClick() {
  for (int r = 0; r < FTable->rowCount(); ++r) FTable->item(r, kFlat)->setText(QStringLiteral("0"));
}

void TTunePanel::ReachedRangeClick() {
  QStringList unmoved;
  // Coverage entries are matched to rows by position, and the shorter of the two lists ends the
  // loop. Before the first measured refresh FCoverage is empty and no row changes.
  for (int r = 0; r < FTable->rowCount() && r < static_cast<int>(FCoverage.size()); ++r) {
    const TAxisCoverage& c = FCoverage[static_cast<std::size_t>(r)];
    // An axis seen at a single value has no range to offer: 512 to 512 is left alone and listed,
    // while 3 to 1020 becomes the new minimum and maximum.
    if (!c.Seen || c.Low >= c.High) {
      unmoved << FTable->item(r, kAxis)->text();
      continue;
    }
    FTable->item(r, kMin)->setText(QString::number(c.Low));
    FTable->item(r, kMax)->setText(QString::number(c.High));
  }
  if (!unmoved.isEmpty())
    Say(QStringLiteral("Not moved since Reset, left as they were: ") +
        unmoved.join(QStringLiteral(", ")) +
        QStringLiteral(". Move each axis to both ends, then ask again."));
}

void TTunePanel::DefaultsClick() {
  if (!FSource) return;
  const auto defaults = FTuning ? FTuning->Defaults() : std::map<unsigned, dinput::TAxisValues>{};
  if (defaults.empty()) {
    Say(QStringLiteral("The values from when the controller was plugged in are not known."), true);
    return;
  }
  // Defaults are found by axis code, not by position. An axis without an entry keeps the numbers
  // in its cells.
  for (std::size_t i = 0; i < FInfo.Axes.size(); ++i)
    if (const auto it = defaults.find(FInfo.Axes[i].Code); it != defaults.end())
      SetRow(static_cast<int>(i), it->second);
}

// True means that every row is in force, either newly set or unchanged. KeepClick depends on this
// before it makes anything permanent.
bool TTunePanel::ApplyClick() {
  if (!FSource) return false;
  if (!FTuning) {
    Say(QStringLiteral(
            "This controller cannot be tuned: only a kernel device has values the kernel "
            "applies (a recording plays the values it was recorded with)."),
        true);
    return false;
  }
  // All rows are read and checked before the first write, so a bad number in the last row leaves
  // the first one unapplied too.
  std::vector<dinput::TAxisValues> rows(FInfo.Axes.size());
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    QString error;
    if (!RowValues(r, rows[static_cast<std::size_t>(r)], error)) {
      Say(error + QStringLiteral("; nothing was changed."), true);
      return false;
    }
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Rows equal to the last known values are skipped: with three axes and one edited, TuneAxis is
    // called once.
    if (rows[i] == FInfo.Axes[i].Values()) continue;
    if (const dinput::TResult r =
            FTuning->TuneAxis(FInfo.Axes[i].Code, dinput::TAxisTune::Every(rows[i]));
        !r.Done()) {
      Say(Q(r.Reason), true);
      return false;
    }
  }
  // Reads back what the device reports now, so that the next comparison starts from the values in
  // force.
  FInfo = FSource->NativeInfo();
  Say(QStringLiteral("Applied for every program until the controller is unplugged."));
  return true;
}

// Covers every axis of the controller, not just the edited ones. A row that does not parse falls
// back to the values in FInfo; right after a successful ApplyClick the rows have passed the same
// check.
std::string TTunePanel::Block() const {
  std::map<unsigned, dinput::TAxisValues> axes;
  for (std::size_t i = 0; i < FInfo.Axes.size(); ++i) {
    dinput::TAxisValues v;
    QString error;
    axes[FInfo.Axes[i].Code] =
        RowValues(static_cast<int>(i), v, error) ? v : FInfo.Axes[i].Values();
  }
  return tune::HwdbBlock(FInfo.Name, FInfo.Bus, FInfo.Vendor, FInfo.Product, axes);
}

void TTunePanel::KeepClick() {
  if (!ApplyClick()) return;
  // Identical twins: a block for their vendor and product would tune both.
  if (const int twins = tune::TwinsOf(FInfo.Node); twins > 0) {
    // The rule is built from a fresh reading of the device, whereas Block takes the numbers from
    // the table.
    std::map<unsigned, dinput::TAxisValues> axes;
    for (const auto& axis : FSource->NativeInfo().Axes) axes[axis.Code] = axis.Values();
    const std::string idPath = tune::IdPathOf(FInfo.Node);
    // The rule is shown for the user to install by hand. Without an ID_PATH there is nothing to
    // match this one controller on, so a remark takes its place.
    FManual->setPlainText(
        idPath.empty()
            ? QStringLiteral("# udev names no physical path (ID_PATH) for this controller.")
            : QStringLiteral("# /etc/udev/rules.d/61-tamric-axiscope.rules\n") +
                  Q(tune::UdevRuleFor(idPath, axes)) +
                  QStringLiteral("# then, as root: udevadm control --reload; unplug and plug in "
                                 "the controller\n"));
    FManual->show();
    FCopy->show();
    Say(QStringLiteral("Another connected controller has the same vendor and product: a hwdb "
                       "block cannot tell them apart and would tune both. A udev rule matched "
                       "on this one's physical path (its port) keeps the values for it alone:"),
        true);
    // Leaving here keeps the installer from starting, so no hwdb block is written that would also
    // match the twin.
    return;
  }
  QString text;
  // Start fills text for Failed and Manual. For Started it stays empty, and the outcome comes
  // later through Finished.
  switch (FInstaller->Start(tune::kHwdbFile, Block(), FInfo.Node, text)) {
    case THwdbInstaller::EStart::Started:
      // The installer has a single QProcess, which cannot be started again while it runs, so the
      // button stays off until Finished.
      FKeep->setEnabled(false);
      Say(QStringLiteral("Installing through polkit: the administrator's password is asked…"));
      return;
    case THwdbInstaller::EStart::Failed: Say(text, true); return;
    case THwdbInstaller::EStart::Manual:
      FManual->setPlainText(text);
      FManual->show();
      FCopy->show();
      Say(
          QStringLiteral("polkit (pkexec) is not here: run these commands as root to keep the "
                         "values."));
  }
}

void TTunePanel::Say(const QString& text, bool problem) {
  FStatus->setText(text);
  // Both colours are palette roles, so they follow the user's theme.
  FStatus->setForegroundRole(problem ? QPalette::Link : QPalette::WindowText);
}
