// libSDL2 itself as the reference for what SDL calls a controller: where
// the library is installed, a child process of this program loads it and
// lists every joystick's node with SDL's GUID, and the program believes
// that; where it is not, SDL's rules are followed (SdlGuid), with SDL's own
// names of the pads it knows by vendor and product (its CRC is of that name,
// not the kernel's).
//
// The child loads SDL with its HIDAPI drivers off (they would send a pad
// commands: lights, modes) and without udev (so the GUID does not depend on
// udev's verdict, which the diagnosis checks apart): it opens the event
// nodes read-only, as SDL's evdev driver does, grabs nothing, and ends.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sdl {

// SDL's name for a pad it knows by vendor and product ("Xbox 360
// Controller"), or "" where it takes the device's own.
std::string KnownPadName(std::uint16_t vendor, std::uint16_t product);

// SDL's GUID of a controller by SDL's rules, where libSDL2 gave none for
// its node: from SDL's own name of a pad it knows, else the device's name.
std::string RulesGuid(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product,
                      std::uint16_t version, const std::string& name);
// libSDL2's own GUID where it gave one (`libsdl`), SDL's rules otherwise.
std::string GuidOf(const std::string& libsdl, std::uint16_t bus, std::uint16_t vendor,
                   std::uint16_t product, std::uint16_t version, const std::string& name);

struct TSdlReference {
  std::string Version;                       // "2.26.5"; "" without the library
  std::map<std::string, std::string> Guids;  // event node -> SDL's GUID text
};

// Asks libSDL2 in a child process (this program, --sdl-guids), within a
// few seconds; empty where the library or the answer is missing, and
// always empty unless the program said it answers (a test binary does not).
TSdlReference AskSdl();
// The program's start says it answers --sdl-guids.
void AnswersSdlGuids();

// The child's side: prints "version 2.26.5", then "node guid" a line per
// joystick. The exit status: 0, or 1 without the library.
int RunSdlGuids();

// What libSDL2 makes of each joystick as a gamepad, asked in a child
// process with this program's environment (SDL_GAMECONTROLLERCONFIG and
// SDL_GAMECONTROLLERCONFIG_FILE as games started from here get them), and
// again without them (what SDL has of its own).
struct TSdlPad {
  std::string Guid;
  bool Gamepad = false;     // SDL treats it as a gamepad
  std::string Type;         // "PS5", "Xbox 360" ..., "" unknown
  std::string Applies;      // the mapping games get, as SDL holds it; "" none
  std::string OwnDatabase;  // SDL's built-in database's line for the GUID; ""
  std::string OwnGuess;     // what SDL has without the variables: its database or its own guess
};
struct TSdlPads {
  std::string Version;                  // "" without the library
  std::map<std::string, TSdlPad> Pads;  // event node -> what SDL makes of it
};
TSdlPads AskSdlPads();
// The child's side of AskSdlPads (--sdl-pads).
int RunSdlPads();

// The joysticks libSDL2 enumerates for a game with a given environment, as
// it would start: udev as that environment has it, the ignore lists and
// mappings of its SDL variables; only the HIDAPI drivers stay off (they
// would send a pad commands), so a pad SDL would read through hidraw is
// read here through its event node.
struct TSdlJoystick {
  std::string Node, Guid;
  bool Gamepad = false;  // SDL treats it as a gamepad
  std::string Type;      // the gamepad's type ("PS5"), "" unknown
  std::string Kind;  // SDL's kind of joystick: "gamepad", "wheel", "flight stick", "unknown" ...
};
struct TSdlSeen {
  std::string Version;                       // "" when libSDL2 could not be asked
  std::vector<TSdlJoystick> Seen;            // with the environment as given
  std::vector<std::string> UnfilteredNodes;  // what it enumerates without its ignore lists
  const TSdlJoystick* Find(const std::string& node) const;
  bool Unfiltered(const std::string& node) const;
};
// `variables`: the SDL variables of the game's environment (SDL_... and
// SteamVirtualGamepadInfo; any other name is dropped), in place of this
// program's own.
TSdlSeen AskSdlSeen(const std::map<std::string, std::string>& variables);
// The child's side (--sdl-seen).
int RunSdlSeen();
// The SDL variables of an environment.
std::map<std::string, std::string> SdlVariablesOf(
    const std::map<std::string, std::string>& environment);
// The child's whole environment: this program's without its SDL variables,
// and `variables`.
std::vector<std::string> SdlChildEnvironment(const std::map<std::string, std::string>& variables);

// Loads one mapping line into libSDL2 in a child process, says whether it
// took it and how it holds it, reads back every control bound for each
// joystick with that GUID, and for `seconds` prints each change of the
// gamepad's controls as SDL reports them ("a 1", "leftx -32768"). The child
// writes to this program's output; its exit status is returned (0 taken,
// 1 refused or no library).
int CheckMappingInSdl(const std::string& line, int seconds);
// The child's side (--sdl-check LINE SECONDS).
int RunSdlCheck(const std::string& line, int seconds);
// The same check's text, for a window: "" where libSDL2 cannot be asked.
std::string CheckMappingText(const std::string& line);
// The program and arguments of that check as a child of a window's, which
// reads its lines as they come; false where libSDL2 cannot be asked.
bool SdlCheckCommand(const std::string& line, int seconds, std::string& program,
                     std::vector<std::string>& args);

}  // namespace sdl
