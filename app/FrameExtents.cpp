#include "app/FrameExtents.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QMetaObject>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

xcb_connection_t* Connection() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  const auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  free(reply);
  return atom;
}

// The 32-bit values of a window property; empty when it is not set.
std::vector<std::uint32_t> Property(xcb_connection_t* c, xcb_window_t w, xcb_atom_t name,
                                    xcb_atom_t type) {
  std::vector<std::uint32_t> values;
  const auto cookie = xcb_get_property(c, 0, w, name, type, 0, 4096);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
  if (!reply) return values;
  if (reply->format == 32) {
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  free(reply);
  return values;
}

xcb_window_t RootOf(xcb_connection_t* c) {
  return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The X server counts device pixels; the toolkit, and the settings, count
// logical ones (device pixels divided by the scale factor, 2 on a HiDPI
// desktop). A screen's top-left corner is the same in both; lengths from it
// are scaled, rounded as the toolkit rounds them.
qreal ScaleOf(const QWidget& window) {
  const QWindow* handle = window.windowHandle();
  const qreal factor = handle ? handle->devicePixelRatio() : window.devicePixelRatioF();
  return factor > 0 ? factor : 1;
}

int Scaled(int length, qreal factor) { return static_cast<int>(std::lround(length / factor)); }

QPoint LogicalPoint(const QWidget& window, QPoint device) {
  // The screen this point is on, by the screens' device rectangles.
  const QScreen* on = window.screen();
  for (const QScreen* s : QGuiApplication::screens()) {
    const QRect deviceRect(s->geometry().topLeft(), s->size() * s->devicePixelRatio());
    if (deviceRect.contains(device)) {
      on = s;
      break;
    }
  }
  const QPoint origin = on ? on->geometry().topLeft() : QPoint();
  const qreal factor = on ? on->devicePixelRatio() : ScaleOf(window);
  return origin +
         QPoint(Scaled(device.x() - origin.x(), factor), Scaled(device.y() - origin.y(), factor));
}

}  // namespace

bool WindowManagerReportsFrames() {
  xcb_connection_t* c = Connection();
  if (!c) return false;
  const xcb_window_t root = RootOf(c);
  // A window manager that follows the desktop conventions names its check
  // window on the root; one that left is no longer there.
  const auto check = Property(c, root, Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
  if (check.empty()) return false;
  const auto own = Property(c, check[0], Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW);
  if (own.empty() || own[0] != check[0]) return false;
  const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
  for (std::uint32_t a : Property(c, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM))
    if (a == extents) return true;
  return false;
}

std::optional<QMargins> PublishedFrameExtents(const QWidget& window) {
  xcb_connection_t* c = Connection();
  if (!c || !window.internalWinId()) return std::nullopt;
  const auto v = Property(c, static_cast<xcb_window_t>(window.internalWinId()),
                          Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL);
  if (v.size() < 4) return std::nullopt;
  // left, right, top, bottom, in device pixels
  const qreal factor = ScaleOf(window);
  return QMargins(Scaled(static_cast<int>(v[0]), factor), Scaled(static_cast<int>(v[2]), factor),
                  Scaled(static_cast<int>(v[1]), factor), Scaled(static_cast<int>(v[3]), factor));
}

std::optional<QRect> ClientRectOnScreen(const QWidget& window) {
  xcb_connection_t* c = Connection();
  if (!c || !window.internalWinId()) return std::nullopt;
  const auto w = static_cast<xcb_window_t>(window.internalWinId());
  const auto where = xcb_translate_coordinates(c, w, RootOf(c), 0, 0);
  const auto size = xcb_get_geometry(c, w);
  xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(c, where, nullptr);
  xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, size, nullptr);
  std::optional<QRect> rect;
  if (origin && geometry) {
    const qreal factor = ScaleOf(window);
    rect = QRect(LogicalPoint(window, QPoint(origin->dst_x, origin->dst_y)),
                 QSize(Scaled(geometry->width, factor), Scaled(geometry->height, factor)));
  }
  free(origin);
  free(geometry);
  return rect;
}

TFrameExtentsWatch::TFrameExtentsWatch(QWidget& window, std::function<void()> changed)
    : FWindow(window), FChanged(std::move(changed)) {
  if (xcb_connection_t* c = Connection()) {
    FAtom = Atom(c, "_NET_FRAME_EXTENTS");
    qGuiApp->installNativeEventFilter(this);
  }
}

TFrameExtentsWatch::~TFrameExtentsWatch() {
  if (FAtom && qGuiApp) qGuiApp->removeNativeEventFilter(this);
}

bool TFrameExtentsWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
  if (type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
  const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
  if (notify->atom != FAtom || notify->window != FWindow.internalWinId()) return false;
  // The toolkit handles the event after this filter: act once it has.
  QMetaObject::invokeMethod(&FWindow, FChanged, Qt::QueuedConnection);
  return false;
}
