// --motion N [--seconds S]: the motion sensors of controller N read for S
// seconds (10 unless said) and what they say (see parts/Motion.h).
#pragma once

#include "console/Command.h"
#include "input/DxInputManager.h"

namespace parts {

int RunMotion(TdxInputManager& manager, int index, double seconds);

const console::TCommand& MotionCommand();

}  // namespace parts
