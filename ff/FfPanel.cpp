/*
 * Shows what the followed controller's force feedback can do and plays single test effects on it.
 * Follow takes in a controller, stops what played on the last one and refills the labels;
 * PlayClick turns the editor's values into an effect and sends it; Service, run on refresh, moves
 * the status on once nothing plays. The methods share FDevice and FNode, and ask for the
 * force-feedback interface from FDevice anew at each use. The bench is made on first request, then
 * follows the same device, and StopClick halts both.
 */
#include "ff/FfPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

#include "ff/FfArgs.h"
#include "ff/FfBench.h"
#include "ff/FfEditor.h"
#include "platform/dinput/force_feedback.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

TFfPanel::TFfPanel(QWidget* parent) : QGroupBox(QStringLiteral("Force feedback"), parent) {
  auto* layout = new QVBoxLayout(this);
  FCaps = new QLabel(this);
  FCaps->setObjectName(QStringLiteral("lbFfCaps"));
  FCaps->setWordWrap(true);
  layout->addWidget(FCaps);
  auto* controls = new QHBoxLayout;
  // The bench's editor in a row: the few parameters a quick test needs; a
  // motor can hurt a hand, so forces are held to the cap unless raised.
  FEditor = new ff::TFfEditor(
      QStringLiteral("Ff"),
      {{"strength", "sbFfStrength", QStringLiteral("Strength"), QStringLiteral(" %"), 0, 100},
       {"direction", "sbFfDirection", QStringLiteral("Direction"), QStringLiteral(" deg"), 0, 359},
       {"cap", "sbFfCap", QString(), QStringLiteral(" % cap")},
       {"length", "sbFfLength", QStringLiteral("Length"), QStringLiteral(" ms"), 10, 10000, 100},
       {"strong", "chFfStrong", QStringLiteral("Strong motor"), QString(), 0, 1},
       {"weak", "chFfWeak", QStringLiteral("Weak motor"), QString(), 0, 1}},
      this);
  FEditor->SetKinds(
      {EFfKind::Rumble, EFfKind::Constant, EFfKind::Sine},
      {QStringLiteral("Rumble"), QStringLiteral("Constant force"), QStringLiteral("Sine")});
  FPlay = new QPushButton(QStringLiteral("Play"), this);
  FPlay->setObjectName(QStringLiteral("btFfPlay"));
  FStop = new QPushButton(QStringLiteral("Stop"), this);
  FStop->setObjectName(QStringLiteral("btFfStop"));
  // The editor's row, and the buttons' below it: the panel fits a screen
  // of 1024 pixels in every style.
  auto* editorRow = new QHBoxLayout;
  editorRow->addWidget(FEditor);
  editorRow->addStretch(1);
  layout->addLayout(editorRow);
  controls->addStretch(1);
  controls->addWidget(FPlay);
  controls->addWidget(FStop);
  FOpenBench = new QPushButton(QStringLiteral("Bench…"), this);
  FOpenBench->setObjectName(QStringLiteral("btFfBench"));
  FOpenBench->setToolTip(
      QStringLiteral("Every effect with its parameters, gain and autocentre, the wheel's settings "
                     "and the report card"));
  controls->addWidget(FOpenBench);
  layout->addLayout(controls);
  FStatus = new QLabel(this);
  FStatus->setObjectName(QStringLiteral("lbFfStatus"));
  layout->addWidget(FStatus);
  connect(FPlay, &QPushButton::clicked, this, &TFfPanel::PlayClick);
  connect(FStop, &QPushButton::clicked, this, &TFfPanel::StopClick);
  connect(FOpenBench, &QPushButton::clicked, this, &TFfPanel::OpenBench);
  // Esc stops everything, wherever the focus is in the window: a hand
  // on a wheel that pulls has no time to find a button.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // A second enabled Esc shortcut active in the same window would make the key ambiguous, and Qt
  // then emits activatedAmbiguously in place of activated, so StopClick would not run.
  escape->setContext(Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, &TFfPanel::StopClick);
  FStop->setToolTip(QStringLiteral("Stops every effect (Esc)"));
}

// The destructor's body runs before Qt deletes the child widgets, so the status label StopClick
// writes to still exists.
TFfPanel::~TFfPanel() { StopClick(); }

QComboBox* TFfPanel::FfKindBox() const { return FEditor->KindBox(); }
// The key has to match the one given to the editor in the constructor; qobject_cast gives null if
// what comes back is no QSpinBox.
QSpinBox* TFfPanel::FfStrengthBox() const {
  return qobject_cast<QSpinBox*>(FEditor->Parameter(QStringLiteral("strength")));
}
QSpinBox* TFfPanel::FfLengthBox() const {
  return qobject_cast<QSpinBox*>(FEditor->Parameter(QStringLiteral("length")));
}
QSpinBox* TFfPanel::FfCapBox() const { return FEditor->CapBox(); }

void TFfPanel::Follow(const TFollowedController& controller) {
  IDirectInputDevice8A* device = controller.Device;
  // The same device again changes nothing, so an effect under way plays on. Null is let through
  // each time and sets the panel to its empty state.
  if (device && device == FDevice) return;
  const QString node = QString::fromStdString(controller.Info.Node);
  StopClick();  // the effects of the controller left behind end with it
  // Changed only after StopClick, which reaches the effects to stop through the old FDevice.
  FDevice = device;
  FNode = node;
  dinput::IForceFeedback* ff = device ? dinput::ForceFeedbackOf(device) : nullptr;
  const dinput::TFfCaps caps = ff ? ff->FfCaps() : dinput::TFfCaps{};
  QStringList effects;
  for (const auto& name : caps.Effects) effects << QString::fromStdString(name);
  FCaps->setText(caps.Supported
                     ? QStringLiteral("Effects: %1. Plays %2 at once. Gain: %3. Autocentre: %4.")
                           .arg(effects.join(QStringLiteral(", ")))
                           .arg(caps.Simultaneous)
                           .arg(caps.Gain ? QStringLiteral("yes") : QStringLiteral("no"))
                           .arg(caps.Autocentre ? QStringLiteral("yes") : QStringLiteral("no"))
                     : QStringLiteral("This controller has no force feedback."));
  for (QWidget* w : std::initializer_list<QWidget*>{FEditor, FPlay, FStop, FOpenBench})
    w->setEnabled(caps.Supported);
  if (FBench) FBench->Follow(caps.Supported ? device : nullptr, node);
  // StopClick may just have written "Stopped", which is about the controller left behind.
  FStatus->clear();
}

ff::TFfBench* TFfPanel::OpenBench() {
  if (!FBench) {
    FBench = new ff::TFfBench(this);
    // Catches the bench up with the device followed before it was made; later changes reach it
    // through Follow. A device without force feedback is passed as null, as Follow does.
    FBench->Follow(
        FDevice && ForceFeedbackOf(FDevice) && ForceFeedbackOf(FDevice)->FfCaps().Supported
            ? FDevice
            : nullptr,
        FNode);
  }
  FBench->show();
  FBench->raise();
  FBench->activateWindow();
  return FBench;
}

void TFfPanel::Service() {
  // FfService runs whatever the status says, being the left side of the &&. The test of the text
  // after it keeps "Stopped" or a refusal from turning into "Done".
  if (dinput::IForceFeedback* ff = FDevice ? dinput::ForceFeedbackOf(FDevice) : nullptr)
    if (!ff->FfService() && FStatus->text().startsWith(QStringLiteral("Playing")))
      FStatus->setText(QStringLiteral("Done"));
}

void TFfPanel::PlayClick() {
  dinput::IForceFeedback* ff = FDevice ? dinput::ForceFeedbackOf(FDevice) : nullptr;
  if (!ff) return;
  dinput::TFfEffect effect;
  std::string capped;
  // An empty answer means the effect is ready to play; any other text is the reason for refusing
  // it, and nothing is sent to the device.
  if (const std::string why = FEditor->Effect(effect, &capped); !why.empty()) {
    FStatus->setText(QStringLiteral("Refused: ") + QString::fromStdString(why));
    return;
  }
  const QString held = QString::fromStdString(capped);
  const dinput::TResult played = ff->FfPlay(effect);
  const int error = played.Error;
  // Service looks for the leading "Playing", so that word has to stay first. Strength and length
  // are read from the effect rather than the boxes, and the note on the cap is added in brackets
  // only when there is one.
  FStatus->setText(
      error == 0 ? QStringLiteral("Playing %1 at %2 % for %3 ms%4")
                       .arg(QLatin1String(dinput::FfKindName(effect.Kind)))
                       .arg(effect.Strength)
                       .arg(effect.LengthMs)
                       .arg(held.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(held))
      : error == EACCES
          ? QStringLiteral("Refused: playing effects needs write access to %1 (%2)")
                .arg(FNode, QString::fromLocal8Bit(std::strerror(error)))
          : QStringLiteral("Refused: %1").arg(QString::fromLocal8Bit(std::strerror(error))));
}

void TFfPanel::StopClick() {
  // FBench is null until the bench is first opened; it is stopped even when the panel follows no
  // device.
  if (FBench) FBench->StopClick();  // everything stops, the bench's probe too
  if (dinput::IForceFeedback* ff = FDevice ? dinput::ForceFeedbackOf(FDevice) : nullptr) {
    ff->FfStopAll();
    FStatus->setText(QStringLiteral("Stopped"));
  }
}
