// Recording in the terminal: --record N FILE [--seconds S].
#pragma once

#include <string>

#include "console/Command.h"
#include "input/DxInputManager.h"

namespace record {

// Controller N's events in the evemu format, read from its node apart from
// the layer (which may hold it too), until a signal or for `seconds`.
int RunRecord(TdxInputManager& manager, int index, const std::string& path, double seconds);

const console::TCommand& RecordCommand();

}  // namespace record
