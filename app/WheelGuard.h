// The mouse wheel turns a spin box, slider or combo box only when it has
// the focus: a wheel that passes over one on its way down a page scrolls
// the page (the nearest scroll area), and never sets a value on a device
// the user did not aim at.
#pragma once

#include <QObject>

class TWheelGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};
