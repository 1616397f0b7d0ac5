// The value and step labels of the eight rows. The poll cycle sets what
// they should show on every pass; the labels are given their text at
// display rate, and only those that changed.
#pragma once

#include <QObject>
#include <QTimer>
#include <array>
#include <cstdint>

class QLabel;
class QWidget;

class TReadouts : public QObject {
  Q_OBJECT
 public:
  // The display is refreshed at about the screen's rate, never on every pass.
  static constexpr int kRepaintMs = 16;

  // Finds the rows' labels in the form by their composed names.
  explicit TReadouts(QWidget& form);

  void SetValue(int slot, std::int32_t value);
  void SetStep(int slot, std::int32_t value);
  // A repaint within a display frame, for whatever changed (the chart too).
  void ScheduleRepaint();
  // Gives the labels their pending texts now, then tells the others.
  void Flush();

 signals:
  void Repainting();

 private:
  QTimer FRepaint;
  bool FRepaintPending = false;
  std::array<QLabel*, 8> FValueLabels{}, FStepLabels{};
  std::array<std::int32_t, 8> FShownValue{}, FShownStep{};
  std::array<bool, 8> FValueDirty{}, FStepDirty{};
};
