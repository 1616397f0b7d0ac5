// Force feedback in the terminal: --ff N [EFFECT ...|--probe], and the
// wheel's own settings, --wheel N [name=value ...] [--keep].
#pragma once

#include <string>
#include <vector>

#include "input/DxInputManager.h"

namespace ff {

extern const char kFfUsage[];

// One effect on controller N, waited for and erased; without a type, what
// it supports.
int RunFf(TdxInputManager& manager, int index, const std::vector<std::string>& args);

// The wheel driver's settings of controller N; with name=value, changed
// until a signal (or the wheel goes), then put back, or kept with `keep`.
int RunWheel(TdxInputManager& manager, int index, const std::vector<std::string>& args, bool keep);

}  // namespace ff
