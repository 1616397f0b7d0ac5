// libSDL2 itself as the reference for what SDL calls a controller: where
// the library is installed, a child process of this program loads it and
// lists every joystick's node with SDL's GUID, and the program believes
// that; where it is not, SDL's rules are followed (SdlGuid), with SDL's own
// names of the pads it knows by vendor and product (its CRC is of that name,
// not the kernel's).
//
// The child loads SDL with its HIDAPI drivers off (they would send a pad
// commands: lights, modes): it opens the event nodes read-only, as SDL's
// evdev driver does, grabs nothing, and ends.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dinput/native.h"

namespace sdl {

// SDL's name for a pad it knows by vendor and product ("Xbox 360
// Controller"), or "" where it takes the device's own.
std::string KnownPadName(std::uint16_t vendor, std::uint16_t product);

// SDL's GUID of a controller by SDL's rules, where libSDL2 gave none for
// its node: from SDL's own name of a pad it knows, else the device's name.
std::string RulesGuid(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product,
                      std::uint16_t version, const std::string& name);

// What libSDL2 makes of one joystick.
struct TSdlJoystick {
  std::string Node, Guid;  // its event node, and SDL's GUID text of it
  bool Gamepad = false;    // SDL treats it as a gamepad
  std::string Type;        // the gamepad's type ("PS5", "Xbox 360" ...), "" unknown
  std::string Kind;     // SDL's kind of joystick: "gamepad", "wheel", "flight stick", "unknown" ...
  std::string Applies;  // the mapping games get, as SDL holds it; "" none
  std::string OwnDatabase;  // SDL's built-in database's line for the GUID; ""
  std::string OwnGuess;     // what SDL has without the mapping variables: its database or its guess
};

// libSDL2's view of every joystick, asked once in a child process (this
// program, --sdl-view): what it enumerates with the environment given,
// each joystick's GUID, type, kind and the mapping games get; what it
// enumerates without its ignore lists; what it has of its own without the
// mapping variables (SDL_GAMECONTROLLERCONFIG, SDL_GAMECONTROLLERCONFIG_FILE).
struct TSdlView {
  std::string Version;                       // "2.26.5"; "" where libSDL2 could not be asked
  std::vector<TSdlJoystick> Joysticks;       // with the environment as given
  std::vector<std::string> UnfilteredNodes;  // what it enumerates without its ignore lists

  const TSdlJoystick* Find(const std::string& node) const;
  bool Unfiltered(const std::string& node) const;
  // SDL's GUID of a controller: libSDL2's own where it lists the node,
  // SDL's rules otherwise.
  std::string GuidOf(const std::string& node, std::uint16_t bus, std::uint16_t vendor,
                     std::uint16_t product, std::uint16_t version, const std::string& name) const;
  std::string GuidOf(const dinput::TNativeInfo& info) const;
};

// libSDL2 as a game started from here sees the joysticks: this program's
// environment, udev left out (so the answer does not depend on udev's
// verdict, which the diagnosis checks apart). Within a few seconds; empty
// where the library or the answer is missing, and always empty unless the
// program said it answers (a test binary does not).
TSdlView AskSdl();
// The same as a game with the given SDL variables would start (SDL_... and
// SteamVirtualGamepadInfo, in place of this program's own; any other name
// is dropped): udev as that environment has it, its ignore lists and
// mappings. Only the HIDAPI drivers stay off (they would send a pad
// commands), so a pad SDL would read through hidraw is read here through
// its event node.
TSdlView AskSdlAsGame(const std::map<std::string, std::string>& variables);
// The child's answer read: its lines, as RunSdlView writes them, into the
// view; a line it does not know, or a joystick's that is cut short, is left.
TSdlView ReadSdlView(const std::string& text);
// The program's start says it answers the children's questions.
void AnswersSdl();
// The child's side of every question asked of libSDL2 (--sdl-view [udev],
// --sdl-check LINE SECONDS): its exit status, or -1 where `argv` asks none
// of them.
int AnswerSdlChild(int argc, char** argv);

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
// The same check's text, for a window: "" where libSDL2 cannot be asked.
std::string CheckMappingText(const std::string& line);
// The program and arguments of that check as a child of a window's, which
// reads its lines as they come; false where libSDL2 cannot be asked.
bool SdlCheckCommand(const std::string& line, int seconds, std::string& program,
                     std::vector<std::string>& args);

}  // namespace sdl
