/*
 * Asks the installed libSDL2 how it sees the joysticks, in a child process that is this same
 * program run again. AskChild starts the child and gathers its standard output; in the child,
 * AnswerSdlChild recognises the arguments, loads the library through TSdlApi and prints lines,
 * which ReadSdlView in the parent turns into a TSdlView. AnswersSdl has to be called first, or
 * AskChild returns empty text. CheckMappingInSdl takes another way: its child writes straight to
 * this program's output. Where SDL lists no such joystick, its GUID is computed by RulesGuid.
 */
#include "sdl/SdlReference.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <type_traits>
#include <vector>

#include "sdl/SdlGuid.h"

namespace sdl {
namespace {

// SDL's joystick GUID and version records, as its ABI passes them.
struct TGuid {
  std::uint8_t Data[16];
};
struct TVersion {
  std::uint8_t Major, Minor, Patch;
};

constexpr std::uint32_t kInitJoystick = 0x00000200;
// While this is false AskChild starts nothing and SdlCheckCommand gives no program: a program that
// does not pass its arguments to AnswerSdlChild would just run as itself a second time.
bool gAnswers = false;
// A child that answers ends within a second; one that hangs (a stuck
// device, a library that waits) is killed after this, which leaves room for
// a slow machine under a sanitizer.
constexpr int kAnswerMs = 15000;

}  // namespace

std::string KnownPadName(std::uint16_t vendor, std::uint16_t product) {
  // The pads SDL names itself among those the kernel's own drivers take
  // (src/joystick/controller_list.h): Microsoft's Xbox 360 pads and its
  // Xbox One and Series pads, on xpad over USB and on hid-microsoft over
  // Bluetooth (where the pad calls itself "Xbox Wireless Controller").
  struct TPad {
    std::uint16_t Vendor, Product;
    const char* Name;
  };
  static const TPad kPads[] = {
      {0x045e, 0x028e, "Xbox 360 Controller"},
      {0x045e, 0x028f, "Xbox 360 Controller"},
      {0x045e, 0x0291, "Xbox 360 Wireless Controller"},
      {0x045e, 0x02a1, "Xbox 360 Wireless Controller"},
      {0x045e, 0x02a9, "Xbox 360 Wireless Controller"},
      {0x045e, 0x0719, "Xbox 360 Wireless Controller"},
      {0x045e, 0x02d1, "Xbox One Controller"},
      {0x045e, 0x02dd, "Xbox One Controller"},
      {0x045e, 0x02e0, "Xbox One S Controller"},
      {0x045e, 0x02e3, "Xbox One Elite Controller"},
      {0x045e, 0x02ea, "Xbox One S Controller"},
      {0x045e, 0x02fd, "Xbox One S Controller"},
      {0x045e, 0x0b00, "Xbox One Elite 2 Controller"},
      {0x045e, 0x0b05, "Xbox One Elite 2 Controller"},
      {0x045e, 0x0b0a, "Xbox Adaptive Controller"},
      {0x045e, 0x0b0c, "Xbox Adaptive Controller"},
      {0x045e, 0x0b12, "Xbox Series X Controller"},
      {0x045e, 0x0b13, "Xbox Series X Controller"},
      {0x045e, 0x0b20, "Xbox One S Controller"},
      {0x045e, 0x0b21, "Xbox Adaptive Controller"},
      {0x045e, 0x0b22, "Xbox One Elite 2 Controller"},
  };
  // An empty result means the table has no name for the pad, and RulesGuid then uses the device's
  // own.
  for (const TPad& p : kPads)
    if (p.Vendor == vendor && p.Product == product) return p.Name;
  return {};
}

std::string RulesGuid(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product,
                      std::uint16_t version, const std::string& name) {
  // The name goes into the GUID's checksum, so another name gives another GUID: 045e:0b13 is
  // hashed as "Xbox Series X Controller" whatever the device calls itself.
  const std::string known = KnownPadName(vendor, product);
  return SdlGuidText(SdlGuid(bus, vendor, product, version, known.empty() ? name : known));
}

void AnswersSdl() { gAnswers = true; }

namespace {

// This program's own file, to run it again as a child; "" when unknown.
std::string SelfPath() {
  char self[4096];
  // readlink adds no terminating zero, so the string is built from the length it returns; 0 or -1
  // gives the empty path that callers test for.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  return n > 0 ? std::string(self, static_cast<std::size_t>(n)) : std::string();
}

// Runs this program as a child with `args`, its output read for a few
// seconds at most; "" when it cannot. `environment`, where given, is the
// child's whole environment.
std::string AskChild(const std::vector<std::string>& args,
                     const std::vector<std::string>* environment = nullptr) {
  if (!gAnswers) return "";
  std::string self = SelfPath();
  if (self.empty()) return "";
  int pipeFds[2];
  // Close-on-exec keeps both pipe ends out of the program the child becomes. The copy that dup2
  // puts on standard output does not carry the flag, so it survives exec.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return "";
  // The pointer arrays are filled before fork, so the child allocates nothing between fork and
  // exec; another thread could have held the allocator's lock at the fork. They point into self,
  // args and environment, which must stay unchanged until then.
  std::vector<char*> argv{self.data()};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  if (environment) {
    for (const std::string& e : *environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
  }
  const pid_t child = fork();
  if (child < 0) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    return "";
  }
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, STDERR_FILENO);
    if (environment)
      execve(self.c_str(), argv.data(), envp.data());
    else
      execv(self.c_str(), argv.data());
    // Reached when exec failed. _exit leaves out the exit handlers and the output buffers copied
    // from the parent, which exit would run and flush a second time.
    _exit(127);
  }
  // The parent must drop its own write end, or read would not report the end of the output once
  // the child is gone, and the loop would run to its time limit.
  close(pipeFds[1]);
  std::string text;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The time left is worked out anew for each poll, so the limit covers the whole answer and not
    // each piece: after 4000 ms, poll waits at most 11000.
    const long waited =
        (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
    if (waited >= kAnswerMs) break;
    pollfd p{pipeFds[0], POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kAnswerMs - waited)) <= 0) break;
    char buf[4096];
    const ssize_t got = read(pipeFds[0], buf, sizeof(buf));
    if (got <= 0) break;
    text.append(buf, static_cast<std::size_t>(got));
    if (text.size() > (1u << 20)) break;  // no joystick list is that long
  }
  close(pipeFds[0]);
  kill(child, SIGKILL);  // done, or too slow to wait for
  int status = 0;
  // Reaps the child so that it does not stay a zombie. A wait broken off by a signal is taken up
  // again, and the SIGKILL above keeps it short.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // What was read before a timeout or an error is returned as well, so the text may be part of an
  // answer.
  return text;
}

}  // namespace

namespace {

// The gamepad part of libSDL2's ABI, looked up by name.
struct TBind {
  int Type;  // 0 none, 1 button, 2 axis, 3 hat
  // SDL returns a union here: a button or an axis fills the first int, a hat its number and then
  // the direction's bit. The record comes back by value, so its size and order must match SDL's.
  int Value, HatMask;
};
struct TSdlApi {
  void* Library = nullptr;
  int (*Init)(std::uint32_t) = nullptr;
  void (*Quit)() = nullptr;
  int (*Count)() = nullptr;
  TGuid (*GuidOf)(int) = nullptr;
  void (*GuidText)(TGuid, char*, int) = nullptr;
  TGuid (*GuidFromText)(const char*) = nullptr;
  const char* (*PathOf)(int) = nullptr;
  void (*Version)(TVersion*) = nullptr;
  int (*IsGamepad)(int) = nullptr;
  char* (*MappingForIndex)(int) = nullptr;
  char* (*MappingForGuid)(TGuid) = nullptr;
  int (*TypeForIndex)(int) = nullptr;
  int (*AddMapping)(const char*) = nullptr;
  const char* (*Error)() = nullptr;
  void (*Free)(void*) = nullptr;
  void* (*Open)(int) = nullptr;
  void (*Close)(void*) = nullptr;
  TBind (*BindForButton)(void*, int) = nullptr;
  TBind (*BindForAxis)(void*, int) = nullptr;
  std::uint8_t (*Button)(void*, int) = nullptr;
  std::int16_t (*Axis)(void*, int) = nullptr;
  void (*Update)() = nullptr;
  const char* (*ButtonName)(int) = nullptr;
  const char* (*AxisName)(int) = nullptr;
  // Optional: a joystick's kind by index (2.0.6 and newer).
  int (*KindOf)(int) = nullptr;

  // Only SDL's evdev driver, on the nodes themselves: its HIDAPI drivers
  // would send a pad commands (lights, modes). udev is left to the
  // environment where the question is what a game started there sees.
  bool Load(bool udevAsGiven = false) {
    // The last argument, 1, overwrites an inherited value, so these settings hold whatever the
    // environment says. They are made before the library starts, which is when it reads them.
    setenv("SDL_JOYSTICK_HIDAPI", "0", 1);
    if (!udevAsGiven) setenv("SDL_JOYSTICK_DISABLE_UDEV", "1", 1);
    setenv("SDL_NO_SIGNAL_HANDLERS", "1", 1);
    Library = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!Library) return false;
    // The symbol is cast to the type of the member it goes into, so each declared signature has to
    // match SDL's by hand. A name the library lacks leaves a null, which the return below tests
    // for all but KindOf.
    const auto get = [&](auto& f, const char* name) {
      f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(Library, name));
    };
    get(Init, "SDL_Init");
    get(Quit, "SDL_Quit");
    get(Count, "SDL_NumJoysticks");
    get(GuidOf, "SDL_JoystickGetDeviceGUID");
    get(GuidText, "SDL_JoystickGetGUIDString");
    get(GuidFromText, "SDL_JoystickGetGUIDFromString");
    get(PathOf, "SDL_JoystickPathForIndex");
    get(Version, "SDL_GetVersion");
    get(IsGamepad, "SDL_IsGameController");
    get(MappingForIndex, "SDL_GameControllerMappingForDeviceIndex");
    get(MappingForGuid, "SDL_GameControllerMappingForGUID");
    get(TypeForIndex, "SDL_GameControllerTypeForIndex");
    get(AddMapping, "SDL_GameControllerAddMapping");
    get(Error, "SDL_GetError");
    get(Free, "SDL_free");
    get(Open, "SDL_GameControllerOpen");
    get(Close, "SDL_GameControllerClose");
    get(BindForButton, "SDL_GameControllerGetBindForButton");
    get(BindForAxis, "SDL_GameControllerGetBindForAxis");
    get(Button, "SDL_GameControllerGetButton");
    get(Axis, "SDL_GameControllerGetAxis");
    get(Update, "SDL_GameControllerUpdate");
    get(ButtonName, "SDL_GameControllerGetStringForButton");
    get(AxisName, "SDL_GameControllerGetStringForAxis");
    get(KindOf, "SDL_JoystickGetDeviceType");
    // A library too old to say a joystick's node (2.24) or its type is no reference.
    return Init && Quit && Count && GuidOf && GuidText && GuidFromText && PathOf && Version &&
           IsGamepad && MappingForIndex && MappingForGuid && TypeForIndex && AddMapping && Error &&
           Free && Open && Close && BindForButton && BindForAxis && Button && Axis && Update &&
           ButtonName && AxisName;
  }
  // Copies a string that SDL allocated for the caller and releases it with SDL's own allocator;
  // null becomes an empty string. Strings that SDL keeps, such as paths, names and error texts,
  // must not go through here.
  std::string Taken(char* text) const {
    std::string out = text ? text : "";
    if (text) Free(text);
    return out;
  }
  std::string GuidAt(int i) const {
    // Room for 32 hex digits and the terminating zero.
    char text[33] = {};
    GuidText(GuidOf(i), text, sizeof(text));
    return text;
  }
};

constexpr std::uint32_t kInitGamepad = 0x00002000 | kInitJoystick;
// Bounds for the loops that ask SDL about buttons and axes by number. RunSdlCheck keeps the axes
// behind the buttons in one row, so axis 2 sits at 23.
constexpr int kButtons = 21, kAxes = 6;

// The position is SDL's number for the type, so the order must stay: 7 is PS5. A number outside
// the table, as a newer library may give, yields an empty name.
const char* TypeName(int type) {
  static const char* const names[] = {"",
                                      "Xbox 360",
                                      "Xbox One",
                                      "PS3",
                                      "PS4",
                                      "Switch Pro",
                                      "virtual",
                                      "PS5",
                                      "Amazon Luna",
                                      "Google Stadia",
                                      "NVIDIA Shield",
                                      "Joy-Con (L)",
                                      "Joy-Con (R)",
                                      "Joy-Con pair"};
  return type >= 0 && type < static_cast<int>(sizeof(names) / sizeof(names[0])) ? names[type] : "";
}

// Writes a binding as a mapping line does: type 3 with value 0 and mask 4 gives h0.4. An unbound
// control gives an empty text, which the callers skip.
std::string BindText(const TBind& b) {
  switch (b.Type) {
    case 1: return "b" + std::to_string(b.Value);
    case 2: return "a" + std::to_string(b.Value);
    case 3: return "h" + std::to_string(b.Value) + "." + std::to_string(b.HatMask);
    default: return "";
  }
}

// A child's start: the library loaded, its version said, its gamepad part
// started; false where any of it fails.
bool StartSdl(TSdlApi& sdl, bool udevAsGiven) {
  if (!sdl.Load(udevAsGiven)) return false;
  TVersion v{};
  // The version can be asked before SDL_Init, so its line is written ahead of a start that may
  // fail.
  sdl.Version(&v);
  std::printf("version %u.%u.%u\n", v.Major, v.Minor, v.Patch);
  return sdl.Init(kInitGamepad) == 0;
}

}  // namespace

namespace {

const char* KindName(int kind) {
  static const char* const names[] = {"unknown",      "gamepad",   "wheel",  "arcade stick",
                                      "flight stick", "dance pad", "guitar", "drum kit",
                                      "arcade pad",   "throttle"};
  return kind >= 0 && kind < static_cast<int>(sizeof(names) / sizeof(names[0])) ? names[kind]
                                                                                : "unknown";
}

// The variables through which a game's environment reaches SDL: its own
// (SDL_...) and Steam's description of its virtual pads.
bool IsSdlVariable(const std::string& name) {
  // rfind from position 0 can match at the very start alone, which makes this a prefix test:
  // SDL_VIDEODRIVER passes, MY_SDL_X does not.
  return name.rfind("SDL_", 0) == 0 || name == "SteamVirtualGamepadInfo";
}

}  // namespace

namespace {

// The child's side of TSdlView: every joystick with the environment as it
// is, then without the ignore lists, then without the mapping variables.
//   version 2.26.5
//   joystick NODE GUID GAMEPAD(0|1) TYPE KIND
//   applies NODE MAPPING
//   unfiltered NODE
//   database NODE MAPPING   (SDL's database, asked by GUID before any
//   own NODE MAPPING         device makes a mapping of its own; then its own)
int RunSdlView(bool udevAsGiven) {
  TSdlApi sdl;
  if (!StartSdl(sdl, udevAsGiven)) return 1;
  for (int i = 0; i < sdl.Count(); ++i) {
    const char* path = sdl.PathOf(i);
    // The node ties the lines about one joystick together, so a joystick without a path is left
    // out.
    if (!path) continue;
    std::printf("joystick %s %s %d %d %d\n", path, sdl.GuidAt(i).c_str(), sdl.IsGamepad(i) ? 1 : 0,
                sdl.TypeForIndex(i), sdl.KindOf ? sdl.KindOf(i) : 0);
    // The mapping comes last on its line because the pad name inside it may hold spaces; the
    // reader takes the rest of the line whole.
    std::printf("applies %s %s\n", path, sdl.Taken(sdl.MappingForIndex(i)).c_str());
  }
  // SDL takes these variables in as it starts, so each change needs a Quit and a fresh Init to
  // show. The mapping variables stay set until the ignore lists have been tried alone.
  sdl.Quit();
  unsetenv("SDL_GAMECONTROLLER_IGNORE_DEVICES");
  unsetenv("SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT");
  unsetenv("SDL_GAMECONTROLLER_IGNORE_DEVICES_FILE");
  unsetenv("SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT_FILE");
  if (sdl.Init(kInitGamepad) != 0) return 1;
  for (int i = 0; i < sdl.Count(); ++i)
    if (const char* path = sdl.PathOf(i)) std::printf("unfiltered %s\n", path);
  sdl.Quit();
  unsetenv("SDL_GAMECONTROLLERCONFIG");
  unsetenv("SDL_GAMECONTROLLERCONFIG_FILE");
  if (sdl.Init(kInitGamepad) != 0) return 1;
  // Two loops, not one: asking by index can make SDL generate a mapping and keep it. With a single
  // loop, two equal pads would differ, the second getting the first one's generated mapping as if
  // it came from the database.
  for (int i = 0; i < sdl.Count(); ++i)
    if (const char* path = sdl.PathOf(i))
      std::printf("database %s %s\n", path, sdl.Taken(sdl.MappingForGuid(sdl.GuidOf(i))).c_str());
  for (int i = 0; i < sdl.Count(); ++i)
    if (const char* path = sdl.PathOf(i))
      std::printf("own %s %s\n", path, sdl.Taken(sdl.MappingForIndex(i)).c_str());
  // Flushed before Quit, so the answer is in the pipe even if closing the library hangs and the
  // parent kills this child.
  std::fflush(stdout);
  sdl.Quit();
  return 0;
}

}  // namespace

// Collects first and joins by node at the end, so a node's mapping lines may stand before or after
// its joystick line. A repeated mapping line replaces the earlier one, unknown kinds are passed
// over, and empty text gives an empty view.
TSdlView ReadSdlView(const std::string& text) {
  TSdlView out;
  std::map<std::string, TSdlJoystick> extra;  // what is said of a node besides its line
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string kind, node;
    words >> kind >> node;
    std::string rest;
    // getline keeps the spaces inside a mapping; the one separating it from the node is still in
    // front and is removed next.
    std::getline(words, rest);
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    if (kind == "version") {
      out.Version = node;
    } else if (kind == "joystick") {
      TSdlJoystick j;
      j.Node = node;
      std::istringstream fields(rest);
      int gamepad = 0, type = 0, sdlKind = 0;
      fields >> j.Guid >> gamepad >> type >> sdlKind;
      // A cut or malformed line ends here: all four fields must parse and the GUID must have 32
      // characters, or the joystick is dropped.
      if (!fields || j.Guid.size() != 32) continue;
      j.Gamepad = gamepad == 1;
      j.Type = TypeName(type);
      j.Kind = KindName(sdlKind);
      out.Joysticks.push_back(j);
    } else if (kind == "applies") {
      extra[node].Applies = rest;
    } else if (kind == "database") {
      extra[node].OwnDatabase = rest;
    } else if (kind == "own") {
      extra[node].OwnGuess = rest;
    } else if (kind == "unfiltered") {
      out.UnfilteredNodes.push_back(node);
    }
  }
  for (TSdlJoystick& j : out.Joysticks) {
    const auto it = extra.find(j.Node);
    if (it == extra.end()) continue;
    j.Applies = it->second.Applies;
    j.OwnDatabase = it->second.OwnDatabase;
    j.OwnGuess = it->second.OwnGuess;
  }
  return out;
}

// The pointer leads into Joysticks, so it holds until that vector changes or the view goes; null
// means SDL listed no such node.
const TSdlJoystick* TSdlView::Find(const std::string& node) const {
  for (const TSdlJoystick& j : Joysticks)
    if (j.Node == node) return &j;
  return nullptr;
}

// True while Find gives null means the node turned up once the ignore lists were removed.
bool TSdlView::Unfiltered(const std::string& node) const {
  for (const std::string& n : UnfilteredNodes)
    if (n == node) return true;
  return false;
}

std::string TSdlView::GuidOf(const std::string& node, std::uint16_t bus, std::uint16_t vendor,
                             std::uint16_t product, std::uint16_t version,
                             const std::string& name) const {
  // SDL's own answer wins; the computed GUID serves where SDL gave no answer or did not list the
  // node.
  const TSdlJoystick* j = Find(node);
  return j ? j->Guid : RulesGuid(bus, vendor, product, version, name);
}

std::string TSdlView::GuidOf(const dinput::TNativeInfo& info) const {
  return GuidOf(info.Node, info.Bus, info.Vendor, info.Product, info.Version, info.Name);
}

// The child inherits this program's environment and looks without udev. The call blocks until the
// child ends or its time is up; an empty Version in the view means that no answer came.
TSdlView AskSdl() { return ReadSdlView(AskChild({"--sdl-view"})); }

TSdlView AskSdlAsGame(const std::map<std::string, std::string>& variables) {
  // Kept in a named variable because AskChild passes on pointers into these strings.
  const std::vector<std::string> environment = SdlChildEnvironment(variables);
  return ReadSdlView(AskChild({"--sdl-view", "udev"}, &environment));
}

// SDL's variables are replaced, not merged: this program's own are dropped and those given are put
// in, so a setting made here does not colour the game's answer. Everything else, such as PATH,
// comes from this program, and the given values for it are ignored.
std::vector<std::string> SdlChildEnvironment(const std::map<std::string, std::string>& variables) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    if (!IsSdlVariable(entry.substr(0, entry.find('=')))) out.push_back(entry);
  }
  // A name holding an equals sign would split in the wrong place: SDL_A=B with the value C would
  // be read as SDL_A set to B=C.
  for (const auto& [name, value] : variables)
    if (IsSdlVariable(name) &&
        name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_") ==
            std::string::npos)
      out.push_back(name + "=" + value);
  return out;
}

// Selects with the same test as SdlChildEnvironment, so the result can be handed on to
// AskSdlAsGame.
std::map<std::string, std::string> SdlVariablesOf(
    const std::map<std::string, std::string>& environment) {
  std::map<std::string, std::string> out;
  for (const auto& [name, value] : environment)
    if (IsSdlVariable(name)) out[name] = value;
  return out;
}

namespace {

// Gives the line to SDL and prints what SDL made of it, then opens the joysticks it applies to,
// lists their bindings and reports their changes. Returns 0 once SDL has taken the line, even if
// no joystick here matches, and 1 if the library does not load or start or refuses the line.
int RunSdlCheck(const std::string& line, int seconds) {
  TSdlApi sdl;
  if (!sdl.Load()) {
    std::printf("libSDL2 (libSDL2-2.0.so.0, 2.24 or newer) could not be loaded: nothing checked\n");
    return 1;
  }
  TVersion v{};
  sdl.Version(&v);
  if (sdl.Init(kInitGamepad) != 0) return 1;
  const int added = sdl.AddMapping(line.c_str());
  if (added < 0) {
    std::printf("libSDL2 %u.%u.%u refused it: %s\n", v.Major, v.Minor, v.Patch, sdl.Error());
    sdl.Quit();
    return 1;
  }
  const std::string guid = line.substr(0, line.find(','));
  std::printf("libSDL2 %u.%u.%u took it (%s) and holds it as:\n%s\n", v.Major, v.Minor, v.Patch,
              added == 1 ? "new" : "replacing its own for this GUID",
              sdl.Taken(sdl.MappingForGuid(sdl.GuidFromText(guid.c_str()))).c_str());
  std::fflush(stdout);
  // Joysticks are compared with the line as SDL holds it, not as it was passed in, since SDL may
  // write it out differently.
  const std::string stored = sdl.Taken(sdl.MappingForGuid(sdl.GuidFromText(guid.c_str())));
  // Cuts off the GUID, the part up to the first comma, because the same mapping can come back
  // under a different one: "GUID,Pad,a:b0" leaves ",Pad,a:b0".
  const auto tail = [](const std::string& mapping) {
    const std::size_t comma = mapping.find(',');
    return comma == std::string::npos ? std::string() : mapping.substr(comma);
  };
  std::vector<void*> pads;
  for (int i = 0; i < sdl.Count(); ++i) {
    const std::string applies = sdl.Taken(sdl.MappingForIndex(i));
    const char* path = sdl.PathOf(i);
    // A joystick the line is for: SDL gives it this line (under its own GUID).
    if (!path || !sdl.IsGamepad(i) || stored.empty() || tail(applies) != tail(stored)) continue;
    void* pad = sdl.Open(i);
    if (!pad) continue;
    pads.push_back(pad);
    std::printf("%s (%s) reads back through SDL's gamepad API:\n", path, sdl.GuidAt(i).c_str());
    for (int b = 0; b < kButtons; ++b)
      if (const std::string bound = BindText(sdl.BindForButton(pad, b)); !bound.empty())
        std::printf("  %s <- %s\n", sdl.ButtonName(b), bound.c_str());
    for (int a = 0; a < kAxes; ++a)
      if (const std::string bound = BindText(sdl.BindForAxis(pad, a)); !bound.empty())
        std::printf("  %s <- %s\n", sdl.AxisName(a), bound.c_str());
  }
  if (pads.empty()) std::printf("no joystick here has this GUID: nothing to read back\n");
  std::fflush(stdout);
  // Each change as a game would see it, for the seconds asked.
  std::vector<std::vector<int>> last(pads.size(), std::vector<int>(kButtons + kAxes, 0));
  // Counts the 10 ms pauses, not a clock, so the run lasts longer than asked by the time the
  // reading takes. With 0 seconds the loop is skipped.
  for (long waited = 0; waited < seconds * 1000L && !pads.empty(); waited += 10) {
    sdl.Update();
    for (std::size_t p = 0; p < pads.size(); ++p) {
      for (int b = 0; b < kButtons; ++b)
        if (const int now = sdl.Button(pads[p], b); now != last[p][static_cast<std::size_t>(b)]) {
          last[p][static_cast<std::size_t>(b)] = now;
          std::printf("%s %d\n", sdl.ButtonName(b), now);
        }
      for (int a = 0; a < kAxes; ++a) {
        const int now = sdl.Axis(pads[p], a);
        // The remembered value moves just when a line is printed, so slow movement adds up: 1000
        // after 0 is silent, 2000 is printed. Both ends and the centre are printed however small
        // the step, so going from 32000 to 32767 still shows.
        int& was = last[p][static_cast<std::size_t>(kButtons + a)];
        // Sticks say every move past a twentieth of their travel.
        if (std::abs(now - was) > 1638 ||
            ((now == 32767 || now == -32768 || now == 0) && now != was)) {
          was = now;
          std::printf("%s %d\n", sdl.AxisName(a), now);
        }
      }
    }
    // Output to a pipe is buffered in blocks; without this a reader would see the changes late.
    std::fflush(stdout);
    const timespec pause{0, 10000000};
    nanosleep(&pause, nullptr);
  }
  for (void* pad : pads) sdl.Close(pad);
  sdl.Quit();
  return 0;
}

}  // namespace

// Returns -1 where the arguments are not a child's question, so the caller can go on as usual;
// another value is the exit status of a finished run. The argument count must match exactly:
// --sdl-view with an unknown second word gives -1.
int AnswerSdlChild(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--sdl-view") == 0) {
    if (argc == 2) return RunSdlView(false);
    if (argc == 3 && std::strcmp(argv[2], "udev") == 0) return RunSdlView(true);
  }
  if (argc == 4 && std::strcmp(argv[1], "--sdl-check") == 0)
    return RunSdlCheck(argv[2], std::atoi(argv[3]));
  return -1;
}

// Unlike AskChild this has no pipe and no time limit: the child writes to this program's own
// standard output and is waited for until it ends, so watching a pad may take longer than 15
// seconds. Returns the child's status, 127 if exec failed, and 1 if it could not be started or a
// signal ended it.
int CheckMappingInSdl(const std::string& line, int seconds) {
  const std::string self = SelfPath();
  if (self.empty()) return 1;
  const std::string secondsText = std::to_string(seconds);
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    execl(self.c_str(), self.c_str(), "--sdl-check", line.c_str(), secondsText.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// With 0 seconds the child stops after the verdict and the bindings. A refusal arrives as text
// too; an empty result means that no answer came.
std::string CheckMappingText(const std::string& line) {
  return AskChild({"--sdl-check", line, "0"});
}

// Hands out the command for the caller to run itself. args leaves out the program's own path and
// is filled in either case; false comes with an empty program.
bool SdlCheckCommand(const std::string& line, int seconds, std::string& program,
                     std::vector<std::string>& args) {
  program = gAnswers ? SelfPath() : std::string();
  args = {"--sdl-check", line, std::to_string(seconds)};
  return !program.empty();
}

}  // namespace sdl
