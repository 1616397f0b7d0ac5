/*
 * Collects the numbers for the rows and writes them to the labels in batches. The setters store a
 * value, mark it dirty and start a one-shot timer; Flush, run by that timer or called directly,
 * writes the dirty ones and emits Repainting.
 */
#include "app/Readouts.h"

#include <QLabel>
#include <QWidget>
#include <limits>

TReadouts::TReadouts(QWidget& form) : QObject(&form) {
  for (int s = 0; s < 8; ++s) {
    const QString n = QString::number(s + 1);
    FValueLabels[s] = form.findChild<QLabel*>(QStringLiteral("lbAx") + n);
    FStepLabels[s] = form.findChild<QLabel*>(QStringLiteral("lbStep") + n);
  }
  // No value shown yet: the labels keep their design text until the first read.
  FShownValue.fill(std::numeric_limits<std::int32_t>::min());
  FRepaint.setSingleShot(true);
  FRepaint.setInterval(kRepaintMs);
  connect(&FRepaint, &QTimer::timeout, this, &TReadouts::Flush);
}

void TReadouts::SetValue(int slot, std::int32_t value) {
  if (!FValueLabels[slot]) return;
  // Nothing on the pass path allocates when the value did not change.
  if (FShownValue[slot] == value) return;
  FShownValue[slot] = value;
  FValueDirty[slot] = true;
  ScheduleRepaint();
}

void TReadouts::SetStep(int slot, std::int32_t value) {
  // A label missing from the form is never marked dirty, so Flush can use the pointers unchecked.
  if (!FStepLabels[slot]) return;
  FShownStep[slot] = value;
  FStepDirty[slot] = true;
  ScheduleRepaint();
}

void TReadouts::ScheduleRepaint() {
  // Restarting a running timer would push its deadline back, and passes closer together than 16 ms
  // could postpone the repaint endlessly.
  if (FRepaintPending) return;
  FRepaintPending = true;
  FRepaint.start();
}

void TReadouts::Flush() {
  FRepaintPending = false;
  for (int s = 0; s < 8; ++s) {
    if (FValueDirty[s]) {
      FValueDirty[s] = false;
      FValueLabels[s]->setText(QString::number(FShownValue[s]));
    }
    if (FStepDirty[s]) {
      FStepDirty[s] = false;
      FStepLabels[s]->setText(QString::number(FShownStep[s]));
    }
  }
  // Emitted even when no label changed, since a repaint may have been scheduled for the chart
  // alone.
  emit Repainting();
}
