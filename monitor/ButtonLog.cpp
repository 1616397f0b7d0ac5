#include "monitor/ButtonLog.h"

#include "monitor/MonitorView.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

void TButtonLog::Reset() {
  FPrevButtons.fill(0);
  FPrevHat = 0xFFFFFFFFu;
}

void TButtonLog::Step(const DIJOYSTATE2& state, TMonitorView& view) {
  for (int b = 0; b < 128; ++b) {
    const std::uint8_t now = state.rgbButtons[b];
    if (now == FPrevButtons[b]) continue;  // the whole byte counts
    view.AppendButtons((now ? QStringLiteral("Pressed ") : QStringLiteral("Unpressed ")) +
                       QString::number(b + 1));
    FPrevButtons[b] = now;
  }
  const std::uint32_t hat = state.rgdwPOV[0];
  if (hat != FPrevHat) {
    // Only the whole 32-bit pattern is centre: a driver's 65535 is a position.
    view.AppendButtons(hat == 0xFFFFFFFFu ? QStringLiteral("HAT in center")
                                          : QStringLiteral("HAT-") + QString::number(hat));
    FPrevHat = hat;
  }
}
