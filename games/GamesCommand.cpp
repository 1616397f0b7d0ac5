/*
 * Carries out --games from its arguments to the printed table. The command's parser leaves the
 * process number in the request, RunGames matches virtual pads by echo if asked to, and
 * GatherDoors collects the controllers and two sets of SDL variables, asking SDL once with each.
 * BuildDoors and DoorsText then turn that into text. Echo matching has to come before gathering,
 * because the variables worked out for Steam can depend on its matches.
 */
#include "games/GamesCommand.h"

#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "games/Echo.h"
#include "platform/signals.h"
#include "platform/text.h"

namespace games {
namespace {

std::string VariablesText(const TEnvironment& variables) {
  if (variables.empty()) return "no SDL variables";
  std::string out;
  for (const auto& [name, value] : variables) {
    // A mapping list is long; its size says enough.
    const std::string shown =
        value.size() > 60 ? "(" + std::to_string(value.size()) + " characters)" : value;
    out += (out.empty() ? "" : " ") + name + "=" + Printable(shown);
  }
  return out;
}

}  // namespace

// With `pid` 0 a running Steam game is searched for; with a number, that process must be readable.
// That is the one case that returns false, and `out` is then only partly filled.
bool GatherDoors(int pid, const std::map<std::string, std::string>& mirrors, TDoorsInput& out,
                 std::string& error) {
  out = {};
  out.Controllers = FindGameControllers();
  out.Nodeless = diagnose::FindNodelessPads();
  out.Mirrors = mirrors;
  TEnvironment own;
  // Splits as ParseEnvironment does: at the first "=", nameless entries skipped, the first of a
  // repeated name kept.
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const std::size_t eq = entry.find('=');
    if (eq != std::string::npos && eq > 0) own.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  out.PlainVariables = sdl::SdlVariablesOf(own);
  out.PlainFrom = "this program's environment: " + VariablesText(out.PlainVariables);
  bool steamFound = false;
  if (pid > 0) {
    TEnvironment env;
    if (!ReadProcessEnvironment(pid, env, error)) return false;
    const std::string command = ProcessCommand(pid);
    const std::string who =
        "process " + std::to_string(pid) + (command.empty() ? "" : " (" + command + ")");
    // SteamGameId decides which side the named process stands for. With it, the Steam side is read
    // from the process and the plain side stays this program's own; without it, the plain side is
    // replaced and the Steam side is worked out further down from those plain variables.
    if (env.count("SteamGameId")) {
      out.SteamVariables = sdl::SdlVariablesOf(env);
      out.SteamFrom = "the environment Steam gave " + who + ", SteamGameId " +
                      Printable(env["SteamGameId"]) + ": " + VariablesText(out.SteamVariables);
      steamFound = true;
    } else {
      out.PlainVariables = sdl::SdlVariablesOf(env);
      out.PlainFrom = "the environment of " + who + ": " + VariablesText(out.PlainVariables);
    }
  } else {
    // The list is in process-number order, so the lowest-numbered Steam game is used: of 812 with
    // only SDL variables, 900 and 950 with SteamGameId, 900 is taken. Its environment is read
    // again because the list doesn't carry it; a process that ended in between is passed over for
    // the next.
    for (const TGameProcess& p : FindGameProcesses()) {
      if (p.SteamGame.empty()) continue;
      TEnvironment env;
      std::string ignored;
      if (!ReadProcessEnvironment(p.Pid, env, ignored)) continue;
      out.SteamVariables = sdl::SdlVariablesOf(env);
      out.SteamFrom = "the environment Steam gave the running process " + std::to_string(p.Pid) +
                      " (" + p.Command + "), SteamGameId " + p.SteamGame + ": " +
                      VariablesText(out.SteamVariables);
      steamFound = true;
      break;
    }
  }
  // Asked only once the plain variables are final, and before the Steam ones are worked out, since
  // SteamVariablesFor takes this answer as input.
  out.Plain = sdl::AskSdlAsGame(out.PlainVariables);
  if (!steamFound) {
    out.SteamVariables = SteamVariablesFor(out.Controllers, mirrors, out.PlainVariables, out.Plain);
    out.SteamFrom =
        "no game Steam started is running: the variables Steam sets with Steam Input on, " +
        VariablesText(out.SteamVariables);
  }
  out.Steam = sdl::AskSdlAsGame(out.SteamVariables);
  return true;
}

int RunGames(int pid, double echoSeconds) {
  std::map<std::string, std::string> mirrors;
  if (echoSeconds > 0) {
    const std::vector<TGameController> controllers = FindGameControllers();
    mirrors = MatchByEcho(
        controllers, echoSeconds, [] { return StopRequested(); },
        [echoSeconds] {
          std::printf(
              "Press a button on each pad, a few times, within %g s: a virtual pad that "
              "repeats a press is matched to the pad pressed.\n",
              echoSeconds);
          // Without the flush the prompt could sit in the buffer while the seconds for pressing
          // run out, for instance when stdout is a pipe.
          std::fflush(stdout);
        });
    // A stop during the echo ends the run with success and no table, dropping the matches found so
    // far.
    if (StopRequested()) return 0;
    if (mirrors.empty()) std::printf("echo: no virtual pad repeated a press\n");
    for (const auto& [virtualNode, physical] : mirrors)
      std::printf("echo: %s repeats %s\n", virtualNode.c_str(), physical.c_str());
  }
  TDoorsInput in;
  std::string error;
  if (!GatherDoors(pid, mirrors, in, error)) {
    std::fprintf(stderr, "Tamric axiscope: %s\n", error.c_str());
    return 1;
  }
  const std::string text = DoorsText(BuildDoors(in));
  std::fputs(text.c_str(), stdout);
  // Output is buffered, so a failed write, such as to a full disk, may show only here; it becomes
  // exit status 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

namespace {

// The command below keeps a pointer to this, so it has to live as long as the program does.
const console::TModifier kEcho{"--echo",
                               console::TModifier::EValue::Number,
                               0,
                               600,
                               "of seconds above 0, at most 600",
                               "usage: Tamric_Axiscope --echo <number>\n",
                               "usage: Tamric_Axiscope --games [PID] [--echo S]\n",
                               "  --echo S    with --games: press buttons for S seconds first, so "
                               "a virtual\n"
                               "              pad that repeats a physical one is matched to it\n"};

}  // namespace

const console::TCommand& GamesCommand() {
  static const console::TCommand command{
      "--games",
      "--games [PID] [--echo S]",
      "  --games [PID]  which door shows each controller to games: SDL as a plain\n"
      "              game and as Steam starts one (libSDL2 asked in a child), evdev,\n"
      "              joydev, Wine and Proton; seen, not seen or seen twice, with the\n"
      "              reason and what to change; with PID, as that running game of\n"
      "              this user sees them (its environment read from /proc)\n",
      console::EHolds::NoList,
      [](console::TArgs& args, console::TRequest& out) {
        // Only a next argument starting with a digit is taken as the process number; in "--games
        // --echo 5" nothing is consumed here and "--echo" is left to be parsed as usual.
        if (!args.Next() || !std::isdigit(static_cast<unsigned char>(args.Next()[0]))) return true;
        const std::string value = args.argv[++args.At];
        char* end = nullptr;
        const long pid = std::strtol(value.c_str(), &end, 10);
        // The whole argument must be a number: "12a" stops at the "a" and is refused, as are 0 and
        // 4194305. A number too large for a long comes back as its maximum and fails the same
        // bound, so the cast to int below loses nothing.
        if (*end != '\0' || pid <= 0 || pid > 4194304)
          return args.Usage("Tamric axiscope: --games " + value + " is no process number\n");
        out.Device = static_cast<int>(pid);
        return true;
      },
      {&kEcho},
      false,
      [](TdxInputManager*, int, const console::TRequest& request) {
        // A request without a process number becomes 0, which makes GatherDoors search; a missing
        // --echo becomes 0 seconds, which skips the matching.
        return RunGames(request.Device > 0 ? request.Device : 0, request.Number("--echo", 0));
      }};
  return command;
}

}  // namespace games
