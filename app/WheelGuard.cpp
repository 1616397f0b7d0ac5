#include "app/WheelGuard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// A control that the wheel sets a value on (a scroll bar only scrolls).
bool SetsAValue(QWidget* w) {
  return qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
         (qobject_cast<QAbstractSlider*>(w) && !qobject_cast<QScrollBar*>(w));
}

}  // namespace

bool TWheelGuard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
  // The wheel reaches a spin box's line edit first: the box decides.
  QWidget* control = nullptr;
  for (QWidget* p = static_cast<QWidget*>(watched); p && !p->isWindow(); p = p->parentWidget())
    if (SetsAValue(p)) {
      control = p;
      break;
    }
  if (!control || control->hasFocus() || control->isAncestorOf(QApplication::focusWidget()))
    return false;
  // The page under it scrolls instead, where there is one.
  for (QWidget* p = control->parentWidget(); p; p = p->parentWidget())
    if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
      QApplication::sendEvent(area->verticalScrollBar(), event);
      return true;
    }
  return true;
}
