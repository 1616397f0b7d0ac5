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

// SIGINT, SIGTERM and SIGHUP (a closed terminal, a dropped SSH session) end
// the program as closing the window does, so the settings are written and the
// controllers released (their kernel filtering restored).
void QuitOnSignals(TfmTamric_Axiscope_Main& window) {
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
    char c;
    (void)!read(gSignalPipe[1], &c, 1);
    window.EndBySignal();
  });
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, OnSignal);
}

}  // namespace

int main(int argc, char** argv) {
  TCommandLine options;
  std::string error;
  const bool parsed = ParseCommandLine(argc, argv, options, error);
  if (options.Help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.Version) {
    std::printf("Tamric axiscope: file version %s, product version %s\n", AXISCOPE_FILE_VERSION,
                AXISCOPE_PRODUCT_VERSION);
    return 0;
  }
  if (!parsed) {
    std::fputs(error.c_str(), stderr);
    return 2;
  }
  RegisterBackends(options.Demo);

  // The terminal mode needs no display.
  if (options.Command != ECommand::Window) return RunTerminal(options);

  // Wayland lets a window neither place itself nor read the screen: where an
  // X server is reachable too, use it, unless the user chose a platform.
  if (std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "xcb", 1);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tamric axiscope"));
  QApplication::setApplicationVersion(QStringLiteral(AXISCOPE_FILE_VERSION));
  // The window manager finds the desktop entry, and with it the icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.tamric.axiscope"));

  TWindowOptions windowOptions;
  // The toolkit has taken its own options out: the first argument left is
  // the first one the user typed.
  windowOptions.Arguments = QApplication::arguments().mid(1);
  windowOptions.ExecutablePath = QApplication::applicationFilePath();
  int result;
  {
    TfmTamric_Axiscope_Main window(windowOptions);
    QuitOnSignals(window);
    window.show();
    result = QApplication::exec();
  }
  return result;
}
