// The program entry: the window, or the terminal mode for rigs without one.
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Backends.h"
#include "app/Tamric_Axiscope_Main.h"
#include "app/Terminal.h"

namespace {

int gSignalPipe[2] = {-1, -1};

void OnSignal(int) {
  const char c = 1;
  (void)!write(gSignalPipe[0], &c, 1);
}

// SIGINT and SIGTERM end the program as closing the window does, so the
// settings are written and the controllers released (their kernel
// filtering restored).
void QuitOnSignals() {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char c;
    (void)!read(gSignalPipe[1], &c, 1);
    QApplication::quit();
  });
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
}

bool HasOption(int argc, char** argv, const char* option) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], option) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (HasOption(argc, argv, "--version")) {
    std::printf("Tamric axiscope: file version %s, product version %s\n", AXISCOPE_FILE_VERSION,
                AXISCOPE_PRODUCT_VERSION);
    return 0;
  }
  const bool demo = HasOption(argc, argv, "--demo");
  RegisterBackends(demo);

  // The terminal mode needs no display.
  if (HasOption(argc, argv, "--list") || HasOption(argc, argv, "--watch"))
    return RunTerminal(argc, argv);

  // Wayland lets a window neither place itself nor read the screen: where an
  // X server is reachable too, use it, unless the user chose a platform.
  if (std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "xcb", 1);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tamric axiscope"));
  QApplication::setApplicationVersion(QStringLiteral(AXISCOPE_FILE_VERSION));
  QuitOnSignals();

  TWindowOptions options;
  // The toolkit has taken its own options out: the first argument left is
  // the first one the user typed.
  options.Arguments = QApplication::arguments().mid(1);
  options.ExecutablePath = QApplication::applicationFilePath();
  int result;
  {
    TfmTamric_Axiscope_Main window(options);
    window.show();
    result = QApplication::exec();
  }
  return result;
}
