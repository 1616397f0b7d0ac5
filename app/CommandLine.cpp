#include "app/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

const char kUsage[] =
    "Usage: Tamric_Axiscope [-DEV] [--demo]\n"
    "       Tamric_Axiscope [--demo] --list | --watch N|all [--csv] | --info N | --rate N\n"
    "       Tamric_Axiscope [--demo] --ff N [rumble|constant|sine [strength] [ms]]\n"
    "       Tamric_Axiscope [--demo] --tune N CODE=min:max:res:fuzz:flat ... |\n"
    "                       --hwdb N | --defaults N | --diagnose N\n"
    "       Tamric_Axiscope [--demo] --record N FILE [--seconds S]\n"
    "       Tamric_Axiscope [--demo] --replay FILE [--loop] [--speed F] [--uinput] [...]\n"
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
    "              change, until interrupted; --watch all: every controller in\n"
    "              one stream, each line led by the controller's index\n"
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
    "  --tune N    set axes of controller N for every program until it is\n"
    "              unplugged, e.g. ABS_Z=:::0:0 (no smoothing, no dead zone);\n"
    "              empty fields stay; prints the axes before and after\n"
    "  --hwdb N    print the udev hwdb block of controller N's values now, which\n"
    "              keeps them at every plug-in once installed\n"
    "  --defaults N  put back controller N's values from when it was plugged in\n"
    "  --diagnose N  will games see controller N (or a node, /dev/input/eventN)?\n"
    "              a checklist with the fix where there is one; exits 1 when a\n"
    "              problem stands\n"
    "  --record N FILE  record controller N's events in the evemu format (its\n"
    "              description, then every event with the kernel's time) until\n"
    "              interrupted, or for --seconds S\n"
    "  --seconds S   with --record: stop after S seconds\n"
    "  --replay FILE  add a recording (evemu, or libinput record's YAML) as a\n"
    "              controller, after --demo's: in the window and every terminal mode\n"
    "  --loop      with --replay: start again at the end\n"
    "  --speed F   with --replay: play F times as fast (0.01 to 100)\n"
    "  --uinput    with --replay: create a kernel device from the recording and\n"
    "              play the events into it, for every program (needs write access\n"
    "              to /dev/uinput), until the end or interrupted\n"
    "  --version   print the file and product versions, and exit\n"
    "  --help      print this text, and exit\n";

namespace {

// The toolkit's own options, which the window's toolkit takes out (with the
// value after those that take one).
bool IsToolkitOption(const std::string& arg, bool& takesValue) {
  static const char* const withValue[] = {"-platform",
                                          "-platformpluginpath",
                                          "-platformtheme",
                                          "-plugin",
                                          "-style",
                                          "-stylesheet",
                                          "-session",
                                          "-display",
                                          "-geometry",
                                          "-title",
                                          "-name",
                                          "-visual",
                                          "-qwindowgeometry",
                                          "-qwindowtitle",
                                          "-qwindowicon",
                                          "-fontengine"};
  static const char* const flags[] = {"-reverse", "-widgetcount", "-nograb",
                                      "-dograb",  "-sync",        "-testability"};
  for (const char* o : withValue)
    if (arg == o) return takesValue = true;
  takesValue = false;
  for (const char* o : flags)
    if (arg == o) return true;
  // "-style=fusion", "-qmljsdebugger=port:..."
  return arg.rfind("-style=", 0) == 0 || arg.rfind("-qmljsdebugger=", 0) == 0;
}

bool IsDeveloperSwitch(const std::string& arg) {
  std::string upper = arg;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == "-DEV";
}

// "--watch 3": the number after an option, or -1.
int IndexAfter(int argc, char** argv, int i) {
  char* end = nullptr;
  const long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
  if (i + 1 >= argc || *end != '\0' || n < 0 || n > 0x7FFFFFFF) return -1;
  return static_cast<int>(n);
}

}  // namespace

bool ParseCommandLine(int argc, char** argv, TCommandLine& out, std::string& error) {
  int watch = -1, info = -1, rate = -1, ff = -1, tune = -1, hwdb = -1, defaults = -1,
      diagnose = -1;
  bool csv = false, watchAll = false;
  int record = -1;
  std::string unknown;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    bool takesValue = false;
    if (arg == "--help" || arg == "-h") {
      out.Help = true;
    } else if (arg == "--version") {
      out.Version = true;
    } else if (arg == "--demo") {
      out.Demo = true;
    } else if (arg == "--list") {
      out.List = true;
    } else if (arg == "--csv") {
      csv = true;
    } else if (arg == "--loop") {
      out.Loop = true;
    } else if (arg == "--uinput") {
      out.Uinput = true;
    } else if (arg == "--replay" || arg == "--seconds" || arg == "--speed") {
      if (i + 1 >= argc) {
        error = "usage: Tamric_Axiscope " + arg + (arg == "--replay" ? " FILE\n" : " <number>\n");
        return false;
      }
      const std::string value = argv[++i];
      if (arg == "--replay") {
        out.ReplayFile = value;
      } else {
        char* end = nullptr;
        const double v = std::strtod(value.c_str(), &end);
        const bool speed = arg == "--speed";
        if (*end != '\0' || !(v > 0) || v > (speed ? 100.0 : 1e7) || (speed && v < 0.01)) {
          error = "Tamric axiscope: " + arg + " " + value + " is not a number " +
                  (speed ? "from 0.01 to 100" : "of seconds above 0") + "\n";
          return false;
        }
        (speed ? out.Speed : out.Seconds) = v;
      }
    } else if (arg == "--record") {
      const int n = IndexAfter(argc, argv, i);
      if (n < 0 || i + 2 >= argc) {
        error = "usage: Tamric_Axiscope --record <device index> FILE [--seconds S]\n";
        return false;
      }
      record = n;
      out.RecordFile = argv[i + 2];
      i += 2;
    } else if (arg == "--install-hwdb") {
      if (i + 1 >= argc) {
        error = "usage: Tamric_Axiscope --install-hwdb /dev/input/eventN < file\n";
        return false;
      }
      out.InstallNode = argv[++i];
    } else if (arg == "--diagnose" && i + 1 < argc && std::strncmp(argv[i + 1], "/dev/", 5) == 0) {
      out.DiagnoseNode = argv[++i];
    } else if (arg == "--tune" || arg == "--hwdb" || arg == "--defaults" || arg == "--diagnose") {
      const int n = IndexAfter(argc, argv, i);
      if (n < 0) {
        error = "usage: Tamric_Axiscope " + arg + " <device index>\n";
        return false;
      }
      (arg == "--tune" ? tune : arg == "--hwdb" ? hwdb : arg == "--diagnose" ? diagnose : defaults) = n;
      ++i;
      if (arg == "--tune")
        for (; i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0; ++i)
          out.TuneArgs.push_back(argv[i + 1]);
    } else if (arg == "--watch" && i + 1 < argc && std::strcmp(argv[i + 1], "all") == 0) {
      watchAll = true;
      ++i;
    } else if (arg == "--watch" || arg == "--info" || arg == "--rate" || arg == "--ff") {
      const int n = IndexAfter(argc, argv, i);
      if (n < 0) {
        error = "usage: Tamric_Axiscope " + arg + " <device index>\n";
        return false;
      }
      (arg == "--watch" ? watch : arg == "--info" ? info : arg == "--rate" ? rate : ff) = n;
      ++i;
      // The effect, its strength and its length: numbers out of range
      // (a negative one too) are the command's to refuse.
      if (arg == "--ff")
        for (; i + 1 < argc && out.FfArgs.size() < 3 && std::strncmp(argv[i + 1], "--", 2) != 0;
             ++i)
          out.FfArgs.push_back(argv[i + 1]);
    } else if (IsDeveloperSwitch(arg)) {
      // the window's to take (as the first argument only)
    } else if (IsToolkitOption(arg, takesValue)) {
      if (takesValue) ++i;
    } else if (unknown.empty()) {
      unknown = arg;
    }
  }
  // Over SSH an unknown option must not start a window that waits for a
  // display: say which, with the usage.
  if (!unknown.empty() && !out.Help && !out.Version) {
    error = "Tamric axiscope: unknown option " + unknown + "\n" + kUsage;
    return false;
  }
  if (csv && watch < 0 && !watchAll) {
    error = "usage: Tamric_Axiscope --watch <device index>|all --csv\n";
    return false;
  }
  if (tune >= 0 && out.TuneArgs.empty()) {
    error = "usage: Tamric_Axiscope --tune <device index> CODE=min:max:res:fuzz:flat ...\n";
    return false;
  }
  if ((out.Loop || out.Speed != 1 || out.Uinput) && out.ReplayFile.empty()) {
    error = "usage: Tamric_Axiscope --replay FILE [--loop] [--speed F] [--uinput]\n";
    return false;
  }
  if (out.Seconds > 0 && record < 0) {
    error = "usage: Tamric_Axiscope --record <device index> FILE --seconds S\n";
    return false;
  }
  // One command runs; where several are given, the first of these.
  if (!out.InstallNode.empty()) {
    out.Command = ECommand::InstallHwdb;
  } else if (out.Uinput) {
    out.Command = ECommand::Uinput;
  } else if (record >= 0) {
    out.Command = ECommand::Record;
    out.Device = record;
  } else if (!out.DiagnoseNode.empty() || diagnose >= 0) {
    out.Command = ECommand::Diagnose;
    out.Device = diagnose;
  } else if (tune >= 0) {
    out.Command = ECommand::Tune;
    out.Device = tune;
  } else if (hwdb >= 0) {
    out.Command = ECommand::Hwdb;
    out.Device = hwdb;
  } else if (defaults >= 0) {
    out.Command = ECommand::Defaults;
    out.Device = defaults;
  } else if (info >= 0) {
    out.Command = ECommand::Info;
    out.Device = info;
  } else if (ff >= 0) {
    out.Command = ECommand::Ff;
    out.Device = ff;
  } else if (rate >= 0) {
    out.Command = ECommand::Rate;
    out.Device = rate;
  } else if (watch >= 0) {
    out.Command = csv ? ECommand::Csv : ECommand::Watch;
    out.Device = watch;
  } else if (watchAll) {
    out.Command = csv ? ECommand::CsvAll : ECommand::WatchAll;
  } else if (out.List) {
    out.Command = ECommand::List;
  }
  return true;
}
