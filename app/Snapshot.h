// The window snapshot: the whole window, frame and title bar included, as the
// screen shows it; where the screen cannot be read, the window renders itself.
#pragma once

#include <QImage>

class QWidget;

QImage CaptureWindow(QWidget& window);
