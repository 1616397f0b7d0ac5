/*
 * Turns the checks from diagnose::Diagnose into rows of widgets and keeps them matched to the
 * followed controller. Both Follow overloads lead to CheckAgainClick, which runs the check in
 * FWork on its own copy of the node path. Finished then either starts another check or hands the
 * result to Show, which rebuilds the rows. An Install… button goes through InstallClick to
 * FInstaller, whose Finished signal asks for a new check. FNode, FAgainWanted and FInstalling
 * carry the state between these steps.
 */
#include "diagnose/DiagnosisPanel.h"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/qtext.h"
#include "tune/Hwdb.h"
#include "tune/HwdbInstaller.h"

namespace {

// A read-only box of fixed text, as tall as its lines.
QPlainTextEdit* FixBox(const QString& text, QWidget* parent) {
  auto* box = new QPlainTextEdit(text, parent);
  box->setReadOnly(true);
  box->setLineWrapMode(QPlainTextEdit::NoWrap);
  box->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Counting newlines gives the height only because wrapping is off: "a\nb" has one newline, so
  // two lines. A trailing newline counts as a further, empty line.
  const int lines = static_cast<int>(text.count(QLatin1Char('\n'))) + 1;
  const QFontMetrics m(box->font());
  // Room for a horizontal scroll bar below the lines.
  box->setFixedHeight(m.lineSpacing() * lines + 2 * box->frameWidth() + 8 +
                      box->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  return box;
}

}  // namespace

TDiagnosisPanel::TDiagnosisPanel(QWidget* parent)
    : QGroupBox(QStringLiteral("Diagnosis: will games see it?"), parent) {
  setObjectName(QStringLiteral("gbDiagnosis"));
  FLayout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  FSummary = new QLabel(this);
  FSummary->setObjectName(QStringLiteral("lbDiagnosis"));
  FSummary->setWordWrap(true);
  top->addWidget(FSummary, 1);
  FAgain = new QPushButton(QStringLiteral("Check again"), this);
  FAgain->setObjectName(QStringLiteral("btDiagnoseAgain"));
  top->addWidget(FAgain, 0, Qt::AlignTop);
  FLayout->addLayout(top);
  FStatus = new QLabel(this);
  FStatus->setObjectName(QStringLiteral("lbDiagnosisStatus"));
  FStatus->setWordWrap(true);
  FLayout->addWidget(FStatus);
  auto* manual = new QHBoxLayout;
  FManual = new QPlainTextEdit(this);
  FManual->setObjectName(QStringLiteral("edDiagnosisManual"));
  FManual->setReadOnly(true);
  FManual->setLineWrapMode(QPlainTextEdit::NoWrap);
  FManual->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FManual->setMaximumHeight(140);
  FManual->hide();
  manual->addWidget(FManual, 1);
  FCopyManual = new QPushButton(QStringLiteral("Copy"), this);
  FCopyManual->hide();
  connect(FCopyManual, &QPushButton::clicked, this,
          [this] { QApplication::clipboard()->setText(FManual->toPlainText()); });
  manual->addWidget(FCopyManual, 0, Qt::AlignTop);
  FLayout->addLayout(manual);
  // Covers only the labels made so far, the summary and the status; Show does the same for the
  // labels of its rows.
  for (QLabel* label : findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);

  connect(FAgain, &QPushButton::clicked, this, &TDiagnosisPanel::CheckAgainClick);
  FInstaller = new THwdbInstaller(this);
  connect(FInstaller, &THwdbInstaller::Finished, this, [this](bool ok, const QString& text) {
    // The rows may have been rebuilt while the installation ran, which deletes the button; the
    // QPointer is then null.
    if (FInstalling) FInstalling->setEnabled(true);
    FInstalling = nullptr;
    // Must come before Say, since CheckAgainClick clears the status line and would wipe the
    // outcome.
    CheckAgainClick();
    Say((ok ? QStringLiteral("Installed: ") : QStringLiteral("Not installed: ")) + text, !ok);
  });
  // Comes last because it reaches CheckAgainClick and Show, which use the widgets made above. It
  // also creates the first, empty FRows.
  Follow("", false);
}

void TDiagnosisPanel::Follow(const TFollowedController& controller) {
  // The same device again keeps its rows and any commands on display. A null device is not
  // skipped, because the selection may have changed between none and a controller without a
  // device.
  if (controller.Device && controller.Device == FDevice) return;
  FDevice = controller.Device;
  dinput::IKernelNode* kernel = dinput::KernelNodeOf(controller.Device);
  Follow(kernel ? kernel->NodePath() : std::string(), !controller.Info.Node.empty());
}

void TDiagnosisPanel::Follow(const std::string& node, bool selected) {
  FNode = node;
  FSelected = selected;
  // The manual commands were made for the controller followed before, so they go with it.
  FManual->hide();
  FCopyManual->hide();
  CheckAgainClick();
}

// The check ends by itself; its result, not yet shown, goes with the panel.
TDiagnosisPanel::~TDiagnosisPanel() { FWork.Stop(); }

void TDiagnosisPanel::CheckAgainClick() {
  FStatus->clear();
  const bool real = !FNode.empty();
  FAgain->setEnabled(real);
  if (!real) {
    // Show writes its own count into the summary, so the explanation has to be set after it.
    Show({});
    FSummary->setText(!FSelected ? QStringLiteral("No controller selected.")
                                 : QStringLiteral("A simulated controller has no kernel node: "
                                                  "the diagnosis looks at real devices."));
    return;
  }
  if (FWork.Busy()) {  // one check at a time: this one follows it
    FAgainWanted = true;
    return;
  }
  FSummary->setText(QStringLiteral("Checking…"));
  // Done before the result arrives, which may ask again.
  FWork.Start([this, node = FNode]() -> std::function<void()> {
    // Works on the captured copy, as FNode may change meanwhile. Widgets are touched only by the
    // closure returned below, which passes the node along so that Finished can tell whose result
    // it is.
    std::vector<diagnose::TCheck> checks = diagnose::Diagnose(node);
    return [this, node, checks = std::move(checks)] { Finished(node, checks); };
  });
}

void TDiagnosisPanel::Finished(const std::string& node,
                               const std::vector<diagnose::TCheck>& checks) {
  // A request made during the check outdates its result, even for the same node. However many
  // requests came, the one flag leads to one new check, of whatever FNode is by then.
  if (FAgainWanted) {
    FAgainWanted = false;
    CheckAgainClick();
    return;
  }
  // Following a controller without a node starts no check and sets no flag, so a result for the
  // earlier node can still arrive; it is dropped here.
  if (node == FNode) Show(checks);
}

void TDiagnosisPanel::Show(const std::vector<diagnose::TCheck>& checks) {
  // Deletes the old rows with all their labels and buttons and takes them out of FLayout; on the
  // first call FRows is null, which delete accepts.
  delete FRows;
  FRows = new QWidget(this);
  FRows->setObjectName(QStringLiteral("wgDiagnosisRows"));
  auto* grid = new QGridLayout(FRows);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setColumnStretch(2, 1);
  // Indexed by EVerdict, as are icons, pixmaps and verdicts below: Ok is 0, Warning 1, Problem 2.
  // A change to the enum's order or size has to be made in all of them.
  int counts[3] = {0, 0, 0};
  int row = 0;
  // Each verdict's icon asked of the style once: with an icon theme that
  // caches nothing, each asking probes the whole theme on disk.
  const QStyle::StandardPixmap icons[] = {
      QStyle::SP_DialogApplyButton, QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical};
  const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
  QPixmap pixmaps[3];
  for (int v = 0; v < 3; ++v)
    if (std::any_of(checks.begin(), checks.end(),
                    [v](const diagnose::TCheck& c) { return static_cast<int>(c.Verdict) == v; }))
      pixmaps[v] = style()->standardIcon(icons[v]).pixmap(size, size);
  for (std::size_t i = 0; i < checks.size(); ++i) {
    const diagnose::TCheck& c = checks[i];
    const QString n = QString::number(i);
    ++counts[static_cast<int>(c.Verdict)];
    auto* icon = new QLabel(FRows);
    icon->setPixmap(pixmaps[static_cast<int>(c.Verdict)]);
    grid->addWidget(icon, row, 0, Qt::AlignTop);
    const char* verdicts[] = {"OK", "Warning", "Problem"};
    auto* verdict = new QLabel(QLatin1String(verdicts[static_cast<int>(c.Verdict)]), FRows);
    verdict->setObjectName(QStringLiteral("lbVerdict") + n);
    QFont bold = verdict->font();
    bold.setBold(true);
    if (c.Verdict != diagnose::EVerdict::Ok) verdict->setFont(bold);
    grid->addWidget(verdict, row, 1, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    auto* title = new QLabel(Q(c.Title), FRows);
    title->setObjectName(QStringLiteral("lbCheck") + n);
    title->setFont(bold);
    title->setWordWrap(true);
    text->addWidget(title);
    auto* facts = new QLabel(Q(c.Facts), FRows);
    facts->setObjectName(QStringLiteral("lbFacts") + n);
    facts->setWordWrap(true);
    facts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    text->addWidget(facts);
    // The fix: a line of what to do, and below it what to paste or run,
    // with Copy (and Install… where the program can install it).
    const QString fixText = Q(c.Fix);
    // Splits the fix at its first newline: "Run as root:\nudevadm trigger" gives cut 12, so the
    // label shows "Run as root:" and the box the rest. Without a newline cut is -1 and the label
    // holds the whole fix, with no box and no buttons, even if there is an hwdb block.
    const qsizetype cut = fixText.indexOf(QLatin1Char('\n'));
    if (!fixText.isEmpty()) {
      auto* how =
          new QLabel(QStringLiteral("Fix: ") + (cut < 0 ? fixText : fixText.left(cut)), FRows);
      how->setObjectName(QStringLiteral("lbFix") + n);
      how->setWordWrap(true);
      how->setTextInteractionFlags(Qt::TextSelectableByMouse);
      text->addWidget(how);
    }
    if (cut >= 0) {
      auto* fixRow = new QHBoxLayout;
      auto* fix = FixBox(fixText.mid(cut + 1), FRows);
      fix->setObjectName(QStringLiteral("edFix") + n);
      fixRow->addWidget(fix, 1);
      auto* buttons = new QVBoxLayout;
      auto* copy = new QPushButton(QStringLiteral("Copy"), FRows);
      copy->setObjectName(QStringLiteral("btCopyFix") + n);
      // Capturing the box by pointer is sound because it and the button are both children of FRows
      // and are deleted together.
      connect(copy, &QPushButton::clicked, this,
              [fix] { QApplication::clipboard()->setText(fix->toPlainText()); });
      buttons->addWidget(copy);
      if (!c.HwdbBlock.empty()) {
        auto* install = new QPushButton(QStringLiteral("Install…"), FRows);
        install->setObjectName(QStringLiteral("btInstallFix") + n);
        install->setToolTip(QStringLiteral("Install the block in ") +
                            QLatin1String(tune::kInputIdHwdbFile) +
                            QStringLiteral(" (the administrator's password is asked)"));
        install->setEnabled(!FInstalling);
        // Copied for the click handler, since c belongs to the caller's list, which may be gone by
        // the time of the click.
        const std::string block = c.HwdbBlock;
        connect(install, &QPushButton::clicked, this, [this, install, block] {
          // Set before the call, because InstallClick disables or forgets the button through
          // FInstalling.
          FInstalling = install;
          InstallClick(block);
        });
        buttons->addWidget(install);
      }
      buttons->addStretch(1);
      fixRow->addLayout(buttons);
      text->addLayout(fixRow);
    }
    grid->addLayout(text, row, 2);
    ++row;
  }
  // Done once all rows exist, so that text from a check that looks like markup is shown literally.
  for (QLabel* label : FRows->findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
  // Index 1 lies between the top row and the status line; it holds on every rebuild because the
  // old FRows has already left the layout.
  FLayout->insertWidget(1, FRows);
  FSummary->setText(QStringLiteral("%1 problem(s), %2 warning(s), %3 OK")
                        .arg(counts[2])
                        .arg(counts[1])
                        .arg(counts[0]));
}

// Start's answer decides who finishes the job: after Started the button stays disabled until the
// Finished signal, while Failed and Manual release it here. Start's text is shown as the reason
// for a failure, or as the commands to run by hand.
void TDiagnosisPanel::InstallClick(const std::string& block) {
  QString text;
  switch (FInstaller->Start(tune::kInputIdHwdbFile, block, FNode, text)) {
    case THwdbInstaller::EStart::Started:
      if (FInstalling) FInstalling->setEnabled(false);
      Say(QStringLiteral("Installing through polkit: the administrator's password is asked…"));
      return;
    case THwdbInstaller::EStart::Failed:
      FInstalling = nullptr;
      Say(text, true);
      return;
    case THwdbInstaller::EStart::Manual:
      FInstalling = nullptr;
      FManual->setPlainText(text);
      FManual->show();
      FCopyManual->show();
      Say(
          QStringLiteral("polkit (pkexec) is not here: run these commands as root, then replug "
                         "the controller."));
  }
}

void TDiagnosisPanel::Say(const QString& text, bool problem) {
  // The message stays until the next one or until CheckAgainClick clears it. Problems take the
  // palette's link colour, so they stand out in whatever colours the theme uses.
  FStatus->setText(text);
  FStatus->setForegroundRole(problem ? QPalette::Link : QPalette::WindowText);
}
