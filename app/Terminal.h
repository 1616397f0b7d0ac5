// The terminal mode, for scripts, SSH and rigs without a display: one
// function per command over the parsed command line.
#pragma once

#include "app/CommandLine.h"

int RunTerminal(const TCommandLine& options);
