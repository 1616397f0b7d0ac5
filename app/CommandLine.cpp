/*
 * Holds the table of terminal commands, builds the --help text from it and turns argv into a
 * TCommandLine. Parsing is one pass with a shared position in TArgs: the program's own options are
 * matched first, then commands, modifiers, the developer switch and the toolkit's options; what is
 * left counts as unknown. Modifiers, unknown words and a second command are only noted during the
 * pass and judged after it, so a modifier may stand before or after its command. Usage and the
 * parser read the same table, so a command added there is both listed and recognised.
 */
#include "app/CommandLine.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>

#include "details/DetailsCommand.h"
#include "diagnose/DiagnoseCommand.h"
#include "ff/FfCommand.h"
#include "games/GamesCommand.h"
#include "parts/LightsCommand.h"
#include "parts/MotionCommand.h"
#include "record/RecordCommand.h"
#include "report/ReportCommand.h"
#include "sdl/MappingCommand.h"
#include "stick/StickCommand.h"
#include "tune/TuneCommand.h"
#include "watch/WatchCommand.h"

using console::TArgs;
using console::TCommand;
using console::TModifier;

// Built on the first call and shared afterwards. The order matters beyond the help text:
// CommandNamed and ModifierNamed search from the front and return the first match, so of two
// entries with the same option the later one is never found.
const std::vector<const TCommand*>& Commands() {
  static const std::vector<const TCommand*> commands{&watch::WatchCommand(),
                                                     &InfoCommand(),
                                                     &parts::MotionCommand(),
                                                     &RateCommand(),
                                                     &stick::StickCommand(),
                                                     &stick::TriggerCommand(),
                                                     &ff::FfCommand(),
                                                     &ff::WheelCommand(),
                                                     &parts::LightsCommand(),
                                                     &sdl::MappingCommand(),
                                                     &sdl::MapCommand(),
                                                     &sdl::CheckMappingCommand(),
                                                     &games::GamesCommand(),
                                                     &tune::TuneCommand(),
                                                     &tune::HwdbCommand(),
                                                     &tune::DefaultsCommand(),
                                                     &diagnose::DiagnoseCommand(),
                                                     &record::RecordCommand(),
                                                     &report::ReportCommand()};
  return commands;
}

namespace {

const char kReplayUsage[] =
    "usage: Tamric_Axiscope --replay FILE [--loop] [--speed F] [--uinput] [--any-device]\n";

// The toolkit's own options, which the window's toolkit takes out (with the
// value after those that take one).
bool IsToolkitOption(const std::string& arg, bool& takesValue) {
  // These match whole words only: "-style" followed by "fusion" takes two words, while
  // "-style=fusion" falls through to the prefix test at the end and takes one.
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
  // toupper is undefined for a negative char, which a byte above 127 can be, hence the detour
  // through unsigned char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper == "-DEV";
}

// A modifier's value after its option, checked as the modifier says.
bool TakeValue(TArgs& args, const TModifier& m, std::string& value) {
  // A flag has no value: the word after it is left for the main loop, and the caller's string
  // stays empty.
  if (m.Value == TModifier::EValue::Flag) return true;
  if (!args.Next()) return args.Usage(m.Missing);
  // At stops on the value itself, not after it; the loop in ParseCommandLine makes the step to the
  // next option.
  value = args.argv[++args.At];
  char* end = nullptr;
  bool good = true;
  if (m.Value == TModifier::EValue::Whole) {
    const long v = std::strtol(value.c_str(), &end, 10);
    // The end pointer must be at the terminator, so "12x" is refused although strtol reads 12 from
    // it. The empty string needs its own test: strtol gives 0 for it with the end at the
    // terminator, which would pass wherever 0 is in range.
    good = !value.empty() && *end == '\0' && v >= m.Least && v <= m.Most;
  } else if (m.Value == TModifier::EValue::Number) {
    const double v = std::strtod(value.c_str(), &end);
    // v > 0 turns away an empty string, which strtod reads as 0, whatever Least is. With kSpeed's
    // limits "2.5" passes, while "0.005", "200" and "2x" fail; "nan" fails too, since its
    // comparisons are false.
    good = *end == '\0' && v > 0 && v <= m.Most && v >= m.Least;
  }
  if (!good)
    return args.Usage("Tamric axiscope: " + std::string(m.Option) + " " + value +
                      " is not a number " + m.Range + "\n");
  return true;
}

// The program's own options with a value: --replay's.
const TModifier kSpeed{"--speed",
                       TModifier::EValue::Number,
                       0.01,
                       100,
                       "from 0.01 to 100",
                       "usage: Tamric_Axiscope --speed <number>\n",
                       kReplayUsage,
                       ""};

const TCommand* CommandNamed(const std::string& option) {
  for (const TCommand* c : Commands())
    if (option == c->Option) return c;
  return nullptr;
}

// A modifier of any command, by its option.
const TModifier* ModifierNamed(const std::string& option) {
  // Commands that share a modifier must list the same TModifier object: this returns the first one
  // with the option's name, and ParseCommandLine and Usage then compare addresses, not names.
  for (const TCommand* c : Commands())
    for (const TModifier* m : c->Modifiers)
      if (option == m->Option) return m;
  return nullptr;
}

}  // namespace

std::string Usage() {
  std::string text =
      "Usage: Tamric_Axiscope [-DEV] [--demo]\n"
      "       Tamric_Axiscope [--demo] --list\n";
  for (const TCommand* c : Commands()) {
    const std::string synopsis = c->Synopsis;
    // Prints one usage line per line of the synopsis. For "--a N\n--b" the first pass cuts at 5
    // and goes on from 6; the second finds no newline, ends at the length, 9, and sets at to 10,
    // which stops the loop. The <= lets an empty synopsis still print a line.
    for (std::size_t at = 0; at <= synopsis.size();) {
      std::size_t end = synopsis.find('\n', at);
      if (end == std::string::npos) end = synopsis.size();
      text += "       Tamric_Axiscope " + synopsis.substr(at, end - at) + "\n";
      at = end + 1;
    }
  }
  text +=
      "       Tamric_Axiscope [--demo] --replay FILE [--loop] [--speed F] [--uinput] "
      "[--any-device]\n"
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
      "  --list      print the controller list as the window shows it, and exit\n";
  // A modifier may belong to several commands; the set of addresses prints its help once, below
  // the first command that lists it.
  std::set<const TModifier*> said;
  for (const TCommand* c : Commands()) {
    text += c->Help;
    for (const TModifier* m : c->Modifiers)
      if (said.insert(m).second) text += m->Help;
  }
  text +=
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
  return text;
}

bool ParseCommandLine(int argc, char** argv, TCommandLine& out, std::string& error) {
  TArgs args{argc, argv, 0, {}};
  std::string unknown, twice;
  std::vector<std::pair<const TModifier*, std::string>> modifiers;
  // Speed starts at 1, so its value cannot tell "--speed 1" from no --speed at all; this flag can,
  // for the --replay check at the end.
  bool speed = false;
  // For the paths where a helper has refused its input and the message waits in args.Error. They
  // leave at once, so a missing value is reported even when --help was given, and out keeps what
  // was read so far.
  const auto failed = [&] {
    error = args.Error;
    return false;
  };
  for (args.At = 1; args.At < argc; ++args.At) {
    const std::string arg = argv[args.At];
    bool takesValue = false;
    if (arg == "--help" || arg == "-h") {
      out.Help = true;
    } else if (arg == "--version") {
      out.Version = true;
    } else if (arg == "--demo") {
      out.Demo = true;
    } else if (arg == "--list") {
      out.List = true;
    } else if (arg == "--loop") {
      out.Loop = true;
    } else if (arg == "--uinput") {
      out.Uinput = true;
    } else if (arg == "--any-device") {
      out.AnyDevice = true;
    } else if (arg == "--replay") {
      if (!args.Next()) {
        args.Usage("usage: Tamric_Axiscope --replay FILE\n");
        return failed();
      }
      out.ReplayFile = argv[++args.At];
    } else if (arg == "--speed") {
      std::string value;
      if (!TakeValue(args, kSpeed, value)) return failed();
      out.Speed = std::strtod(value.c_str(), nullptr);
      speed = true;
    } else if (const TCommand* command = CommandNamed(arg)) {
      // A second command, even the same one repeated, is noted but still parsed, so that its
      // arguments are not mistaken for unknown options. Its request is then dropped: out.Command
      // and out.Request stay those of the first.
      if (out.Command && twice.empty()) twice = std::string(out.Command->Option) + " and " + arg;
      console::TRequest request;
      request.Holds = command->Holds;
      if (command->Take ? !command->Take(args, request)
                        : !args.Index(request, console::IndexUsage(command->Option)))
        return failed();
      if (!out.Command) {
        out.Command = command;
        out.Request = std::move(request);
      }
    } else if (const TModifier* modifier = ModifierNamed(arg)) {
      std::string value;
      if (!TakeValue(args, *modifier, value)) return failed();
      modifiers.emplace_back(modifier, value);
    } else if (IsDeveloperSwitch(arg)) {
      // the window's to take (as the first argument only)
    } else if (IsToolkitOption(arg, takesValue)) {
      // Steps over the value, so that "fusion" in "-style fusion" is not taken for an unknown
      // option. When the value is missing, At passes argc and the loop simply ends.
      if (takesValue) ++args.At;
    } else if (unknown.empty()) {
      unknown = arg;
    }
  }
  // Over SSH an unknown option must not start a window that waits for a
  // display: say which, with the usage.
  if (!unknown.empty() && !out.Help && !out.Version) {
    // --help and --version win over an unknown word wherever they stand, which is why this check
    // waits for the end of the loop.
    error = "Tamric axiscope: unknown option " + unknown + "\n" + Usage();
    return false;
  }
  // One command runs: of two, which one was meant is the user's to say.
  if (!twice.empty()) {
    error = "Tamric axiscope: " + twice + " are two commands: give one\n";
    return false;
  }
  // The command is known now. A modifier it lists goes into its request, a repeated one with its
  // last value. One it does not list, or one given without a command, fails with its Alone text;
  // where Alone is null it is ignored.
  for (const auto& [modifier, value] : modifiers) {
    bool taken = false;
    if (out.Command)
      for (const TModifier* m : out.Command->Modifiers) taken = taken || m == modifier;
    if (taken) {
      out.Request.Modifiers[modifier->Option] = value;
    } else if (modifier->Alone) {
      error = modifier->Alone;
      return false;
    }
  }
  if ((out.Loop || speed || out.Uinput || out.AnyDevice) && out.ReplayFile.empty()) {
    error = kReplayUsage;
    return false;
  }
  return true;
}
