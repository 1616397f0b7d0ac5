// Tuning in the terminal: --tune N CODE=min:max:res:fuzz:flat ..., --defaults N
// and --hwdb N.
#pragma once

#include <string>
#include <vector>

#include "console/Command.h"
#include "input/DxInputManager.h"

namespace tune {

int RunTune(TdxInputManager& manager, int index, const std::vector<std::string>& args);
// --defaults N: the values the controller had when it was plugged in.
int RunDefaults(TdxInputManager& manager, int index);
// --hwdb N: the block that keeps the controller's values now.
int RunHwdb(TdxInputManager& manager, int index);

const console::TCommand& TuneCommand();
const console::TCommand& HwdbCommand();
const console::TCommand& DefaultsCommand();

}  // namespace tune
