// Which door shows each controller to games. Games reach controllers
// through SDL (with whatever environment they were started with: Steam
// gives its games ignore lists and a virtual pad of its own), through
// evdev or joydev directly, and under Wine through its bus (hidraw for
// some devices, SDL for the others, evdev for Steam's virtual pad), with
// xinput on top. One row per controller, physical or virtual; each cell
// says seen, not seen or seen twice, with the reason, and a virtual pad
// that repeats a physical one (matched by echo) makes that pad twice.
//
// What SDL lists comes from libSDL2 itself (TSdlView, asked in a child);
// the rest is read from sysfs and the nodes' access, and Wine's bus rules
// are those of Wine 9 and Proton 9's winebus.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "diagnose/Nodeless.h"
#include "games/Controllers.h"
#include "games/GameEnv.h"
#include "sdl/SdlReference.h"

namespace games {

enum class EDoor { SdlPlain, SdlSteam, Evdev, Joydev, Wine, Proton };
constexpr std::size_t kDoors = 6;
const char* DoorName(EDoor door);

enum class ESeen { Seen, NotSeen, Twice, Unknown };
const char* SeenWord(ESeen seen);  // "seen", "not seen", "seen twice", "not known"

struct TCell {
  ESeen Seen = ESeen::Unknown;
  bool Listed = false;  // a game there enumerates this very device
  std::string Why;
};

struct TDoorRow {
  TGameController Controller;
  std::string Repeats;  // the physical controller's node this virtual one repeats (echo), ""
  std::array<TCell, kDoors> Cells;
};

struct TDoorsInput {
  std::vector<TGameController> Controllers;
  sdl::TSdlView Plain, Steam;                   // what libSDL2 lists with each environment
  TEnvironment PlainVariables, SteamVariables;  // the SDL variables of each
  std::string PlainFrom, SteamFrom;             // where each environment comes from, for the reader
  std::map<std::string, std::string> Mirrors;   // virtual node -> the physical node it repeats
  // Pads that get no controller (no event node), or that the catch-all
  // holds in place of their own driver: rows of their own.
  std::vector<diagnose::TNodelessPad> Nodeless;
};

struct TDoorsTable {
  std::vector<TDoorRow> Rows;
  std::array<int, kDoors> Devices{};  // the devices a game behind each door enumerates
  std::vector<std::string> Fixes;     // what to change, one text each, no two alike
  std::string SdlVersion;             // "" where libSDL2 could not be asked
  std::string PlainFrom, SteamFrom;
};

TDoorsTable BuildDoors(const TDoorsInput& in);

// The table as the terminal prints it: a block per controller, a line per
// door, the counts, then what to change. Every name from a device is made
// printable.
std::string DoorsText(const TDoorsTable& table);

// Wine's bus reads these through hidraw rather than SDL or evdev (Sony's
// pads, some Thrustmaster, Simucube, Fanatec, VKB and Virpil devices).
bool WinePrefersHidraw(std::uint16_t vendor, std::uint16_t product, int buttons);
// Microsoft's own pads, which Wine's bus gives xinput whichever way it reads them.
bool IsXboxPad(std::uint16_t vendor, std::uint16_t product);
// Whether SDL's ignore lists in `variables` take a vendor and product away,
// and which list says so ("SDL_GAMECONTROLLER_IGNORE_DEVICES holds 0x054c/0x0ce6").
bool SdlIgnores(const TEnvironment& variables, std::uint16_t vendor, std::uint16_t product,
                std::string& why);
// Whether a list such as "0x054c/0x0ce6,0x28de/0x11ff" holds the ids.
bool VidPidListHolds(const std::string& list, std::uint16_t vendor, std::uint16_t product);

// The SDL variables Steam gives a game with Steam Input on, where no game
// Steam started is running to read them from: its virtual pads allowed, and
// the physical pads they stand for ignored (those matched by echo; without
// a match, every physical gamepad while a virtual pad of Steam's is there).
TEnvironment SteamVariablesFor(const std::vector<TGameController>& controllers,
                               const std::map<std::string, std::string>& mirrors,
                               const TEnvironment& plain, const sdl::TSdlView& plainSeen);

}  // namespace games
