// Force feedback in the details: what the controller can do, and a test of
// its motors. Every effect it played is erased when done, on Stop, when it
// follows another controller and when it goes.
#pragma once

#include <QGroupBox>

#include "measure/DetailsPart.h"
#include "platform/dinput/dinput.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
namespace ff {
class TFfBench;
class TFfEditor;
}  // namespace ff

class TFfPanel : public QGroupBox, public IDetailsPart {
  Q_OBJECT
 public:
  explicit TFfPanel(QWidget* parent = nullptr);
  ~TFfPanel() override;

  // Another controller (or none): what played on the last one stops.
  void Follow(const TFollowedController& controller) override;
  void Refresh(const TFollowedController&) override { Service(); }
  void LetGo() override { StopClick(); }
  // Erases the effects whose time is over and says when the last is done.
  void Service();

  // Play the effect the controls describe, and stop.
  void PlayClick();
  void StopClick();
  QLabel* FfLabel() const { return FCaps; }
  QLabel* FfStatus() const { return FStatus; }
  QComboBox* FfKindBox() const;
  QSpinBox* FfStrengthBox() const;
  QSpinBox* FfLengthBox() const;
  QSpinBox* FfCapBox() const;
  // The bench for the followed controller, opened (made on first use).
  ff::TFfBench* OpenBench();
  ff::TFfBench* Bench() const { return FBench; }

 private:
  dinput::IDirectInputDevice8A* FDevice = nullptr;
  QString FNode;
  ff::TFfEditor* FEditor;
  QPushButton* FPlay;
  QPushButton* FStop;
  QPushButton* FOpenBench;
  ff::TFfBench* FBench = nullptr;
  QLabel* FCaps;
  QLabel* FStatus;
};
