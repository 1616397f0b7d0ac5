// The program's options, parsed once, and the usage text in its one place.
#pragma once

#include <string>
#include <vector>

enum class ECommand { Window, List, Watch, Csv, Info, Rate, Ff };

struct TCommandLine {
  bool Help = false, Version = false, Demo = false;
  ECommand Command = ECommand::Window;
  bool List = false;                // --list, alone or before another command
  int Device = -1;                  // the N of --watch, --info, --rate or --ff
  std::vector<std::string> FfArgs;  // what follows "--ff N"
};

// The options a user typed. False with a message (a usage line) for an
// option that lacks its device index.
bool ParseCommandLine(int argc, char** argv, TCommandLine& out, std::string& error);

extern const char kUsage[];
extern const char kFfUsage[];
