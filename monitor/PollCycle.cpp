#include "monitor/PollCycle.h"

#include "input/AxisSlots.h"
#include "input/DxInputManager.h"
#include "monitor/MonitorView.h"
#include "platform/dinput/abilities.h"
#include "platform/dinput/parts.h"
#include "platform/localtime.h"
#include "platform/tick.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

QString TMonitorView::LongTime() { return LongTimeNow(); }
QString TMonitorView::DateTime() { return DateTimeNow(); }

TPollCycle::TPollCycle(TMonitorView& view, TTickSource& tick) : FView(view), FTick(tick) {
  Start();
}

void TPollCycle::Start() {
  FPrevValue.fill(-1);
  FPrevDevice = -1;
  FMinStep.fill(65535);
  FLastSampleTick = FTick.GetTickCount();
}

void TPollCycle::ResetStepMeters() {
  for (int s = 0; s < kAxisSlots; ++s) {
    FMinStep[s] = 65535;
    FView.SetStepText(s, FMinStep[s]);
  }
}

std::int32_t TPollCycle::ReadAxis(int slot) {
  const std::int32_t v = SlotValue(FState, slot);
  FView.SetAxisText(slot, v);
  // Before the first accepted sample the previous values are only the -1
  // mark, not a reading: a step against it would be the value plus one and
  // would claim a resolution the sensor never showed, so it is not measured.
  if (FPrevValue[0] < 0) return v;
  // The previous sample of another controller is no reading of this one.
  if (FPrevDevice != FReading) return v;
  const std::int32_t step = AxisDistance(FPrevValue[slot], v);
  if (step == 0 || step >= FMinStep[slot]) return v;
  FMinStep[slot] = step;
  FView.SetStepText(slot, step);
  return v;
}

void TPollCycle::Pass() {
  const int selected = FView.SelectedDevice();
  if (selected < 0) return;
  if (FView.Paused()) return;
  FReading = selected;

  const HRESULT result = FInputManager ? FInputManager->GetJoyState(selected, FState) : E_FAIL;
  const double plotScale = (FView.PlotHeight() - 1) / 65535.0;

  if (FAILED(result)) {
    if (FConnected) {
      FView.AppendLog(QStringLiteral("Disconnected at ") + FView.LongTime());
      FConnected = false;
      FView.SetStatus(QStringLiteral("Joy error: ") + QString::number(result));
    }
    return;
  }
  if (!FConnected) {
    FView.AppendLog(QStringLiteral("Connected at ") + FView.LongTime());
    FConnected = true;
    FView.SetStatus(QStringLiteral("Joy connected"));
    FView.ClearButtons();
    FButtonLog.Reset();
  }
  // A recording that played out reads on as its last state: its end is said
  // once, as a disconnect is.
  {
    dinput::IPlayback* playback = dinput::PlaybackOf(FInputManager->Joystick(selected));
    const bool ended = playback && playback->PlaybackState() == dinput::IPlayback::EState::Ended;
    if (ended && !FPlaybackEnded)
      FView.AppendLog(QStringLiteral("Recording ended at ") + FView.LongTime());
    FPlaybackEnded = ended;
  }

  for (int s = 0; s < kAxisSlots; ++s) FCurValue[s] = ReadAxis(s);

  const std::uint32_t sampleTick = FTick.GetTickCount();
  if (!FView.FastDetect() && sampleTick - FLastSampleTick < 2u) return;
  FLastSampleTick = FTick.GetTickCount();

  if (FRecorder.FRecording) FRecorder.Append(FState, sampleTick);

  if (FPrevValue[0] >= 0) {
    FButtonLog.Step(FState, FView);
    if (FView.ContrDelta()) FDeviation.Step(FCurValue.data(), sampleTick, FView);
    FView.PlotSample(FCurValue.data(), FPrevValue.data(), plotScale);
  }
  FPrevValue = FCurValue;
  FPrevDevice = selected;
}
