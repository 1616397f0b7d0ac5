// The window manager's frame around a top-level window on X11. The frame's
// size is known only once the window manager has reparented the mapped window
// and published _NET_FRAME_EXTENTS on it; under load that can be long after
// the window is shown, so it is waited for, never guessed with a timer.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QRect>
#include <functional>
#include <optional>

class QWidget;

// Whether the windows here get a frame that is published: an X11 window
// manager that supports _NET_FRAME_EXTENTS. Without one (no window manager,
// or another platform) the window's own rectangle is its outer one.
bool WindowManagerReportsFrames();

// What the X server says is in device pixels; these give it in the logical
// pixels the toolkit and the settings count.

// The published frame of a window, once the window manager has set it.
std::optional<QMargins> PublishedFrameExtents(const QWidget& window);

// Where the window's client area really is on the screen, asked of the X
// server (the toolkit's idea of it may lag behind the window manager).
std::optional<QRect> ClientRectOnScreen(const QWidget& window);

// Calls back (from the event loop, after the toolkit has seen the change)
// each time the window manager publishes the frame of the watched window.
class TFrameExtentsWatch : public QAbstractNativeEventFilter {
 public:
  TFrameExtentsWatch(QWidget& window, std::function<void()> changed);
  ~TFrameExtentsWatch() override;
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

 private:
  QWidget& FWindow;
  std::function<void()> FChanged;
  std::uint32_t FAtom = 0;
};
