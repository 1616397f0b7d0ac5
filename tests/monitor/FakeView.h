// A window stand-in for the poll cycle: records what a pass shows.
#pragma once

#include <QStringList>
#include <array>
#include <cstdint>
#include <string>

#include "monitor/MonitorView.h"
#include "platform/errors.h"

// Implements the monitor's view without a window, so a test can steer a pass and inspect what it
// showed. Selected, IsPaused, Fast, Contr, Height and SnapshotFails are inputs the test sets; the
// other fields store what the code under test wrote.
class TFakeView : public TMonitorView {
 public:
  int Selected = 0;
  bool IsPaused = false, Fast = false, Contr = false;
  std::array<std::int32_t, 8> AxisText{}, StepText{};
  std::array<int, 8> AxisWrites{};
  // A start text the tests can recognise: if it is still there, no status was written.
  QString Status = QStringLiteral("lbStatus");
  QStringList Log, Buttons;
  int ButtonsCleared = 0;
  // The poll test expects a scale of 590 / 65535 from this height, one pixel less than the full
  // 591.
  int Height = 591;
  int PlotCalls = 0;
  std::array<std::int32_t, 8> PlotCur{}, PlotPrev{};
  double PlotScale = 0;
  QStringList Snapshots;
  bool SnapshotFails = false;

  int SelectedDevice() override { return Selected; }
  bool Paused() override { return IsPaused; }
  bool FastDetect() override { return Fast; }
  bool ContrDelta() override { return Contr; }
  void SetAxisText(int slot, std::int32_t v) override {
    AxisText[slot] = v;
    ++AxisWrites[slot];
  }
  void SetStepText(int slot, std::int32_t v) override { StepText[slot] = v; }
  void SetStatus(const QString& t) override { Status = t; }
  void AppendLog(const QString& l) override { Log << l; }
  void AppendButtons(const QString& l) override { Buttons << l; }
  void ClearButtons() override {
    Buttons.clear();
    ++ButtonsCleared;
  }
  int PlotHeight() override { return Height; }
  void PlotSample(const std::int32_t* cur, const std::int32_t* prev, double scale) override {
    ++PlotCalls;
    // Copied, because the pointers refer to the caller's arrays, which may change after the call.
    std::copy(cur, cur + 8, PlotCur.begin());
    std::copy(prev, prev + 8, PlotPrev.begin());
    PlotScale = scale;
  }
  void SaveChartSnapshot(std::uint32_t tick) override {
    // Throws before the tick is stored, so a failed snapshot leaves no entry.
    if (SnapshotFails)
      throw TAppError("Cannot create file \"Scr" + std::to_string(tick) + ".jpg\"");
    Snapshots << QString::number(tick);
  }
  // Fixed times let the tests compare whole log lines.
  QString LongTime() override { return QStringLiteral("14:03:27"); }
  QString DateTime() override { return QStringLiteral("16.12.2026 14:03:27"); }
};
