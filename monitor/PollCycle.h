// The poll cycle: one pass reads the selected controller, follows connect and
// disconnect, refreshes the eight readouts and step meters and, for an
// accepted sample, drives the recorder, the event log, the deviation monitor
// and the chart.
#pragma once

#include <array>
#include <cstdint>

#include "monitor/ButtonLog.h"
#include "monitor/DeviationMonitor.h"
#include "monitor/SampleRecorder.h"
#include "platform/dinput/dinput.h"

class TdxInputManager;
class TMonitorView;
class TTickSource;

class TPollCycle {
 public:
  TPollCycle(TMonitorView& view, TTickSource& tick);

  // Start values: no previous sample, meters at 65535, the gate's tick now.
  void Start();
  // One pass (AppIdle's body).
  void Pass();
  // The readout of one slot from the pass's record.
  std::int32_t ReadAxis(int slot);
  // The step meters back to 65535, with their labels.
  void ResetStepMeters();

  TdxInputManager* FInputManager = nullptr;
  bool FConnected = false;
  bool FPlaybackEnded = false;  // the selected recording played out, and was said to
  std::array<std::int32_t, 8> FCurValue{};
  std::array<std::int32_t, 8> FPrevValue{};
  // The controller the previous sample is of: a step is measured only
  // between two samples of one controller (its resolution), never across
  // a change of selection.
  int FPrevDevice = -1;
  std::array<std::int32_t, 8> FMinStep{};
  std::uint32_t FLastSampleTick = 0;
  TButtonLog FButtonLog;
  TDeviationMonitor FDeviation;
  TSampleRecorder FRecorder;

  // The record of the last pass that read.
  dinput::DIJOYSTATE2 FState{};

 private:
  TMonitorView& FView;
  TTickSource& FTick;
  int FReading = -1;  // the controller this pass reads
};
