/*
 * Carries out three console commands: one tells which mapping a controller gets and from where,
 * one makes a mapping by asking for each control in turn, one checks a line given as an argument.
 * The functions at the end describe the commands to the console, each with a lambda that calls its
 * Run function. RunMapping and RunMap both start from the device's native info and the GUID;
 * RunMapping then compares the sources, while RunMap loops over a TCapture, turns the result into
 * a line and can hand it to AddToDatabase. The Run functions return the exit code. Names and lines
 * from outside go through Printable before they reach the terminal.
 */
#include "sdl/MappingCommand.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>

#include "console/Console.h"
#include "measure/Format.h"
#include "platform/dinput/code_names.h"
#include "platform/dinput/native.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "sdl/Capture.h"
#include "sdl/MappingSources.h"
#include "sdl/PadState.h"
#include "sdl/SdlGuid.h"
#include "sdl/SdlLayout.h"

namespace sdl {

// The type is matched by its start, so the Sony names go to every type beginning with "PS". The
// two PS5 cases come before the table, which would call back Share: back is "back (Share)" for a
// PS4 and "back (Create)" for a PS5. A target with a half, such as +leftx, is not in the table and
// comes back as it is.
std::string GameName(const std::string& target, const std::string& type) {
  // SDL names a Sony pad's face and middle buttons as Sony prints them.
  static const std::map<std::string, const char*> sony = {
      {"a", "Cross"},    {"b", "Circle"},      {"x", "Square"}, {"y", "Triangle"},
      {"back", "Share"}, {"start", "Options"}, {"guide", "PS"}, {"touchpad", "Touchpad"}};
  if (type.rfind("PS", 0) == 0) {
    if (target == "misc1" && type == "PS5") return "misc1 (Mute)";
    if (target == "back" && type == "PS5") return "back (Create)";
    if (const auto it = sony.find(target); it != sony.end())
      return target + " (" + it->second + ")";
  }
  return target;
}

// Finds the source by what it binds, not by its text, as SameBindings ignores name, crc and order.
// A source belongs to a variable when its name is the variable's or goes on with a space after it;
// this keeps SDL_GAMECONTROLLERCONFIG from matching the longer SDL_GAMECONTROLLERCONFIG_FILE,
// where '_' follows. Sources with other names are passed over, and "" means that none of those
// tried binds alike.
std::string AppliedFrom(const TSdlJoystick& pad, const std::vector<TMappingSource>& sources) {
  TMapping applied;
  if (pad.Applies.empty() || !ParseMapping(pad.Applies, applied).empty()) return "";
  // SDL takes the variable over the file, and both over its own.
  for (const char* variable : {"SDL_GAMECONTROLLERCONFIG", "SDL_GAMECONTROLLERCONFIG_FILE"})
    for (const TMappingSource& s : sources)
      if (s.Name.rfind(variable, 0) == 0 &&
          (s.Name.size() == std::strlen(variable) || s.Name[std::strlen(variable)] == ' '))
        for (const TFoundMapping& f : MappingsFor(pad.Guid, {s}))
          if (SameBindings(f.Mapping, applied)) return s.Name;
  // Used for both of libSDL2's own lines; ParseMapping empties it first, so nothing of the
  // database line is left when the guess is read. The database is tried first, so where both bind
  // alike it is the one named.
  TMapping own;
  if (!pad.OwnDatabase.empty() && ParseMapping(pad.OwnDatabase, own).empty() &&
      SameBindings(own, applied))
    return "libSDL2's own database";
  if (!pad.OwnGuess.empty() && ParseMapping(pad.OwnGuess, own).empty() &&
      SameBindings(own, applied))
    return "libSDL2's own guess from the kernel's gamepad layout (no database has this pad)";
  return "";
}

namespace {

std::string KernelName(const TSdlLayout& layout, const TBinding& b) {
  return KernelNameOf(layout, b.Kind, b.Index);
}

// Where the mapping puts a button the kernel's gamepad layout names by its
// place (Documentation/input/gamepad.rst: BTN_SOUTH is the lower face
// button, a to SDL, whatever its print), and the device has that code. Not
// x and y: BTN_X is the same code as BTN_NORTH, and drivers that send BTN_X
// for the left button (xpad) are as common as those that follow the places.
std::vector<std::string> LayoutDisagreements(const TMapping& m, const TSdlLayout& layout,
                                             const std::string& type) {
  static const std::pair<const char*, unsigned> places[] = {
      {"a", BTN_SOUTH},          {"b", BTN_EAST},           {"back", BTN_SELECT},
      {"start", BTN_START},      {"guide", BTN_MODE},       {"leftshoulder", BTN_TL},
      {"rightshoulder", BTN_TR}, {"leftstick", BTN_THUMBL}, {"rightstick", BTN_THUMBR}};
  std::vector<std::string> out;
  for (const auto& [target, code] : places) {
    // The layout's Buttons lead from a kernel code to SDL's button number. A code the device does
    // not have says nothing about the mapping, so it is skipped.
    const auto it = layout.Buttons.find(code);
    if (it == layout.Buttons.end()) continue;
    // With BTN_SOUTH at b0, a:b1 is reported and so is a:a2, as any source but that button
    // disagrees. A control the mapping leaves unbound is not reported.
    for (const TBinding& b : m.Bindings)
      if (b.Target == target && !(b.Kind == 'b' && b.Index == it->second)) {
        const std::string now = KernelName(layout, b);
        out.push_back(GameName(target, type) + " is " + SourceText(b) +
                      (now.empty() ? "" : " (" + now + ")") +
                      ", but the kernel's gamepad layout puts " + target + " at " +
                      dinput::CodeName(EV_KEY, code) + " (b" + std::to_string(it->second) + ")");
      }
  }
  return out;
}

// The outer loop runs over the names, so the list comes out in the same order whatever the order
// of the line, and the two halves of an axis stand together. Without a layout the column of kernel
// codes is left out.
void PrintControls(const TMapping& m, const std::string& type, const TSdlLayout* layout) {
  std::vector<std::string> targets = MappingButtons();
  targets.insert(targets.end(), MappingAxes().begin(), MappingAxes().end());
  for (const std::string& target : targets)
    for (const TBinding& b : m.Bindings) {
      if (b.Target != target) continue;
      const std::string kernel = layout ? KernelName(*layout, b) : "";
      if (kernel.empty())
        std::printf("  %-22s <- %s\n", GameName(TargetText(b), type).c_str(),
                    SourceText(b).c_str());
      else
        std::printf("  %-22s <- %-7s %s\n", GameName(TargetText(b), type).c_str(),
                    SourceText(b).c_str(), kernel.c_str());
    }
}

}  // namespace

int RunMapping(TdxInputManager& manager, int index, const std::string& database) {
  dinput::IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  if (!source) return console::NoController(index);
  const dinput::TNativeInfo info = source->NativeInfo();
  std::printf("controller %d: %s", index, Printable(info.Name).c_str());
  std::fputs(NodeSuffix(info.Node).c_str(), stdout);
  std::printf("\n");
  const char* home = std::getenv("HOME");
  const std::vector<TMappingSource> sources = GatherSources(database, home ? home : "");
  // A file the user named must be readable, so this ends the command, while any other unreadable
  // source is merely noted in the list below. The test looks for the file at the end of the list
  // and checks its name to be sure it is that one.
  if (!database.empty() && !sources.empty() && !sources.back().Unreadable.empty() &&
      sources.back().Name == database) {
    std::fprintf(stderr, "Tamric axiscope: cannot read %s: %s.\n", Printable(database).c_str(),
                 sources.back().Unreadable.c_str());
    return 1;
  }
  // Without a kernel node no game sees the controller, so libSDL2 is not asked and `sdl` stays
  // empty; the GUID is then worked out by rule further down.
  const bool kernel = dinput::KernelNodeOf(device) != nullptr;
  const TSdlView sdl = kernel ? AskSdl() : TSdlView{};
  const TSdlJoystick* found = sdl.Find(info.Node);
  // Stays at its defaults when libSDL2 does not list the node, apart from the GUID set below.
  // Applies and OwnDatabase are then empty, and the parts that depend on them are passed over.
  TSdlJoystick pad;
  if (found) {
    pad = *found;
    std::printf("SDL's GUID: %s (libSDL2 %s)\n", pad.Guid.c_str(), sdl.Version.c_str());
    std::printf("a gamepad to SDL: %s%s\n", pad.Gamepad ? "yes" : "no, only a joystick",
                pad.Type.empty() ? "" : (" (" + pad.Type + ")").c_str());
  } else {
    pad.Guid = sdl.GuidOf(info);
    std::printf("SDL's GUID: %s (by SDL's rules: %s)\n", pad.Guid.c_str(),
                !kernel               ? "no kernel device, so no game sees it"
                : sdl.Version.empty() ? "libSDL2 could not be asked, it is not installed or too old"
                                      : "libSDL2 does not list this node");
  }
  TMapping applied;
  // `applied` may be used only where this is true: after a failed parse it can hold part of a
  // mapping.
  const bool applies = !pad.Applies.empty() && ParseMapping(pad.Applies, applied).empty();
  if (applies) {
    const std::string from = AppliedFrom(pad, sources);
    std::printf(
        "what games started from here get:\n  %s\n  from %s\n", Printable(pad.Applies).c_str(),
        from.empty() ? "a source SDL has that this tool does not see" : Printable(from).c_str());
    const TSdlLayout layout = SdlLayoutOf(info);
    std::printf("controls (as a game names them <- SDL's raw control, the kernel's code):\n");
    PrintControls(applied, pad.Type, kernel ? &layout : nullptr);
    std::string other;
    if (const std::string there = OtherConnectionLine(applied, other); !there.empty())
      std::printf(
          "over %s SDL gives the pad another GUID (the connection is part of it): this "
          "mapping misses it there; the line for %s:\n  %s\n",
          other.c_str(), other.c_str(), Printable(there).c_str());
  } else if (found) {
    std::printf("what games get: no mapping: SDL gives it to games as a joystick only\n");
  }
  std::printf("sources:\n");
  std::printf("  libSDL2's own database: %s\n", !found                    ? "not asked"
                                                : pad.OwnDatabase.empty() ? "none for this GUID"
                                                                          : "a line for this GUID");
  // Matched once for all the sources; the loop then picks out each source's own by name.
  const std::vector<TFoundMapping> all = MappingsFor(pad.Guid, sources);
  for (const TMappingSource& s : sources) {
    std::printf("  %s: ", Printable(s.Name).c_str());
    if (!s.Unreadable.empty()) {
      std::printf("unreadable: %s\n", s.Unreadable.c_str());
      continue;
    }
    // `how` ends up as the last match's, so with several lines from one source it describes that
    // one.
    int lines = 0;
    std::string how;
    for (const TFoundMapping& f : all)
      if (f.Source == s.Name) {
        ++lines;
        how = f.How;
      }
    if (lines == 0)
      std::printf("none for this GUID (%zu mappings read)", s.Mappings.size());
    else
      std::printf("%d for this GUID (%s)", lines, how.c_str());
    if (!s.SetAside.empty())
      std::printf("; %zu lines set aside, the first: %s", s.SetAside.size(),
                  Printable(s.SetAside[0]).c_str());
    std::printf("\n");
  }
  if (sources.empty())
    std::printf("  no SDL_GAMECONTROLLERCONFIG, no SDL_GAMECONTROLLERCONFIG_FILE, no Steam\n");
  // libSDL2's own line joins a copy of the list, so it is weighed against the others for
  // conflicts. Its guess from the kernel layout is not added.
  std::vector<TFoundMapping> withOwn = all;
  TMapping own;
  if (!pad.OwnDatabase.empty() && ParseMapping(pad.OwnDatabase, own).empty())
    withOwn.push_back({"libSDL2's own database", own, "the same GUID"});
  std::vector<std::string> conflicts = MappingConflicts(pad.Guid, withOwn, sources);
  // Needs both a mapping in force and real kernel codes to compare it with.
  if (applies && kernel)
    for (std::string& d : LayoutDisagreements(applied, SdlLayoutOf(info), pad.Type))
      conflicts.push_back(std::move(d));
  if (!conflicts.empty()) {
    std::printf("conflicts:\n");
    for (const std::string& c : conflicts) std::printf("  %s\n", Printable(c).c_str());
  }
  std::printf(
      "SDL reads the variables once, when a game starts it: a mapping added later reaches the next "
      "start. "
      "Steam passes its own mappings to the games it starts.\n");
  return 0;
}

// Returns 2 for a line that does not parse, which is then never given to libSDL2; otherwise the
// result of the check there.
int RunCheckMapping(const std::string& line, double seconds) {
  TMapping m;
  if (const std::string why = ParseMapping(line, m); !why.empty()) {
    std::fprintf(stderr, "Tamric axiscope: not a mapping: %s.\n", Printable(why).c_str());
    return 2;
  }
  std::printf("%s for GUID %s", Printable(m.Name).c_str(), m.Guid.c_str());
  std::uint16_t vendor = 0, product = 0;
  if (GuidVendorProduct(m.Guid, vendor, product)) std::printf(" (%04x:%04x)", vendor, product);
  std::printf(", %zu controls bound:\n", m.Bindings.size());
  // There is only a line here and no pad, so the controls have SDL's plain names and no kernel
  // codes.
  PrintControls(m, "", nullptr);
  for (const std::string& warning : MappingWarnings(m))
    std::printf("warning: %s\n", Printable(warning).c_str());
  const TMapping database = DatabaseForm(m);
  // Compared as text, so a GUID with a CRC in it, a missing platform or bindings in another order
  // are each enough to have the database form printed.
  if (MappingLine(database) != MappingLine(m))
    std::printf("as the community database wants it:\n  %s\n",
                Printable(MappingLine(database)).c_str());
  // Piped output is held in a buffer; flushing puts this report ahead of whatever the check
  // prints.
  std::fflush(stdout);
  // The line goes to libSDL2 as it was typed, not in its database form. The seconds are rounded to
  // whole ones: 2.5 becomes 3 and 0.4 becomes 0.
  return CheckMappingInSdl(line, static_cast<int>(std::lround(seconds)));
}

namespace {

// A line typed on standard input, without waiting; false when none came.
bool TypedLine(std::string& line, bool& open) {
  if (!open) return false;
  // Outlives the call, so that half a line waits here until its newline arrives.
  static std::string pending;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  // A timeout of 0 makes poll return at once, and read is called only when there is something to
  // take, so the capture loop is not held up by the keyboard.
  while (poll(&p, 1, 0) > 0) {
    char buf[256];
    const ssize_t got = read(STDIN_FILENO, buf, sizeof(buf));
    if (got <= 0) {
      open = false;  // the end of the input: the pad alone answers from here
      break;
    }
    pending.append(buf, static_cast<std::size_t>(got));
    // Input without a newline cannot grow without end: beyond 4096 bytes the oldest are dropped.
    if (pending.size() > 4096) pending.erase(0, pending.size() - 4096);
  }
  const std::size_t end = pending.find('\n');
  if (end == std::string::npos) return false;
  line = pending.substr(0, end);
  // The newline goes as well, or the next call would find an empty line and RunMap would take it
  // as a skip.
  pending.erase(0, end + 1);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  return true;
}

}  // namespace

// Returns "" or why the line was not added. The order protects the file: it is read, its copy is
// written and synced, and only then is it opened for writing, so a copy that fails leaves the file
// untouched.
std::string AddToDatabase(const std::string& path, const std::string& line) {
  // The file as it was, kept beside it; a symbolic link in its place is
  // refused rather than followed.
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  std::string before;
  if (in >= 0) {
    // Asked of the open descriptor, so the answer is about the very file that is read. The
    // O_NONBLOCK above keeps the open from hanging on a named pipe before this can refuse it.
    struct stat st {};
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
      close(in);
      return path + " is not a regular file";
    }
    char buf[65536];
    for (ssize_t got; (got = read(in, buf, sizeof(buf))) > 0;)
      before.append(buf, static_cast<std::size_t>(got));
    close(in);
    // Each addition overwrites the copy of the one before, so it holds the file as it was before
    // the latest line.
    const std::string copy = path + "~";
    const int out = open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out < 0 ||
        write(out, before.data(), before.size()) != static_cast<ssize_t>(before.size()) ||
        fsync(out) != 0) {
      if (out >= 0) close(out);
      return "the copy " + copy + " could not be written: nothing added";
    }
    close(out);
  } else if (errno != ENOENT) {
    // Only a file that does not exist yet may go on, to be created below. Any other failure stops
    // here, a symbolic link among them, which O_NOFOLLOW turns into an error.
    return path + ": " + std::strerror(errno);
  }
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return path + ": " + std::strerror(errno);
  // A file whose last line has no newline gets one first, or the new GUID would run on from that
  // line and spoil both.
  const std::string text = (before.empty() || before.back() == '\n' ? "" : "\n") + line + "\n";
  // A write cut short counts as a failure, as does a sync that does not reach the disk.
  const bool ok =
      write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(fd) == 0;
  close(fd);
  return ok ? "" : path + ": the line could not be written";
}

// Each turn of the loop looks at the pad, then at the keyboard, asks for the step if it has
// changed, and waits. What was captured becomes a line that is checked, added to the file if one
// is given, and printed for use. Returns 0 when the check passed, 1 when nothing was captured, the
// file could not be written or the check failed.
int RunMap(TdxInputManager& manager, int index, const std::string& database) {
  dinput::IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  if (!source) return console::NoController(index);
  const dinput::TNativeInfo info = source->NativeInfo();
  const TSdlLayout layout = SdlLayoutOf(info);
  const std::string known = KnownPadName(info.Vendor, info.Product);
  const std::string guid = AskSdl().GuidOf(info);
  // A known name for the vendor and product is preferred to the device's own. Either is made fit,
  // as a comma in it would shift the fields of the line.
  const std::string name = SafeMappingName(known.empty() ? info.Name : known);
  std::printf("mapping controller %d: %s (SDL's GUID %s)\n", index, Printable(info.Name).c_str(),
              guid.c_str());
  std::printf("answer each step on the pad; Enter skips it, u undoes, r redoes, q ends\n");
  std::fflush(stdout);
  TCapture capture;
  dinput::DIJOYSTATE2 state{};
  TCaptureFeed feed;
  bool input = true;
  // No step has this number, so the first turn prints its prompt; setting it again has the prompt
  // repeated.
  std::size_t shown = ~std::size_t{0};
  while (!StopRequested() && !capture.Done()) {
    // Taken before the pad is read and handed to WaitForTurn at the end, so input that comes in
    // during the turn falls after the mark.
    const std::uint64_t mark = dinput::InputMark();
    manager.AddArrivedControllers(index);
    // A failed read feeds nothing and the step keeps waiting. The capture works on the source's
    // frames; `state` is only there for the call to fill.
    if (dinput::SUCCEEDED(manager.GetJoyState(index, state)))
      feed.Feed(capture, source->Frames(), info, layout, [&](const TBinding& b) {
        const std::string kernel = KernelName(layout, b);
        std::printf("  %s <- %s%s\n", TargetText(b).c_str(), SourceText(b).c_str(),
                    kernel.empty() ? "" : (" (" + kernel + ")").c_str());
      });
    std::string typed;
    if (TypedLine(typed, input)) {
      shown = ~std::size_t{0};  // the step asked again, whatever it is now
      if (typed.empty()) {
        capture.Skip();
        std::printf("  skipped\n");
      } else if (typed == "u") {
        std::printf(capture.Undo() ? "  undone\n" : "  nothing to undo\n");
      } else if (typed == "r") {
        std::printf(capture.Redo() ? "  redone\n" : "  nothing to redo\n");
      } else if (typed == "q") {
        // Leaves the loop, not the command: what was answered so far still becomes a line below,
        // as it does when a stop is requested.
        break;
      } else {
        std::printf("  Enter skips, u undoes, r redoes, q ends\n");
      }
    }
    // Done is tested first because there is no current step to take a prompt from after the last
    // one. The number shown counts from 1: step 0 of 20 is [1/20].
    if (!capture.Done() && capture.At() != shown) {
      shown = capture.At();
      std::printf("[%zu/%zu] %s\n", capture.At() + 1, capture.Count(),
                  capture.Current()->Prompt.c_str());
    }
    std::fflush(stdout);
    console::WaitForTurn(mark, console::kLookMs);
  }
  const TMapping m = DatabaseForm(capture.Result(guid, name));
  // Ends before the check and the database, so an empty mapping is never added to a file.
  if (m.Bindings.empty()) {
    std::printf("nothing was captured\n");
    return 1;
  }
  const std::string line = MappingLine(m);
  std::printf("the mapping%s:\n%s\n", capture.Done() ? "" : " (ended before the last step)",
              line.c_str());
  std::string other;
  if (const std::string there = OtherConnectionLine(m, other); !there.empty())
    std::printf(
        "over %s SDL gives the pad another GUID (the connection is part of it): the line "
        "for %s:\n%s\n",
        other.c_str(), other.c_str(), there.c_str());
  std::fflush(stdout);
  // Kept for the exit code: the file and the launch option below are handled whatever it says.
  const int checked = CheckMappingInSdl(line, 0);
  if (!database.empty()) {
    if (const std::string why = AddToDatabase(database, line); !why.empty()) {
      std::fprintf(stderr, "Tamric axiscope: %s.\n", Printable(why).c_str());
      return 1;
    }
    std::printf("added to %s (as it was: %s~)\n", Printable(database).c_str(),
                Printable(database).c_str());
  }
  // The doubled signs print as %command%, which Steam replaces with the game. The single quotes
  // hold because SafeMappingName took quotes out of the name.
  std::printf(
      "for games: SDL_GAMECONTROLLERCONFIG_FILE=<a file with the line>, or in Steam's launch "
      "options:\n"
      "SDL_GAMECONTROLLERCONFIG='%s' %%command%%\n",
      line.c_str());
  return checked == 0 ? 0 : 1;
}

namespace {

// One option for two commands, which both point at it, so its help has to cover both uses: a file
// to look in for --mapping, a file to add to for --map.
const console::TModifier kDatabase{
    "--db",
    console::TModifier::EValue::Text,
    0,
    0,
    "",
    "usage: Tamric_Axiscope --mapping N|--map N --db FILE\n",
    "usage: Tamric_Axiscope --mapping N|--map N --db FILE\n",
    "  --db FILE   with --mapping: also look in this gamecontrollerdb "
    "file; with\n"
    "              --map: add the line to it (a copy kept as FILE~)\n"};

}  // namespace

// The lambda dereferences the manager, so the console has to pass one.
const console::TCommand& MappingCommand() {
  static const console::TCommand command{
      "--mapping",
      "--mapping N [--db FILE]",
      "  --mapping N  the gamepad mapping games get for controller N through SDL,\n"
      "              where it comes from, each control with its raw control, and\n"
      "              the conflicts between the sources\n",
      console::EHolds::None,
      nullptr,
      {&kDatabase},
      false,
      [](TdxInputManager* manager, int index, const console::TRequest& request) {
        return RunMapping(*manager, index, request.Text("--db"));
      }};
  return command;
}

// Needs a manager as well, and unlike --mapping asks for EHolds::One.
const console::TCommand& MapCommand() {
  static const console::TCommand command{
      "--map",
      "--map N [--db FILE]",
      "  --map N     make a mapping for controller N: press each control as asked\n"
      "              (Enter skips, u undoes, r redoes, q ends); the line is checked\n"
      "              in libSDL2\n",
      console::EHolds::One,
      nullptr,
      {&kDatabase},
      false,
      [](TdxInputManager* manager, int index, const console::TRequest& request) {
        return RunMap(*manager, index, request.Text("--db"));
      },
      console::AlwaysOnlyReads};
  return command;
}

// Works on the line alone: its lambda ignores the manager and the index.
const console::TCommand& CheckMappingCommand() {
  static const console::TCommand command{
      "--check-mapping",
      "--check-mapping LINE [--seconds S]",
      "  --check-mapping LINE  read an SDL mapping line, load it into libSDL2 and\n"
      "              name what it binds; with --seconds S, print for S seconds each\n"
      "              control a game sees change\n",
      console::EHolds::NoList,
      [](console::TArgs& args, console::TRequest& out) {
        // Next has to confirm that a word follows before argv is advanced to it. The line stored
        // here is what the lambda below takes with Words.at(0).
        if (!args.Next())
          return args.Usage("usage: Tamric_Axiscope --check-mapping LINE [--seconds S]\n");
        out.Words.push_back(args.argv[++args.At]);
        return true;
      },
      {&console::kSeconds},
      false,
      [](TdxInputManager*, int, const console::TRequest& request) {
        return RunCheckMapping(request.Words.at(0), request.Number("--seconds", 0));
      }};
  return command;
}

}  // namespace sdl
