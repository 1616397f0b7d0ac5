// The deviation monitor of the developer mode: a baseline of all eight axes,
// a band around it, a line when an axis leaves it and another (with a chart
// snapshot) when it comes back.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

class TMonitorView;

class TDeviationMonitor {
 public:
  // Arming: the limit from the edit's text, then the baseline. Raises
  // TAppError for text that is not a 32-bit integer, changing nothing.
  void Arm(const QString& limitText, const std::int32_t* curValue);
  // One accepted sample. The snapshot write may raise; the slots after it
  // are then left for the next sample.
  void Step(const std::int32_t* curValue, std::uint32_t sampleTick, TMonitorView& view);

  std::int32_t FDeviationLimit = 0;
  std::array<std::int32_t, 8> FBaseValue{};
  std::array<bool, 8> FOutOfBand{};
};
