// What only a real desktop shows: the window manager's frame. The stored
// geometry is the outer rectangle, and it must come back exactly however
// late the window manager tells the frame (here under full CPU load).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "app/Tamric_Axiscope_Main.h"
#include "platform/dinput/backend.h"
#include "platform/dinput/sim/sim_backend.h"

namespace {

xcb_connection_t* X() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// The frame as the X server has it: the window's ancestor just below the root.
std::optional<QRect> OuterFromX(const QWidget& window) {
  xcb_connection_t* c = X();
  xcb_window_t w = static_cast<xcb_window_t>(window.internalWinId());
  for (;;) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!tree) return std::nullopt;
    const bool top = tree->parent == tree->root;
    const xcb_window_t parent = tree->parent;
    free(tree);
    if (top) break;
    w = parent;
  }
  xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (!g) return std::nullopt;
  const QRect r(g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width);
  free(g);
  return r;
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every core busy in other processes, as a loaded desktop is.
class TCpuLoad {
 public:
  TCpuLoad() {
    const unsigned n = std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < n; ++i) {
      const pid_t p = fork();
      if (p == 0) {
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      FChildren.push_back(p);
    }
  }
  ~TCpuLoad() {
    for (pid_t p : FChildren) kill(p, SIGKILL);
    for (pid_t p : FChildren) waitpid(p, nullptr, 0);
  }

 private:
  std::vector<pid_t> FChildren;
};

// The outer rectangle in the X server's device pixels matches the stored
// logical one: exactly at scale 1; on a HiDPI desktop the frame's odd device
// pixel cannot be halved, so each edge may differ by less than one logical
// pixel.
bool Matches(const QRect& device, const QRect& logical, qreal scale) {
  const QRect want(logical.topLeft() * scale, logical.size() * scale);
  const int slack = scale > 1 ? static_cast<int>(std::ceil(scale)) : 0;
  return std::abs(device.left() - want.left()) <= slack &&
         std::abs(device.top() - want.top()) <= slack &&
         std::abs(device.right() - want.right()) <= slack &&
         std::abs(device.bottom() - want.bottom()) <= slack;
}

struct TStartingFile {
  const char* Name;
  QByteArray Contents;  // empty: no settings file yet
  QRect Outer;          // where the outer rectangle must stand, logical
};

// Started and closed a dozen times, under load, from no settings file and
// from a stored rectangle: the frame stands where it was stored every time
// (in device pixels at the desktop's scale) and the file never changes.
TEST(DesktopPlacement, TheStoredOuterRectangleComesBackEveryTimeUnderLoad) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  const qreal scale = qApp->devicePixelRatio();
  const TStartingFile starts[] = {
      {"first start", {}, QRect(0, 0, 943, 685)},
      {"stored", "[Main]\r\nTop=120\r\nLeft=301\r\nWidth=950\r\nHeight=691\r\n",
       QRect(301, 120, 950, 691)},
  };
  dinput::ClearBackends();
  dinput::RegisterBackend(std::make_shared<dinput::TSimBackend>());
  TCpuLoad load;
  for (const TStartingFile& start : starts) {
    SCOPED_TRACE(start.Name);
    QTemporaryDir dir;
    const QString ini = dir.path() + QStringLiteral("/Tamric_Axiscope.ini");
    if (!start.Contents.isEmpty()) {
      QFile f(ini);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(start.Contents);
    }
    QByteArray stored = start.Contents;
    std::optional<QRect> first;
    for (int cycle = 0; cycle < 12; ++cycle) {
      QStringList errors;
      TWindowOptions o;
      o.ExecutablePath = dir.path() + QStringLiteral("/Tamric_Axiscope");
      o.ShowMessage = [&](const QString& text, bool) { errors << text; };
      auto window = std::make_unique<TfmTamric_Axiscope_Main>(o);
      window->show();
      // Shown when the frame stands where it was stored, within 20 s of load.
      std::optional<QRect> outer;
      QElapsedTimer t;
      t.start();
      while (t.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        outer = OuterFromX(*window);
        if (outer && Matches(*outer, start.Outer, scale) && (!first || *outer == *first)) break;
      }
      ASSERT_TRUE(outer.has_value());
      EXPECT_TRUE(Matches(*outer, start.Outer, scale))
          << "cycle " << cycle << ": " << outer->x() << "," << outer->y() << " " << outer->width()
          << "x" << outer->height() << " at scale " << scale;
      if (!first) first = outer;
      EXPECT_EQ(*outer, *first) << "cycle " << cycle << " moved the window";
      QApplication::processEvents(QEventLoop::AllEvents, 50);
      window->close();
      window.reset();
      EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
      if (stored.isEmpty()) {
        stored = ReadAll(ini);
        EXPECT_EQ(stored, QByteArray("[Main]\r\nTop=0\r\nLeft=0\r\nWidth=943\r\nHeight=685\r\n"));
      } else {
        EXPECT_EQ(ReadAll(ini), stored) << "cycle " << cycle << " changed the file";
      }
      if (HasFailure()) break;
    }
    if (HasFailure()) break;
  }
  dinput::ClearBackends();
}

// On a small screen (1024x768) and at 2x on 1920x1080, the details window's
// frame stands wholly on the desktop, and its parts can still be reached:
// below their comfortable size the contents scroll.
TEST(DesktopDetails, TheDetailsWindowFitsTheScreen) {
  ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
  const qreal scale = qApp->devicePixelRatio();
  dinput::ClearBackends();
  dinput::RegisterBackend(std::make_shared<dinput::TSimBackend>());
  QTemporaryDir dir;
  TWindowOptions o;
  o.ExecutablePath = dir.path() + QStringLiteral("/Tamric_Axiscope");
  TfmTamric_Axiscope_Main window(o);
  window.show();
  // Opened by a user, once the main window has its frame.
  QElapsedTimer framed;
  framed.start();
  while (framed.elapsed() < 10000 && window.frameGeometry() == window.geometry())
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  window.OpenDetails();
  QWidget* details = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("fmDetails")) details = w;
  ASSERT_NE(details, nullptr);
  const QRect screen(QPoint(0, 0), QGuiApplication::primaryScreen()->size() * scale);
  std::optional<QRect> outer;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 10000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    outer = OuterFromX(*details);
    // Framed (the window manager has reparented it) and on the screen.
    if (outer && outer->size() != details->size() * scale && screen.contains(*outer)) break;
  }
  ASSERT_TRUE(outer.has_value());
  EXPECT_TRUE(screen.contains(*outer))
      << outer->x() << "," << outer->y() << " " << outer->width() << "x" << outer->height()
      << " on a screen of " << screen.width() << "x" << screen.height();
  EXPECT_LE(details->minimumSizeHint().width(), details->width());
  EXPECT_LE(details->minimumSizeHint().height(), details->height());
  // Beside the main window, where the screen has room for both.
  const std::optional<QRect> mainOuter = OuterFromX(window);
  ASSERT_TRUE(mainOuter.has_value());
  if (screen.width() >= mainOuter->width() + outer->width()) {
    EXPECT_FALSE(outer->intersects(*mainOuter))
        << "the details at " << outer->x() << "," << outer->y() << ", the main window at "
        << mainOuter->x() << "," << mainOuter->y();
  }
  // The overview too stands wholly on the screen.
  window.OpenOverview();
  QWidget* overview = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("fmOverview")) overview = w;
  ASSERT_NE(overview, nullptr);
  std::optional<QRect> overviewOuter;
  t.restart();
  while (t.elapsed() < 10000) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    overviewOuter = OuterFromX(*overview);
    if (overviewOuter && overviewOuter->size() != overview->size() * scale &&
        screen.contains(*overviewOuter))
      break;
  }
  ASSERT_TRUE(overviewOuter.has_value());
  EXPECT_TRUE(screen.contains(*overviewOuter))
      << overviewOuter->x() << "," << overviewOuter->y() << " " << overviewOuter->width() << "x"
      << overviewOuter->height() << " on a screen of " << screen.width() << "x" << screen.height();
  overview->close();
  details->close();
  window.close();
  QApplication::processEvents(QEventLoop::AllEvents, 50);
  dinput::ClearBackends();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
