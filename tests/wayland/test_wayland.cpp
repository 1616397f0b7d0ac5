// The window on a Wayland compositor (weston): a client there cannot place
// itself and draws its own decorations. The window shows, and its size comes
// back the same at every start, decorations never added to it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QWindow>

#include "app/Tamric_Axiscope_Main.h"
#include "platform/dinput/backend.h"
#include "platform/dinput/sim/sim_backend.h"

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Whether the window was drawn: not one colour all over.
bool Drawn(QWidget& window) {
  const QImage image = window.grab().toImage();
  if (image.isNull()) return false;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 7)
    for (int x = 0; x < image.width(); x += 7)
      if (image.pixel(x, y) != first) return true;
  return false;
}

TEST(Wayland, TheWindowShowsAndItsSizeComesBackTheSame) {
  ASSERT_TRUE(QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
      << QGuiApplication::platformName().toStdString();
  dinput::ClearBackends();
  dinput::RegisterBackend(std::make_shared<dinput::TSimBackend>());
  QTemporaryDir dir;
  const QString ini = dir.path() + QStringLiteral("/Tamric_Axiscope.ini");
  {
    // A position the compositor will not honour: it must stay as stored.
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Main]\r\nTop=40\r\nLeft=25\r\nWidth=950\r\nHeight=700\r\n");
  }
  const QByteArray stored = ReadAll(ini);
  for (int start = 0; start < 3; ++start) {
    QStringList errors;
    TWindowOptions o;
    o.ExecutablePath = dir.path() + QStringLiteral("/Tamric_Axiscope");
    o.ShowMessage = [&](const QString& text, bool) { errors << text; };
    auto window = std::make_unique<TfmTamric_Axiscope_Main>(o);
    window->show();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 10000 && !(window->windowHandle() && window->windowHandle()->isExposed()))
      QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(window->windowHandle()->isExposed()) << "start " << start;
    QApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(window->size(), QSize(950, 700)) << "start " << start;
    EXPECT_TRUE(Drawn(*window)) << "start " << start;
    window->close();
    window.reset();
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(ReadAll(ini).toStdString(), stored.toStdString()) << "start " << start;
    if (HasFailure()) break;
  }
  dinput::ClearBackends();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
