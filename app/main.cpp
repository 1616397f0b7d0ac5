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

const char kUsage[] =
    "Usage: Tamric_Axiscope [-DEV] [--demo]\n"
    "       Tamric_Axiscope [--demo] --list | --watch N [--csv] | --info N | --rate N\n"
    "       Tamric_Axiscope [--demo] --ff N [rumble|constant|sine [strength] [ms]]\n"
    "       Tamric_Axiscope --version | --help\n"
    "\n"
    "A tester for game controllers: live axis values in 0..65535, the smallest\n"
    "step of each axis, a sweeping chart, and a log of buttons, hats, connects\n"
    "and disconnects.\n"
    "\n"
    "  -DEV        developer mode (first argument only, any case): the \"Fast\"\n"
    "              sampling switch and the deviation monitor\n"
    "  --demo      add a simulated controller, to try the program without one\n"
    "  --list      print the controller list as the window shows it, and exit\n"
    "  --watch N   follow controller N of the list in the terminal, one line per\n"
    "              change, until interrupted\n"
    "  --csv       with --watch: one CSV row per frame the controller reports, with\n"
    "              the kernel's time stamp, the eight values, the hat, the buttons\n"
    "              and the native value of every absolute axis\n"
    "  --info N    controller N's identity, every absolute axis with its native\n"
    "              range, bits, fuzz, flat, resolution and value, and its buttons\n"
    "  --rate N    controller N's report rate once a second, from the kernel's\n"
    "              time stamps: frames, rate, shortest, mean, p99, longest interval\n"
    "  --ff N      play one force-feedback effect on controller N (strength\n"
    "              0..100, default 75; length in ms, default 1000), wait for it to\n"
    "              end, erase it and exit; without a type, list what N supports\n"
    "  --version   print the file and product versions, and exit\n"
    "  --help      print this text, and exit\n";

bool HasOption(int argc, char** argv, const char* option) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], option) == 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (HasOption(argc, argv, "--help") || HasOption(argc, argv, "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (HasOption(argc, argv, "--version")) {
    std::printf("Tamric axiscope: file version %s, product version %s\n", AXISCOPE_FILE_VERSION,
                AXISCOPE_PRODUCT_VERSION);
    return 0;
  }
  const bool demo = HasOption(argc, argv, "--demo");
  RegisterBackends(demo);

  // The terminal mode needs no display.
  if (HasOption(argc, argv, "--list") || HasOption(argc, argv, "--watch") ||
      HasOption(argc, argv, "--info") || HasOption(argc, argv, "--rate") ||
      HasOption(argc, argv, "--ff"))
    return RunTerminal(argc, argv);

  // Wayland lets a window neither place itself nor read the screen: where an
  // X server is reachable too, use it, unless the user chose a platform.
  if (std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "xcb", 1);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tamric axiscope"));
  QApplication::setApplicationVersion(QStringLiteral(AXISCOPE_FILE_VERSION));
  // The window manager finds the desktop entry, and with it the icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.tamric.axiscope"));

  TWindowOptions options;
  // The toolkit has taken its own options out: the first argument left is
  // the first one the user typed.
  options.Arguments = QApplication::arguments().mid(1);
  options.ExecutablePath = QApplication::applicationFilePath();
  int result;
  {
    TfmTamric_Axiscope_Main window(options);
    QuitOnSignals(window);
    window.show();
    result = QApplication::exec();
  }
  return result;
}
