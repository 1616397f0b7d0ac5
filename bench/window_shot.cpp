// Runs the window with the demo controller for a few seconds and saves a
// picture of it (the README's screenshot): window_shot <file.png> [seconds] [-DEV]
#include <QApplication>
#include <QTimer>

#include "app/Backends.h"
#include "app/Snapshot.h"
#include "app/Tamric_Axiscope_Main.h"

int main(int argc, char** argv) {
  RegisterBackends(true);
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 2) return 2;
  TWindowOptions options;
  options.Arguments = args.mid(3);
  options.ExecutablePath = QStringLiteral("/tmp/window_shot");
  TfmTamric_Axiscope_Main window(options);
  window.show();
  const int ms = args.size() > 2 ? static_cast<int>(args[2].toDouble() * 1000) : 3000;
  QTimer::singleShot(ms, [&] {
    window.FlushDisplay();
    window.repaint();
    CaptureWindow(window).save(args[1]);
    app.quit();
  });
  return QApplication::exec();
}
