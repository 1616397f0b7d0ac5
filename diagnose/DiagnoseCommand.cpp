#include "diagnose/DiagnoseCommand.h"

#include <cstdio>

#include "console/Console.h"
#include "diagnose/Diagnosis.h"
#include "platform/dinput/native.h"

namespace diagnose {

int PrintDiagnosis(const std::string& node) {
  const auto checks = Diagnose(node);
  std::fputs(DiagnosisText(checks).c_str(), stdout);
  for (const auto& c : checks)
    if (c.Verdict == EVerdict::Problem) return 1;
  return 0;
}

int RunDiagnose(TdxInputManager& manager, int index) {
  dinput::IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  if (!source) return console::NoController(index);
  const dinput::TNativeInfo info = source->NativeInfo();
  dinput::IKernelNode* kernel = dinput::KernelNodeOf(device);
  if (!kernel) {
    std::fprintf(stderr,
                 "Tamric axiscope: controller %d is simulated: it has no node to diagnose.\n",
                 index);
    return 1;
  }
  return PrintDiagnosis(kernel->NodePath());
}

}  // namespace diagnose
