// The stick test in a window of its own, opened from the details: a
// stick's two axes taken through the guided steps (or one step alone), its
// boundary drawn against a circle and a square gate, every figure in a
// table beside an earlier run's where one is opened, and a trigger's or
// pedal's figures below. It reads the followed device's frames at its own
// pace, as the details do.
#pragma once

#include <QTimer>
#include <QWidget>
#include <string>

#include "measure/Figures.h"
#include "platform/dinput/native.h"
#include "stick/StickTest.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace stick {

class TPolarView;

class TStickWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TStickWindow(QWidget* parent = nullptr);

  // Follows another device (or none): what was measured starts again.
  void Follow(dinput::IDirectInputDevice8A* device);
  // The stick's axes by their place among the native axes.
  void SetStickAxes(int x, int y);
  // One step alone, or every step in turn (the guided test).
  void StartStep(EStep step);
  void StartGuided();
  void StopClick();
  // The step under way is left untaken; the guided test goes on to the next.
  void SkipClick();
  bool Running() const { return FRunning; }
  // One refresh: new frames, the step's end, the figures.
  void Refresh();
  // Saves the stick's (or the trigger's) figures; "" or why not.
  std::string SaveTo(const std::string& path, bool trigger = false);
  // Puts an earlier run's figures beside these; "" or why not.
  std::string CompareWith(const std::string& path);
  figures::TSheet StickFigures() const;
  // When a step last ended, and when the trigger was last pressed (ISO
  // 8601 UTC); "" where none was.
  const std::string& StickTaken() const { return FStickTaken; }
  const std::string& TriggerTaken() const { return FTriggerTaken; }
  figures::TSheet TriggerFigures() const;
  QTableWidget* FiguresTable() const { return FTable; }
  QTableWidget* TriggerTable() const { return FTriggerTable; }
  QLabel* PromptLabel() const { return FPrompt; }
  QLabel* StatusLabel() const { return FStatus; }

 protected:
  void hideEvent(QHideEvent* e) override;

 private:
  void Begin(EStep step);
  // The frames come since the last call, into the step and the trigger.
  void Take();
  void AxesChanged();
  void TriggerChanged();
  void SaveClick(bool trigger);
  void CompareClick();
  void Fill(QTableWidget* table, const figures::TSheet& sheet, const figures::TSheet* earlier);

  dinput::IDirectInputDevice8A* FDevice = nullptr;
  dinput::INativeSource* FSource = nullptr;
  dinput::TNativeInfo FInfo;
  dinput::TFrameCursor FCursor;
  TStickTest FTest;
  TTriggerTest FTrigger;
  int FX = -1, FY = -1, FTriggerAxis = -1;
  bool FRunning = false, FGuided = false, FAnyStep = false;
  std::int64_t FStepSinceUs = 0;
  std::string FStickTaken, FTriggerTaken;
  int FPresses = 0;
  bool FHasEarlierStick = false, FHasEarlierTrigger = false;
  figures::TSheet FEarlierStick, FEarlierTrigger;
  QTimer FTimer;
  QComboBox* FStickX;
  QComboBox* FStickY;
  QComboBox* FTriggerBox;
  QDoubleSpinBox* FRestSeconds;
  QCheckBox* FDrift;
  QPushButton* FStop;
  QPushButton* FSkip;
  QLabel* FPrompt;
  QLabel* FProgress;
  QLabel* FStatus;
  TPolarView* FPolar;
  QTableWidget* FTable;
  QTableWidget* FTriggerTable;
};

}  // namespace stick
