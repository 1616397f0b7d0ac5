// The diagnosis in the terminal: --diagnose N, or a node.
#pragma once

#include <string>

#include "console/Command.h"
#include "input/DxInputManager.h"

namespace diagnose {

// The checklist of a kernel node; the exit status 1 when a problem stands.
int PrintDiagnosis(const std::string& node);
// The same for controller N of the list.
int RunDiagnose(TdxInputManager& manager, int index);

const console::TCommand& DiagnoseCommand();

}  // namespace diagnose
