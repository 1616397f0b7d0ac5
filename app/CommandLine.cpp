#include "app/CommandLine.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>

const char kUsage[] =
    "Usage: Tamric_Axiscope [-DEV] [--demo]\n"
    "       Tamric_Axiscope [--demo] --list | --watch N|all [--csv] | --info N | --rate N\n"
    "       Tamric_Axiscope --motion N [--seconds S]\n"
    "       Tamric_Axiscope [--demo] --ff N [EFFECT [strength] [ms] [name=value ...] | --probe]\n"
    "       Tamric_Axiscope --wheel N [name=value ...] [--keep]\n"
    "       Tamric_Axiscope --lights N [LIGHT=VALUE ...] [--keep]\n"
    "       Tamric_Axiscope --ff N [--gain G] [--autocenter A] [--keep]\n"
    "       Tamric_Axiscope --mapping N [--db FILE] | --map N [--db FILE] |\n"
    "                       --check-mapping LINE [--seconds S]\n"
    "       Tamric_Axiscope --games [PID] [--echo S]\n"
    "       Tamric_Axiscope [--demo] --tune N CODE=min:max:res:fuzz:flat ... |\n"
    "                       --hwdb N | --defaults N | --diagnose N\n"
    "       Tamric_Axiscope [--demo] --record N FILE [--seconds S]\n"
    "       Tamric_Axiscope [--demo] --replay FILE [--loop] [--speed F] [--uinput] [--any-device]\n"
    "                       [...]\n"
    "       Tamric_Axiscope --version | --help\n"
    "\n"
    "A tester for game controllers: live axis values in 0..65535, the smallest\n"
    "step of each axis, a sweeping chart, and a log of buttons, hats, connects\n"
    "and disconnects.\n"
    "\n"
    "N is a controller's number in the list (--list), its event node\n"
    "(/dev/input/eventN) or the file name of a recording given with --replay;\n"
    "recordings come first in the list.\n"
    "\n"
    "  -DEV        developer mode (first argument only, any case): the \"Fast\"\n"
    "              sampling switch and the deviation monitor\n"
    "  --demo      add a simulated stick and a simulated pad (with motion sensors,\n"
    "              a touchpad, a battery and lights), to try the program without one\n"
    "  --list      print the controller list as the window shows it, and exit\n"
    "  --watch N   follow controller N of the list in the terminal, one line per\n"
    "              change, until interrupted; --watch all: every controller in\n"
    "              one stream, each line led by the controller's index\n"
    "  --csv       with --watch: one CSV row per frame the controller reports, with\n"
    "              the kernel's time stamp, the eight values, the hat, the buttons\n"
    "              and the native value of every absolute axis; a pad with motion\n"
    "              sensors adds its acceleration (g) and rotation (deg/s)\n"
    "  --info N    controller N's identity, every absolute axis with its native\n"
    "              range, bits, fuzz, flat, resolution and value, its buttons, and\n"
    "              the parts of a pad: motion sensors, touchpad, battery, lights\n"
    "  --motion N  read controller N's motion sensors (10 s, or --seconds S): in g\n"
    "              and deg/s, the report rate and reports lost by the sensor's\n"
    "              clock, and at rest the gyro's bias, noise and drift\n"
    "  --rate N    controller N's report rate once a second, from the kernel's\n"
    "              time stamps: frames, rate, shortest, mean, p99, longest interval\n"
    "  --ff N      play one force-feedback effect on controller N (strength\n"
    "              0..100, default 75; length in ms, default 1000; forces held to\n"
    "              30% unless cap=100), wait for it to end, erase it and exit;\n"
    "              EFFECT: rumble constant ramp square triangle sine saw-up\n"
    "              saw-down spring friction damper inertia, each with its\n"
    "              name=value parameters; without an effect, list what N supports\n"
    "  --probe     with --ff N: what N takes of each effect, and how many it holds\n"
    "  --wheel N   the wheel driver's own settings of controller N (lg4ff: range in\n"
    "              degrees, combine_pedals); with name=value, change them until\n"
    "              interrupted, then put them back\n"
    "  --gain      with --ff N: G, the device's gain 0..100 %, until interrupted\n"
    "  --autocenter  with --ff N: A, its autocentre 0..100 %, until interrupted\n"
    "  --lights N  controller N's lights (player lamps, a colour lightbar); with\n"
    "              LIGHT=VALUE (a brightness, or R,G,B), set them until\n"
    "              interrupted, then put them back\n"
    "  --keep      with --wheel, --lights, --gain or --autocenter: the changes stay\n"
    "  --mapping N  the gamepad mapping games get for controller N through SDL,\n"
    "              where it comes from, each control with its raw control, and\n"
    "              the conflicts between the sources\n"
    "  --map N     make a mapping for controller N: press each control as asked\n"
    "              (Enter skips, u undoes, r redoes, q ends); the line is checked\n"
    "              in libSDL2\n"
    "  --db FILE   with --mapping: also look in this gamecontrollerdb file; with\n"
    "              --map: add the line to it (a copy kept as FILE~)\n"
    "  --check-mapping LINE  read an SDL mapping line, load it into libSDL2 and\n"
    "              name what it binds; with --seconds S, print for S seconds each\n"
    "              control a game sees change\n"
    "  --games [PID]  which door shows each controller to games: SDL as a plain\n"
    "              game and as Steam starts one (libSDL2 asked in a child), evdev,\n"
    "              joydev, Wine and Proton; seen, not seen or seen twice, with the\n"
    "              reason and what to change; with PID, as that running game of\n"
    "              this user sees them (its environment read from /proc)\n"
    "  --echo S    with --games: press buttons for S seconds first, so a virtual\n"
    "              pad that repeats a physical one is matched to it\n"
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
    "  --seconds S   with --record: stop after S seconds; with --check-mapping:\n"
    "              watch for S seconds; with --motion: read for S seconds\n"
    "  --replay FILE  add a recording (evemu, or libinput record's YAML) as a\n"
    "              controller, first in the list: in the window and every terminal mode\n"
    "  --loop      with --replay: start again at the end\n"
    "  --speed F   with --replay: play F times as fast (0.01 to 100)\n"
    "  --uinput    with --replay: create a kernel device from the recording and\n"
    "              play the events into it, for every program (needs write access\n"
    "              to /dev/uinput), until the end or interrupted\n"
    "  --any-device  with --replay: play recordings that are no game controller\n"
    "              too (a keyboard types, a mouse moves the pointer); without it\n"
    "              they are refused\n"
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

// What the options say before one command is chosen from them.
struct TParse {
  TCommandLine& Out;
  std::string& Error;
  int argc;
  char** argv;
  int At;                           // the option's place; a handler moves it past what it takes
  std::map<ECommand, int> Devices;  // each command given, with its N
  bool Csv = false, WatchAll = false, CheckMapping = false, Games = false;

  bool Usage(const std::string& text) {
    Error = text;
    return false;
  }
  // The device index after the option, stored for `command`.
  // N, or an event node or a recording's name in its place.
  bool Index(ECommand command, const std::string& usage) {
    int n = IndexAfter(argc, argv, At);
    if (n < 0 && At + 1 < argc && argv[At + 1][0] != '\0' &&
        std::strncmp(argv[At + 1], "--", 2) != 0 &&
        !std::isdigit(static_cast<unsigned char>(argv[At + 1][0]))) {
      Out.DeviceName = argv[At + 1];
      n = kNamedDevice;
    }
    if (n == -1) return Usage(usage);
    Devices[command] = n;
    ++At;
    return true;
  }
  // The words that follow, up to the next option (at most `most`).
  void Words(std::vector<std::string>& out, std::size_t most) {
    for (; At + 1 < argc && out.size() < most && std::strncmp(argv[At + 1], "--", 2) != 0; ++At)
      out.push_back(argv[At + 1]);
  }
  // A whole number from 0 to 100.
  bool Percent(const std::string& arg, int& out) {
    if (At + 1 >= argc) return Usage("usage: Tamric_Axiscope --ff N " + arg + " 0..100\n");
    const std::string value = argv[++At];
    char* end = nullptr;
    const long v = std::strtol(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || v < 0 || v > 100) {
      Error = "Tamric axiscope: " + arg + " " + value + " is not a number from 0 to 100\n";
      return false;
    }
    out = static_cast<int>(v);
    return true;
  }
  // A number above 0, from `least` to `most`.
  bool Number(const std::string& arg, double& out, double least, double most, const char* range) {
    if (At + 1 >= argc) return Usage("usage: Tamric_Axiscope " + arg + " <number>\n");
    const std::string value = argv[++At];
    char* end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    if (*end != '\0' || !(v > 0) || v > most || v < least) {
      Error = "Tamric axiscope: " + arg + " " + value + " is not a number " + range + "\n";
      return false;
    }
    out = v;
    return true;
  }
};

std::string IndexUsage(const char* option) {
  return std::string("usage: Tamric_Axiscope ") + option + " <device index>\n";
}

// Every option the program takes, and what it does with the words after it.
struct TOption {
  const char* Name;
  bool (*Take)(TParse& p);
};

const TOption kOptions[] = {
    {"--help", [](TParse& p) { return p.Out.Help = true; }},
    {"-h", [](TParse& p) { return p.Out.Help = true; }},
    {"--version", [](TParse& p) { return p.Out.Version = true; }},
    {"--demo", [](TParse& p) { return p.Out.Demo = true; }},
    {"--list", [](TParse& p) { return p.Out.List = true; }},
    {"--csv", [](TParse& p) { return p.Csv = true; }},
    {"--loop", [](TParse& p) { return p.Out.Loop = true; }},
    {"--uinput", [](TParse& p) { return p.Out.Uinput = true; }},
    {"--any-device", [](TParse& p) { return p.Out.AnyDevice = true; }},
    {"--replay",
     [](TParse& p) {
       if (p.At + 1 >= p.argc) return p.Usage("usage: Tamric_Axiscope --replay FILE\n");
       p.Out.ReplayFile = p.argv[++p.At];
       return true;
     }},
    {"--seconds",
     [](TParse& p) { return p.Number("--seconds", p.Out.Seconds, 0, 1e7, "of seconds above 0"); }},
    {"--speed",
     [](TParse& p) { return p.Number("--speed", p.Out.Speed, 0.01, 100.0, "from 0.01 to 100"); }},
    {"--record",
     [](TParse& p) {
       const std::string usage =
           "usage: Tamric_Axiscope --record <device index> FILE [--seconds S]\n";
       // An option where FILE belongs is a FILE forgotten, not a file.
       if (p.At + 2 >= p.argc || std::strncmp(p.argv[p.At + 2], "--", 2) == 0)
         return p.Usage(usage);
       if (!p.Index(ECommand::Record, usage)) return false;
       p.Out.RecordFile = p.argv[++p.At];  // FILE follows N
       return true;
     }},
    {"--diagnose",
     [](TParse& p) {
       // A node the list may not show (a device games do not see).
       if (p.At + 1 < p.argc && std::strncmp(p.argv[p.At + 1], "/dev/", 5) == 0) {
         p.Out.DiagnoseNode = p.argv[++p.At];
         return true;
       }
       return p.Index(ECommand::Diagnose, IndexUsage("--diagnose"));
     }},
    {"--tune",
     [](TParse& p) {
       if (!p.Index(ECommand::Tune, IndexUsage("--tune"))) return false;
       p.Words(p.Out.TuneArgs, ~std::size_t{0});
       return true;
     }},
    {"--hwdb", [](TParse& p) { return p.Index(ECommand::Hwdb, IndexUsage("--hwdb")); }},
    {"--defaults", [](TParse& p) { return p.Index(ECommand::Defaults, IndexUsage("--defaults")); }},
    {"--watch",
     [](TParse& p) {
       if (p.At + 1 < p.argc && std::strcmp(p.argv[p.At + 1], "all") == 0) {
         p.WatchAll = true;
         ++p.At;
         return true;
       }
       return p.Index(ECommand::Watch, IndexUsage("--watch"));
     }},
    {"--info", [](TParse& p) { return p.Index(ECommand::Info, IndexUsage("--info")); }},
    {"--motion", [](TParse& p) { return p.Index(ECommand::Motion, IndexUsage("--motion")); }},
    {"--rate", [](TParse& p) { return p.Index(ECommand::Rate, IndexUsage("--rate")); }},
    {"--wheel",
     [](TParse& p) {
       if (!p.Index(ECommand::Wheel, IndexUsage("--wheel"))) return false;
       p.Words(p.Out.WheelArgs, 8);
       return true;
     }},
    {"--lights",
     [](TParse& p) {
       if (!p.Index(ECommand::Lights, IndexUsage("--lights"))) return false;
       p.Words(p.Out.LightArgs, 16);
       return true;
     }},
    {"--gain", [](TParse& p) { return p.Percent("--gain", p.Out.FfGain); }},
    {"--autocenter", [](TParse& p) { return p.Percent("--autocenter", p.Out.FfAutocentre); }},
    {"--keep",
     [](TParse& p) {
       p.Out.Keep = true;
       return true;
     }},
    {"--mapping", [](TParse& p) { return p.Index(ECommand::Mapping, IndexUsage("--mapping")); }},
    {"--map", [](TParse& p) { return p.Index(ECommand::Map, IndexUsage("--map")); }},
    {"--db",
     [](TParse& p) {
       if (p.At + 1 >= p.argc)
         return p.Usage("usage: Tamric_Axiscope --mapping N|--map N --db FILE\n");
       p.Out.MappingDatabase = p.argv[++p.At];
       return true;
     }},
    {"--check-mapping",
     [](TParse& p) {
       if (p.At + 1 >= p.argc)
         return p.Usage("usage: Tamric_Axiscope --check-mapping LINE [--seconds S]\n");
       p.Out.CheckLine = p.argv[++p.At];
       p.CheckMapping = true;
       return true;
     }},
    {"--games",
     [](TParse& p) {
       p.Games = true;
       if (p.At + 1 < p.argc && std::isdigit(static_cast<unsigned char>(p.argv[p.At + 1][0]))) {
         const std::string value = p.argv[++p.At];
         char* end = nullptr;
         const long pid = std::strtol(value.c_str(), &end, 10);
         if (*end != '\0' || pid <= 0 || pid > 4194304) {
           p.Error = "Tamric axiscope: --games " + value + " is no process number\n";
           return false;
         }
         p.Out.GamesPid = static_cast<int>(pid);
       }
       return true;
     }},
    {"--echo",
     [](TParse& p) {
       return p.Number("--echo", p.Out.EchoSeconds, 0, 600, "of seconds above 0, at most 600");
     }},
    {"--ff",
     [](TParse& p) {
       if (!p.Index(ECommand::Ff, IndexUsage("--ff"))) return false;
       // The effect, its strength and length, its name=value parameters:
       // anything out of range (a negative number too) is the command's to
       // refuse.
       if (p.At + 1 < p.argc && std::strcmp(p.argv[p.At + 1], "--probe") == 0)
         p.Out.FfArgs.push_back(p.argv[++p.At]);
       p.Words(p.Out.FfArgs, 64);
       return true;
     }},
};

}  // namespace

bool ParseCommandLine(int argc, char** argv, TCommandLine& out, std::string& error) {
  TParse p{out, error, argc, argv, 0, {}};
  std::string unknown;
  for (p.At = 1; p.At < argc; ++p.At) {
    const std::string arg = argv[p.At];
    const TOption* option = nullptr;
    for (const TOption& o : kOptions)
      if (arg == o.Name) option = &o;
    bool takesValue = false;
    if (option) {
      if (!option->Take(p)) return false;
    } else if (IsDeveloperSwitch(arg)) {
      // the window's to take (as the first argument only)
    } else if (IsToolkitOption(arg, takesValue)) {
      if (takesValue) ++p.At;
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
  const auto given = [&](ECommand c) { return p.Devices.count(c) != 0; };
  if (p.Csv && !given(ECommand::Watch) && !p.WatchAll) {
    error = "usage: Tamric_Axiscope --watch <device index>|all --csv\n";
    return false;
  }
  if (given(ECommand::Tune) && out.TuneArgs.empty()) {
    error = "usage: Tamric_Axiscope --tune <device index> CODE=min:max:res:fuzz:flat ...\n";
    return false;
  }
  if ((out.Loop || out.Speed != 1 || out.Uinput || out.AnyDevice) && out.ReplayFile.empty()) {
    error = "usage: Tamric_Axiscope --replay FILE [--loop] [--speed F] [--uinput] [--any-device]\n";
    return false;
  }
  if (!out.MappingDatabase.empty() && !given(ECommand::Mapping) && !given(ECommand::Map)) {
    error = "usage: Tamric_Axiscope --mapping N|--map N --db FILE\n";
    return false;
  }
  if (out.EchoSeconds > 0 && !p.Games) {
    error = "usage: Tamric_Axiscope --games [PID] [--echo S]\n";
    return false;
  }
  if (p.Games) {
    out.Command = ECommand::Games;
    return true;
  }
  if (p.CheckMapping) {
    out.Command = ECommand::CheckMapping;
    return true;
  }
  if (out.Seconds > 0 && !given(ECommand::Record) && !given(ECommand::Motion)) {
    error =
        "Tamric axiscope: --seconds S goes with --record N FILE; the other commands run "
        "until interrupted (Ctrl+C), --check-mapping LINE and --motion N take it too\n";
    return false;
  }
  // One command runs; where several are given, the first of these. (The
  // privileged --install-hwdb never gets here: the program's start takes it
  // alone, before any option is looked at.)
  if (out.Uinput) {
    out.Command = ECommand::Uinput;
    return true;
  }
  if (!out.DiagnoseNode.empty() && !given(ECommand::Record)) {
    out.Command = ECommand::Diagnose;
    out.Device = -1;
    return true;
  }
  for (ECommand c :
       {ECommand::Record, ECommand::Diagnose, ECommand::Tune, ECommand::Hwdb, ECommand::Defaults,
        ECommand::Info, ECommand::Motion, ECommand::Lights, ECommand::Ff, ECommand::Wheel,
        ECommand::Mapping, ECommand::Map, ECommand::Rate, ECommand::Watch}) {
    if (!given(c)) continue;
    out.Command = c == ECommand::Watch && p.Csv ? ECommand::Csv : c;
    out.Device = p.Devices[c];
    return true;
  }
  if (p.WatchAll)
    out.Command = p.Csv ? ECommand::CsvAll : ECommand::WatchAll;
  else if (out.List)
    out.Command = ECommand::List;
  return true;
}
