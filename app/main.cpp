// The program entry: the window, or the terminal mode for rigs without one.
#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Backends.h"
#include "app/Tamric_Axiscope_Main.h"
#include "app/Terminal.h"

namespace {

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
  if (std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "xcb", 1);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tamric axiscope"));
  QApplication::setApplicationVersion(QStringLiteral(AXISCOPE_FILE_VERSION));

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
