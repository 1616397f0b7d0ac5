// The details of the selected controller in a window of their own: identity,
// every native axis with its coverage and noise, buttons and hats used, and
// the report timing with a histogram of intervals.
#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

#include "details/DetailsModel.h"
#include "platform/dinput/dinput.h"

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

 protected:
  void showEvent(QShowEvent* e) override;
  void hideEvent(QHideEvent* e) override;

 private:
  void Follow(IDirectInputDevice8A* device);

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
};
