// The pad as games see it, in the terminal: --mapping N [--db FILE] says
// which mapping applies to controller N and where it comes from, every
// control under the name games use and the raw control behind it, the
// other sources and their conflicts; --check-mapping LINE [--seconds S]
// reads a mapping line strictly, loads it into libSDL2 and names what it
// binds (and, for S seconds, every control a game would see change).
#pragma once

#include <string>

#include "console/Command.h"
#include "input/DxInputManager.h"
#include "sdl/Mapping.h"
#include "sdl/SdlReference.h"

namespace sdl {

// A control as a game names it: "a", and on a Sony pad "a (Cross)".
std::string GameName(const std::string& target, const std::string& type);
// Which source the mapping SDL applies came from, from what SDL holds of
// its own and what the sources hold; "" when none of them has it.
struct TMappingSource;
std::string AppliedFrom(const TSdlJoystick& pad, const std::vector<TMappingSource>& sources);

int RunMapping(TdxInputManager& manager, int index, const std::string& database);
// Guided capture on controller N: a step at a time on the terminal (Enter
// skips, u undoes, r redoes, q ends), then the mapping line as the
// community database wants it, checked in libSDL2, and added to `database`
// when one is named (a copy kept first, the file never truncated).
int RunMap(TdxInputManager& manager, int index, const std::string& database);
// Adds a line at the end of a mapping file, after a copy of it (FILE~):
// "" or why not.
std::string AddToDatabase(const std::string& path, const std::string& line);
int RunCheckMapping(const std::string& line, double seconds);

const console::TCommand& MappingCommand();
const console::TCommand& MapCommand();
const console::TCommand& CheckMappingCommand();

}  // namespace sdl
