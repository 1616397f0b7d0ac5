// The terminal mode: --list prints the controller list as the window shows
// it; --watch N follows device N, one line per change of its state.
#pragma once

int RunTerminal(int argc, char** argv);
