// The program entry: the window, or the terminal mode for rigs without one.
#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/Backends.h"
#include "app/Tamric_Axiscope_Main.h"
#include "app/Terminal.h"
#include "platform/dinput/replay/replay_backend.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "record/Uinput.h"
#include "sdl/SdlReference.h"
#include "tune/Install.h"

namespace {

// SIGINT, SIGTERM and SIGHUP end the window as closing it does, so the
// controllers are released (their kernel filtering restored) and the
// settings written. The handlers are in place before anything is acquired:
// a signal that comes while the window is being built waits in the pipe for
// the event loop.
void QuitOnSignals(TfmTamric_Axiscope_Main& window) {
  if (StopPipe() < 0) return;
  auto* notifier = new QSocketNotifier(StopPipe(), QSocketNotifier::Read, &window);
  QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
    DrainStopPipe();
    window.EndBySignal();
  });
}

// While the toolkit starts: where no platform plugin can reach a display
// (no X server, no Wayland compositor, or no Wayland plugin installed) the
// toolkit would abort with its own advice to reinstall. Say what is wrong
// and what works instead.
QtMessageHandler gToolkitMessages = nullptr;

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
    std::fprintf(stderr,
                 "Tamric_Axiscope: cannot open a window: no display could be reached.\n"
                 "  Run it on a desktop: X11 (DISPLAY set), or Wayland (WAYLAND_DISPLAY set,\n"
                 "  with the package qt6-wayland installed).\n"
                 "  Without a display the terminal modes work: --list, --watch N, --info N,\n"
                 "  --rate N (see --help).\n");
    std::_Exit(1);
  }
  if (gToolkitMessages) gToolkitMessages(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
  IgnoreWriteSignals();
  // The child that asks libSDL2 what it makes of the joysticks, or of a
  // mapping line.
  if (const int child = sdl::AnswerSdlChild(argc, argv); child >= 0) return child;
  sdl::AnswersSdl();
  // The privileged mode (run as root through pkexec) takes exactly its node
  // and nothing else: no option beside it may make root read or run a thing.
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--install-hwdb") == 0) {
      if (argc != 3 || i != 1) {
        std::fputs("usage: Tamric_Axiscope --install-hwdb /dev/input/eventN < block (alone)\n",
                   stderr);
        return 2;
      }
      return tune::RunInstallHwdb(argv[2]);
    }
  TCommandLine options;
  std::string error;
  const bool parsed = ParseCommandLine(argc, argv, options, error);
  if (options.Help) {
    std::fputs(Usage().c_str(), stdout);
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
  // A recording is a file from anyone: read whole and checked before
  // anything else, refused with the line that is wrong.
  std::shared_ptr<dinput::TBackend> replay;
  if (!options.ReplayFile.empty()) {
    replay::TReadResult file = replay::ReadRecordingFile(options.ReplayFile);
    if (!file.Error.empty()) {
      std::fprintf(stderr, "Tamric axiscope: %s\n", file.Error.c_str());
      return 2;
    }
    for (const std::string& skipped : file.Skipped)
      std::fprintf(stderr, "Tamric axiscope: %s: %s\n", options.ReplayFile.c_str(),
                   skipped.c_str());
    // A "controller recording" may be a keyboard that would type, in a loop,
    // or a mouse that would move the pointer: only when asked for.
    if (!options.AnyDevice)
      for (const replay::TRecording& r : file.Recordings)
        if (const std::string why = replay::NotAController(r.Device); !why.empty()) {
          std::fprintf(stderr,
                       "Tamric axiscope: %s: \"%s\" is no game controller (%s): refused; "
                       "--any-device plays it all the same\n",
                       Printable(options.ReplayFile).c_str(), Printable(r.Device.Name).c_str(),
                       why.c_str());
          return 2;
        }
    const replay::TReplayOptions how{options.Loop, options.Speed, options.AnyDevice};
    if (options.Uinput) {
      // A signal ends it as its end does: the devices go.
      StopOnSignals();
      return record::PlayIntoUinput(file.Recordings, how, StopFlag());
    }
    replay = std::make_shared<replay::TReplayBackend>(std::move(file.Recordings),
                                                      options.ReplayFile, how);
  }
  RegisterBackends(options.Demo, replay);

  // The terminal mode needs no display.
  if (!options.Window()) return RunTerminal(options);

  // Wayland lets a window neither place itself nor read the screen: where an
  // X server is reachable too, use it, unless the user chose a platform.
  if (std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
    setenv("QT_QPA_PLATFORM", "xcb", 1);

  StopOnSignals();
  gToolkitMessages = qInstallMessageHandler(OnToolkitMessage);
  QApplication app(argc, argv);
  qInstallMessageHandler(gToolkitMessages);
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
