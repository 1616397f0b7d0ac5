// The stick bench in the terminal: --stick N (the guided test, or one step
// alone for a set time) and --trigger N AXIS.
#pragma once

#include "console/Command.h"

namespace stick {

const console::TCommand& StickCommand();
const console::TCommand& TriggerCommand();

}  // namespace stick
