// --games [PID] [--echo S]: which door shows each controller to games, as
// a plain game and a game Steam starts see it, or as the running game PID
// sees it; with --echo, virtual pads are matched to the pads they repeat
// while the user presses buttons for S seconds.
#pragma once

#include <functional>
#include <string>

#include "console/Command.h"
#include "games/Doors.h"

namespace games {

// Everything the table needs, gathered: the controllers, the environments
// (this program's, process `pid`'s where given, a running Steam game's or
// Steam's with Steam Input on), libSDL2 asked with each, and the echo
// matches given. False with the reason where `pid` cannot be read.
bool GatherDoors(int pid, const std::map<std::string, std::string>& mirrors, TDoorsInput& out,
                 std::string& error);

int RunGames(int pid, double echoSeconds);

const console::TCommand& GamesCommand();

}  // namespace games
