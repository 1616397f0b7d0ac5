// Force feedback in the terminal: --ff N [EFFECT ...|--probe], and the
// wheel's own settings, --wheel N [name=value ...] [--keep].
#pragma once

#include <string>
#include <vector>

#include "console/Command.h"
#include "input/DxInputManager.h"

namespace ff {

const console::TCommand& FfCommand();
const console::TCommand& WheelCommand();

// One effect on controller N, waited for and erased; without a type, what
// it supports.
// With a gain or autocentre (0..100, -1 for none): set until a signal,
// then put back, or kept with `keep`.
// With `csv`, the controller's CSV rows (as --watch N --csv) on standard
// output while the effect plays.
int RunFf(TdxInputManager& manager, int index, const std::vector<std::string>& args, int gain = -1,
          int autocentre = -1, bool keep = false, bool csv = false);

// The wheel driver's settings of controller N; with name=value, changed
// until a signal (or the wheel goes), then put back, or kept with `keep`.
int RunWheel(TdxInputManager& manager, int index, const std::vector<std::string>& args, bool keep);

}  // namespace ff
