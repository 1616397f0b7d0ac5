// The details of the selected controller in a window of their own: identity,
// every native axis with its coverage and noise, buttons and hats used, the
// stick view, the report timing with a histogram of intervals, and force
// feedback. The window lays out its parts and refreshes them every 100 ms;
// the drawings are widgets of their own, and the force-feedback, tune,
// diagnosis and record parts come from their rooms.
#pragma once

#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "measure/Coverage.h"
#include "measure/DetailsPart.h"
#include "platform/dinput/dinput.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QTableWidget;
class TAxesTableModel;
namespace parts {
class TPartsPanel;
}
class TDiagnosisPanel;
class TFfPanel;
namespace sdl {
class TPadWindow;
}
namespace stick {
class TStickWindow;
}
namespace report {
class TReportWindow;
struct TBench;
}  // namespace report
class TIntervalView;
class TStickView;
class TRecordPanel;
class TPlaybackPanel;
class TTunePanel;

class TDetailsWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TDetailsWindow(QWidget* parent = nullptr);
  ~TDetailsWindow() override;

  // Follows another controller's device (or none): the selection changed.
  void Follow(dinput::IDirectInputDevice8A* device);
  // One refresh: new frames, the texts.
  void Refresh();
  void ResetClick();
  // The pad as games see it, in a window of its own (made on first use).
  sdl::TPadWindow* OpenPadView();
  // The stick test of the stick shown, in a window of its own (made on
  // first use).
  stick::TStickWindow* OpenStickTest();
  // The followed controller's report (made on first use).
  report::TReportWindow* OpenReport();
  // What the benches took this session of the followed controller: the
  // stick test, the trigger, the force-feedback report card.
  std::vector<report::TBench> BenchesTaken() const;
  // Record…: the followed controller's events into an evemu file, on a
  // thread of its own (never on the poll pass), until Stop.
  void RecordClick();
  // Records into this file without asking (what RecordClick does once a
  // file is picked); "" when it began, otherwise why not.
  std::string StartRecording(const std::string& path);
  void StopRecording();
  QPushButton* RecordButton() const;
  TPlaybackPanel* Playback() const { return FPlayback; }
  QLabel* RecordingLabel() const;
  const TCoverageModel& Model() const { return FModel; }
  QTableView* AxesTable() const { return FAxes; }
  QTableWidget* ButtonsTable() const { return FButtons; }
  QLabel* RateLabel() const { return FRate; }
  QLabel* LossLabel() const { return FLoss; }
  QLabel* IdentityLabel() const { return FIdentity; }
  QComboBox* StickXBox() const { return FStickX; }
  QComboBox* StickYBox() const { return FStickY; }
  QLabel* StickLabel() const { return FStickFigures; }
  TFfPanel* Ff() const { return FFf; }
  TTunePanel* Tune() const { return FTune; }
  TDiagnosisPanel* Diagnosis() const { return FDiagnosis; }
  parts::TPartsPanel* Parts() const { return FParts; }
  // Fitted to the screen the first time it is shown.
  void setVisible(bool visible) override;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The controller followed, as each part gets it.
  TFollowedController Followed() const;
  void StickAxesChanged();
  // Its comfortable size where the desktop has room, else the room there
  // is, frame included, over the main window.
  void FitToScreen(const QMargins& frame);
  const QWidget* Beside() const;  // the main window
  QRect Desktop() const;          // the available part of its screen

  bool FFitted = false;        // fitted before it was first shown
  bool FFrameChecked = false;  // ... and again once its frame was known
  dinput::IDirectInputDevice8A* FFollowed = nullptr;
  dinput::INativeSource* FSource = nullptr;
  dinput::TNativeInfo FInfo;
  std::uint32_t FSeries = 0;  // the followed device's opening its parts were asked of
  TCoverageModel FModel;
  QTimer FTimer;
  QWidget* FBody;  // everything, in a scroll area
  QLabel* FIdentity;
  TAxesTableModel* FAxesModel;
  QTableView* FAxes;
  QTableWidget* FButtons;
  QLabel* FHats;
  QLabel* FRate;
  QLabel* FLoss;
  TIntervalView* FHistogram;
  QPushButton* FReset;
  TFfPanel* FFf;
  QPushButton* FPadView = nullptr;
  sdl::TPadWindow* FPad = nullptr;
  QPushButton* FStickTestButton = nullptr;
  stick::TStickWindow* FStickTest = nullptr;
  QPushButton* FReportButton = nullptr;
  report::TReportWindow* FReport = nullptr;
  TTunePanel* FTune;
  TDiagnosisPanel* FDiagnosis;
  parts::TPartsPanel* FParts;
  TRecordPanel* FRecordPanel;
  TPlaybackPanel* FPlayback;                // a recording followed: it plays, is paused or ended
  std::vector<IDetailsPart*> FDetailParts;  // the parts above, each followed, refreshed, let go
  QComboBox* FStickX;
  QComboBox* FStickY;
  TStickView* FStick;
  QLabel* FStickFigures;
};
