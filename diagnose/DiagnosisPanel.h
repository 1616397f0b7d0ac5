// "Diagnosis" in the details window: the checklist of the followed
// controller, a row per check with its verdict, the facts and the fix, with
// Copy, and Install… where the fix is the id-input hwdb block (through the
// privileged mode).
#pragma once

#include <QGroupBox>
#include <QPointer>
#include <QPushButton>
#include <atomic>
#include <string>
#include <vector>

#include "diagnose/Diagnosis.h"
#include "measure/DetailsPart.h"
#include "platform/window_work.h"

class QLabel;
class QPlainTextEdit;
class QVBoxLayout;
class THwdbInstaller;

class TDiagnosisPanel : public QGroupBox, public IDetailsPart {
  Q_OBJECT
 public:
  explicit TDiagnosisPanel(QWidget* parent = nullptr);
  ~TDiagnosisPanel() override;

  // Follows another controller: the checks of its kernel event node run at
  // once (a controller without one, simulated or a recording, says so).
  void Follow(const TFollowedController& controller) override;
  void Refresh(const TFollowedController&) override {}
  void LetGo() override {}
  // The same by the node ("" for a controller without one) and whether a
  // controller is selected at all.
  void Follow(const std::string& node, bool selected);
  // The checks run on a thread of their own (a device's descriptor and
  // udev's files are the device's and udev's to make slow): the rows come
  // when they are done, and only for the node followed then.
  void CheckAgainClick();
  // Shows these checks, a row each.
  void Show(const std::vector<diagnose::TCheck>& checks);
  void InstallClick(const std::string& block);

  QLabel* Summary() const { return FSummary; }
  QLabel* Status() const { return FStatus; }
  QPlainTextEdit* Manual() const { return FManual; }

 private:
  void Say(const QString& text, bool problem = false);

  void Finished(const std::string& node, const std::vector<diagnose::TCheck>& checks);

  dinput::IDirectInputDevice8A* FDevice = nullptr;
  std::string FNode;
  bool FSelected = false;
  bool FAgainWanted = false;  // asked again while a check ran
  QLabel* FSummary;
  QPushButton* FAgain;
  QVBoxLayout* FLayout;
  QWidget* FRows = nullptr;
  QLabel* FStatus;
  QPlainTextEdit* FManual;
  QPushButton* FCopyManual;
  THwdbInstaller* FInstaller;
  QPointer<QPushButton> FInstalling;  // the Install… button that started, while it runs
  TWindowWork FWork{this};            // last: the check is waited for before the rest goes
};
