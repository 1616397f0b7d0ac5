/*
 * Records the followed controller into a file the user picks, on a thread that pumps the recorder
 * while the window shows its counters. The thread touches no widget: when Pump fails it sets
 * FRecordEnded, and the next Refresh ends the recording from the window's side. Another
 * controller, a second click, a new start and the destructor all end a running recording through
 * StopRecording, which closes the file and writes the summary.
 */
#include "record/RecordPanel.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "platform/qtext.h"
#include "record/Recorder.h"

TRecordPanel::TRecordPanel(QWidget* parent) : QWidget(parent) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FRecording = new QLabel(this);
  FRecording->setObjectName(QStringLiteral("lbRecording"));
  FRecording->setWordWrap(true);
  layout->addWidget(FRecording, 1);
  FRecord = new QPushButton(QStringLiteral("Record…"), this);
  FRecord->setObjectName(QStringLiteral("btRecord"));
  FRecord->setToolTip(
      QStringLiteral("Record the controller's events into a file (the evemu format), "
                     "to play back with --replay or send with a bug report"));
  layout->addWidget(FRecord);
  connect(FRecord, &QPushButton::clicked, this, &TRecordPanel::RecordClick);
}

TRecordPanel::~TRecordPanel() { StopRecording(); }

void TRecordPanel::Follow(const TFollowedController& controller) {
  dinput::IDirectInputDevice8A* device = controller.Device;
  // The same device followed again leaves its recording running; a null device goes on past this
  // line, which stops the recording and clears the node.
  if (device && device == FDevice) return;
  FDevice = device;
  StopRecording();
  dinput::INativeSource* source = dinput::NativeSourceOf(device);
  FInfo = source ? source->NativeInfo() : dinput::TNativeInfo{};
  dinput::IKernelNode* kernel = dinput::KernelNodeOf(device);
  FNode = kernel ? kernel->NodePath() : std::string();
}

void TRecordPanel::Refresh() {
  if (FRecorder) {
    if (FRecordEnded.load()) {
      StopRecording();  // the device went, or the file could not be written
    } else {
      // Read while the thread is recording: the three counters are atomic.
      FRecording->setText(QStringLiteral("Recording: %1 frames, %2 s%3")
                              .arg(FRecorder->Frames())
                              .arg(FRecorder->Seconds(), 0, 'f', 1)
                              .arg(FRecorder->Dropped()
                                       ? QStringLiteral(", the kernel dropped events %1 times")
                                             .arg(FRecorder->Dropped())
                                       : QString()));
    }
  }
}

void TRecordPanel::RecordClick() {
  if (FRecorder) {
    StopRecording();
    return;
  }
  if (FNode.empty()) {
    FRecording->setText(
        QStringLiteral("Only a kernel device can be recorded (this one is simulated "
                       "or a recording)."));
    return;
  }
  // Each run of other characters becomes one hyphen: "Flight Stick (USB)" is offered as
  // Flight-Stick-USB-.evemu.
  QString name =
      Q(FInfo.Name)
          .replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]+")), QStringLiteral("-"));
  const QString path = QFileDialog::getSaveFileName(
      this, QStringLiteral("Record the controller"),
      QDir::home().filePath((name.isEmpty() ? QStringLiteral("controller") : name) +
                            QStringLiteral(".evemu")),
      QStringLiteral("evemu recordings (*.evemu);;All files (*)"));
  if (path.isEmpty()) return;
  if (const std::string why = StartRecording(path.toStdString()); !why.empty())
    FRecording->setText(QStringLiteral("Not recorded: ") + Q(why));
}

std::string TRecordPanel::StartRecording(const std::string& path) {
  StopRecording();
  auto recorder = std::make_unique<record::TRecorder>();
  // Still a local here: on failure FRecorder stays null, so the panel counts as not recording.
  if (std::string why = recorder->Start(FNode, path); !why.empty()) return why;
  FRecorder = std::move(recorder);
  FRecordPath = path;
  // Cleared before the thread starts: cleared later, it could wipe out the mark of a device that
  // went at once.
  FRecordEnded = false;
  // Pump waits at most 100 ms for events, so the thread soon sees Stopping even when the
  // controller sends nothing.
  const bool started = FWork.Start([this]() -> std::function<void()> {
    while (!FWork.Stopping() && FRecorder->Pump(100)) {
    }
    FRecordEnded = true;
    return nullptr;
  });
  if (!started) {
    FRecorder->Stop();
    FRecorder.reset();
    return "the system has no thread to record on";
  }
  FRecord->setText(QStringLiteral("Stop"));
  emit Started();
  return "";
}

void TRecordPanel::StopRecording() {
  if (!FRecorder) return;
  // The thread must be out of Pump before the recorder closes the file and the device it uses. The
  // counters outlive the recorder's Stop but not the reset, so the summary is made between the
  // two.
  FWork.Stop();
  const std::string problem = FRecorder->Stop();
  FRecording->setText(QStringLiteral("Recorded %1 frames in %2 s into %3%4")
                          .arg(FRecorder->Frames())
                          .arg(FRecorder->Seconds(), 0, 'f', 1)
                          .arg(Q(FRecordPath))
                          .arg(problem.empty() ? QString() : QStringLiteral(": ") + Q(problem)));
  FRecorder.reset();
  FRecord->setText(QStringLiteral("Record…"));
}
