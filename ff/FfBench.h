// The force-feedback bench, a window of its own for one controller: an
// editor for every effect it declares with a preview of the force, its
// gain and autocentre, its wheel driver's own settings, and the report
// card with what the axis did under each effect (the closed loop). What it
// changes is put back when it closes or follows another controller, unless
// the user keeps it; Stop and Esc stop every effect at once.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "ff/FfLoop.h"
#include "ff/FfProbe.h"
#include "platform/dinput/comref.h"
#include "platform/dinput/dinput.h"
#include "platform/dinput/parts.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QTableWidget;

namespace ff {

class TFfEditor;
class TFfPreviewView;
class TBenchRun;

class TFfBench : public QWidget {
  Q_OBJECT
 public:
  explicit TFfBench(QWidget* parent = nullptr);
  ~TFfBench() override;

  // Follows another controller (or none): what played stops, a probe
  // ends, and the settings are put back unless kept.
  void Follow(dinput::IDirectInputDevice8A* device, const QString& node);
  // Erases the effects whose time is over.
  void Service();

  void PlayClick();
  void StopClick();
  void ProbeClick();
  // The report card of this session's last probe, and when it was taken
  // (ISO 8601 UTC); none yet: false.
  bool LastCard(TFfReportCard& card, std::string& taken) const;
  bool Probing() const { return FRun != nullptr; }

  // The effect the editor describes (after its cap): "" or why not.
  std::string EditedEffect(dinput::TFfEffect& effect) const;
  // The same effect as the terminal takes it.
  QString TerminalLine() const;

  QComboBox* KindBox() const;
  QSpinBox* Parameter(const QString& name) const;
  QSpinBox* CapBox() const;
  QLabel* Status() const { return FStatus; }
  QLabel* Line() const { return FLine; }
  QTableWidget* Card() const { return FCard; }
  QLabel* CardSummary() const { return FCardSummary; }
  QSlider* GainSlider() const { return FGain; }
  QSlider* AutocentreSlider() const { return FAutocentre; }
  QCheckBox* KeepBox() const { return FKeep; }
  QGroupBox* WheelBox() const { return FWheel; }
  const TFfPreviewView* Preview() const { return FPreview; }

 signals:
  // The probe and the closed loop are over (or were stopped).
  void ProbeFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  dinput::IForceFeedback* Ff() const;
  void EditorChanged();
  void SettingMoved(bool gain, int value);
  // Fills the window from the followed controller.
  void Fill();
  void ReadWheel();
  void WheelChanged(const std::string& name, int value);
  // Ends a probe, stops every effect, and puts back (or keeps) what was changed.
  void LetGo();
  void ShowCard(const TFfReportCard& card);
  bool FHasCard = false;
  TFfReportCard FLastCard;
  std::string FCardTaken;
  void ShowVerdict(const TFfLoopVerdict& verdict);
  void RunEnded();

  TComRef<dinput::IDirectInputDevice8A> FDevice;
  QString FNode;
  dinput::IWheelSettings* FWheelOf = nullptr;  // the followed device's, held with it
  bool FSettingsChanged = false, FWheelChanged = false;
  bool FSized = false;
  std::unique_ptr<TBenchRun> FRun;

  QLabel* FCaps;
  TFfEditor* FEditor;
  TFfPreviewView* FPreview;
  QLabel* FLine;
  QPushButton* FPlay;
  QPushButton* FStop;
  QLabel* FStatus;
  QSlider* FGain;
  QSlider* FAutocentre;
  QLabel* FGainValue;
  QLabel* FAutocentreValue;
  QGroupBox* FWheel;
  QFormLayout* FWheelForm;
  QLabel* FWheelRule;
  std::vector<std::pair<std::string, QSpinBox*>> FWheelBoxes;
  QCheckBox* FKeep;
  QPushButton* FProbe;
  QTableWidget* FCard;
  QLabel* FCardSummary;
};

}  // namespace ff
