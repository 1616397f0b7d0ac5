// The report in the terminal: --report N [--out FILE] [--seconds S]
// [--anonymous] [--compare OLD.json].
#pragma once

#include "console/Command.h"

namespace report {

const console::TCommand& ReportCommand();

}  // namespace report
