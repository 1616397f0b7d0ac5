#include "app/Snapshot.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

QImage CaptureWindow(QWidget& window) {
  const QRect frame = window.frameGeometry();
  QScreen* screen = window.screen();
  // X11 can read the screen: window 0 is the root, so the frame and the
  // title bar drawn by the window manager come along.
  if (screen && QGuiApplication::platformName() == QLatin1String("xcb")) {
    const QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
    if (!shot.isNull()) return shot.toImage();
  }
  // Offscreen and Wayland: the window renders itself at its outer size.
  QImage image(frame.size(), QImage::Format_RGB32);
  image.fill(window.palette().color(QPalette::Window));
  const QPoint client = window.geometry().topLeft() - frame.topLeft();
  window.render(&image, client);
  return image;
}
