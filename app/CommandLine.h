// The program's options: its own (the window's, the demo, a recording to
// play) and the one terminal command given, chosen from every room's
// entries (app/Commands); the usage text made from them.
#pragma once

#include <string>
#include <vector>

#include "console/Command.h"

struct TCommandLine {
  bool Help = false, Version = false, Demo = false;
  bool List = false;  // --list, alone or before a command
  // The terminal command given, nullptr for none (the window, or --list alone).
  const console::TCommand* Command = nullptr;
  console::TRequest Request;  // what the command line gave it
  std::string ReplayFile;     // --replay FILE: a recording as a controller
  bool Loop = false;          // --loop: the replay starts again at its end
  double Speed = 1;           // --speed F
  bool Uinput = false;        // --uinput: the replay as a kernel device
  bool AnyDevice = false;     // --any-device: recordings of keyboards and mice play too

  // Whether it opens the window (no terminal mode is given).
  bool Window() const { return !Command && !List && !Uinput; }
};

// Every terminal command the rooms export, in the order --help says them.
const std::vector<const console::TCommand*>& Commands();

// The options a user typed. False with a message (a usage line) for an
// option that lacks its value, and for two commands given at once.
bool ParseCommandLine(int argc, char** argv, TCommandLine& out, std::string& error);

// --help's text.
std::string Usage();
