// The details of the selected controller in a window of their own: identity,
// every native axis with its coverage and noise, buttons and hats used, and
// the report timing with a histogram of intervals.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

#include "details/DetailsModel.h"
#include "platform/dinput/dinput.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The histogram of report intervals, drawn from the model's bins.
class TIntervalView : public QWidget {
  Q_OBJECT
 public:
  explicit TIntervalView(QWidget* parent = nullptr);
  void SetHistogram(const TIntervalHistogram* h);
  QSize sizeHint() const override { return {420, 140}; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  const TIntervalHistogram* FHistogram = nullptr;
};

// Two axes as a stick: a square with its axes, centre mark and a reference
// circle, the trail, the outer boundary and the stick now.
class TStickView : public QWidget {
  Q_OBJECT
 public:
  explicit TStickView(QWidget* parent = nullptr);
  void SetShape(const TStickShape* shape, double flatX, double flatY);
  QSize sizeHint() const override { return {220, 220}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return w; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  const TStickShape* FShape = nullptr;
  double FFlatX = 0, FFlatY = 0;  // the dead zone the device reports, as a share
};

class TDetailsWindow : public QWidget {
  Q_OBJECT
 public:
  // `device` gives the selected controller's device, or null; the window
  // follows it as the selection changes.
  explicit TDetailsWindow(std::function<IDirectInputDevice8A*()> device, QWidget* parent = nullptr);

  // One refresh: the device now selected, new frames, the texts.
  void Refresh();
  void ResetClick();
  const TDetailsModel& Model() const { return FModel; }
  QTableWidget* AxesTable() const { return FAxes; }
  QTableWidget* ButtonsTable() const { return FButtons; }
  QLabel* RateLabel() const { return FRate; }
  QLabel* IdentityLabel() const { return FIdentity; }
  QComboBox* StickXBox() const { return FStickX; }
  QComboBox* StickYBox() const { return FStickY; }
  QLabel* StickLabel() const { return FStickFigures; }
  // Force feedback: play the effect the controls describe, and stop.
  void PlayClick();
  void StopClick();
  QLabel* FfLabel() const { return FFfCaps; }
  QLabel* FfStatus() const { return FFfStatus; }
  QComboBox* FfKindBox() const { return FFfKind; }
  QSpinBox* FfStrengthBox() const { return FFfStrength; }
  QSpinBox* FfLengthBox() const { return FFfLength; }
  ~TDetailsWindow() override;

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void Follow(IDirectInputDevice8A* device);
  void StickAxesChanged();

  std::function<IDirectInputDevice8A*()> FDevice;
  IDirectInputDevice8A* FFollowed = nullptr;
  dinput::INativeSource* FSource = nullptr;
  dinput::TNativeInfo FInfo;
  TDetailsModel FModel;
  QTimer FTimer;
  QLabel* FIdentity;
  QTableWidget* FAxes;
  QTableWidget* FButtons;
  QLabel* FHats;
  QLabel* FRate;
  TIntervalView* FHistogram;
  QPushButton* FReset;
  QComboBox* FFfKind;
  QSpinBox* FFfStrength;
  QSpinBox* FFfDirection;
  QSpinBox* FFfLength;
  QCheckBox* FFfStrong;
  QCheckBox* FFfWeak;
  QPushButton* FFfPlay;
  QPushButton* FFfStop;
  QLabel* FFfCaps;
  QLabel* FFfStatus;
  QComboBox* FStickX;
  QComboBox* FStickY;
  TStickView* FStick;
  QLabel* FStickFigures;
};
