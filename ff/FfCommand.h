// Force feedback in the terminal: --ff N [rumble|constant|sine [strength] [ms]].
#pragma once

#include <string>
#include <vector>

#include "input/DxInputManager.h"

namespace ff {

extern const char kFfUsage[];

// One effect on controller N, waited for and erased; without a type, what
// it supports.
int RunFf(TdxInputManager& manager, int index, const std::vector<std::string>& args);

}  // namespace ff
