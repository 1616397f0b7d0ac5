// Record… in the details window: the followed controller's events into an
// evemu file, read from its node on a thread of its own (never on the poll
// pass), with a counter of frames and seconds and the kernel's drops, until
// Stop, an unplug, another controller or the window closing.
#pragma once

#include <QWidget>
#include <atomic>
#include <memory>
#include <string>

#include "measure/DetailsPart.h"
#include "platform/dinput/native.h"
#include "platform/window_work.h"

class QLabel;
class QPushButton;

namespace record {
class TRecorder;
}

class TRecordPanel : public QWidget, public IDetailsPart {
  Q_OBJECT
 public:
  explicit TRecordPanel(QWidget* parent = nullptr);
  ~TRecordPanel() override;

  // Follows another controller (or none): a recording running stops.
  void Follow(const TFollowedController& controller) override;
  void Refresh(const TFollowedController&) override { Refresh(); }
  void LetGo() override { StopRecording(); }
  void RecordClick();
  // Records into this file without asking (what RecordClick does once a
  // file is picked); "" when it began, otherwise why not.
  std::string StartRecording(const std::string& path);
  void StopRecording();
  // The counter, at the window's refresh; a recording whose device went
  // or whose file could not be written ends here.
  void Refresh();

  QPushButton* RecordButton() const { return FRecord; }
  QLabel* RecordingLabel() const { return FRecording; }

 signals:
  void Started();

 private:
  dinput::IDirectInputDevice8A* FDevice = nullptr;
  dinput::TNativeInfo FInfo;
  std::string FNode;  // the kernel node recorded; "" for a controller that is none
  QPushButton* FRecord;
  QLabel* FRecording;
  std::unique_ptr<record::TRecorder> FRecorder;
  std::atomic<bool> FRecordEnded{false};
  std::string FRecordPath;
  TWindowWork FWork{this};  // last: the recording thread is waited for before the rest goes
};
