// The details in the terminal: --info N and --rate N.
#pragma once

#include "console/Command.h"
#include "input/DxInputManager.h"

// --info N: the identity, one line per absolute axis, then the buttons' codes.
int RunInfo(TdxInputManager& manager, int index);
// --rate N: the report rate of the last second, once a second, and the
// whole run's figures at its end.
int RunRate(TdxInputManager& manager, int index, const console::TRequest& request);

const console::TCommand& InfoCommand();
const console::TCommand& RateCommand();
