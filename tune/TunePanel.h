// "Tune" in the details window: the values the kernel applies to each axis
// for every program (range, resolution, fuzz, flat), proposals beside them
// (no smoothing, no dead zone, the range reached since Reset, the device's
// defaults), Apply (live, until unplugged) and Keep for every program (the
// udev hwdb file, installed through the privileged mode, or the commands
// that do it by hand).
#pragma once

#include <QGroupBox>
#include <vector>

#include "measure/Coverage.h"
#include "measure/DetailsPart.h"
#include "platform/dinput/native.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
class THwdbInstaller;

class TTunePanel : public QGroupBox, public IDetailsPart {
  Q_OBJECT
 public:
  explicit TTunePanel(QWidget* parent = nullptr);

  // Follows another controller (or none): the table shows its values now.
  void Follow(const TFollowedController& controller) override;
  // The values now, and what udev applies; the proposals keep their edits.
  void Refresh(const TFollowedController& controller) override;
  void LetGo() override {}  // a tune is applied for good, or not at all

  void NoSmoothingClick();
  void NoDeadZoneClick();
  void ReachedRangeClick();
  void DefaultsClick();
  // Sets the table's values live; false (said) when one is refused.
  bool ApplyClick();
  void KeepClick();

  QTableWidget* Table() const { return FTable; }
  QLabel* Status() const { return FStatus; }
  QPlainTextEdit* Manual() const { return FManual; }
  // The hwdb block of the table's values.
  std::string Block() const;

 private:
  void Fill(const dinput::TNativeInfo& info);
  void SetRow(int row, const dinput::TAxisValues& v);
  bool RowValues(int row, dinput::TAxisValues& out, QString& error) const;
  void Say(const QString& text, bool problem = false);

  dinput::INativeSource* FSource = nullptr;
  dinput::IAxisTuning* FTuning = nullptr;  // null where the controller cannot be tuned
  bool FKernel = false;
  dinput::IDirectInputDevice8A* FDevice =
      nullptr;  // a kernel node, whose tune can be kept in udev's hwdb
  dinput::TNativeInfo FInfo;
  std::vector<TAxisCoverage> FCoverage;
  QTableWidget* FTable;
  QLabel* FOverrides;
  QLabel* FStatus;
  QPlainTextEdit* FManual;
  QPushButton* FCopy;
  QPushButton* FKeep;
  THwdbInstaller* FInstaller;
};
