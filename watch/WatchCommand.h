// Following controllers in the terminal: --watch N, a line per change of
// its record, or with --csv a row per frame it reports; --watch all, every
// controller in one stream, each line or row led by its index.
#pragma once

#include "console/Command.h"

namespace watch {

const console::TCommand& WatchCommand();

}  // namespace watch
