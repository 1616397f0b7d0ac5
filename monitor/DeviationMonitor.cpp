/*
 * Compares eight axis values with the baseline and limit stored by Arm, and keeps one flag per
 * axis so that Step logs crossings rather than every sample.
 */
#include "monitor/DeviationMonitor.h"

#include "input/AxisSlots.h"
#include "monitor/MonitorView.h"
#include "platform/errors.h"

void TDeviationMonitor::Arm(const QString& limitText, const std::int32_t* curValue) {
  const std::string text = limitText.toStdString();
  const auto limit = ParseInt32(text);
  if (!limit) throw TAppError(("'" + limitText + "' is not a valid integer value").toStdString());
  FDeviationLimit = *limit;
  // Clearing the flags stops an excursion from the old baseline from being logged as a return to
  // the new one.
  for (int s = 0; s < 8; ++s) {
    FBaseValue[s] = curValue[s];
    FOutOfBand[s] = false;
  }
}

void TDeviationMonitor::Step(const std::int32_t* curValue, std::uint32_t sampleTick,
                             TMonitorView& view) {
  for (int s = 0; s < 8; ++s) {
    const std::int32_t d = AxisDistance(curValue[s], FBaseValue[s]);
    // The limit itself lies outside the band: with a limit of 100, a distance of 99 is inside and
    // 100 is out.
    if (d < FDeviationLimit) {
      if (!FOutOfBand[s]) continue;
      view.AppendLog(view.DateTime() + QStringLiteral(".Axe #") + QString::number(s + 1) +
                     QStringLiteral(" returned"));
      // Cleared before the snapshot, which may raise, so a failed write does not log the same
      // return again.
      FOutOfBand[s] = false;
      view.SaveChartSnapshot(sampleTick);
    } else if (!FOutOfBand[s]) {
      view.AppendLog(view.DateTime() + QStringLiteral(". Axe #") + QString::number(s + 1) +
                     QStringLiteral(" out of Range"));
      FOutOfBand[s] = true;
    }
  }
}
