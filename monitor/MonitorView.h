// What a pass of the poll cycle touches in the window. The window implements
// it with its controls; tests implement it with plain fields.
#pragma once

#include <QString>
#include <cstdint>

class TMonitorView {
 public:
  virtual ~TMonitorView() = default;

  // Device index of the selected list line, -1 when nothing is selected.
  virtual int SelectedDevice() = 0;
  virtual bool Paused() = 0;      // STOP pressed (the button reads START)
  virtual bool FastDetect() = 0;  // cbFastDetect
  virtual bool ContrDelta() = 0;  // cbContrDelta

  virtual void SetAxisText(int slot, std::int32_t value) = 0;  // lbAx<n>
  virtual void SetStepText(int slot, std::int32_t value) = 0;  // lbStep<n>
  virtual void SetStatus(const QString& text) = 0;             // lbStatus
  virtual void AppendLog(const QString& line) = 0;             // Memo1
  virtual void AppendButtons(const QString& line) = 0;         // mmButtons
  virtual void ClearButtons() = 0;

  // The chart: its height, the drawing step of one sample, and the snapshot
  // of its picture (which may raise).
  virtual int PlotHeight() = 0;
  virtual void PlotSample(const std::int32_t* cur, const std::int32_t* prev, double plotScale) = 0;
  virtual void SaveChartSnapshot(std::uint32_t sampleTick) = 0;

  // Local time in the locale's forms; overridable so tests can pin them.
  virtual QString LongTime();
  virtual QString DateTime();
};
