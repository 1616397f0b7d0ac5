/*
 * Turns the word after --diagnose into a printed checklist and an exit status. The parse step
 * accepts either a path under /dev/, which it keeps in Words, or a controller's index. The run
 * step then prints the diagnosis of that path directly, or goes through RunDiagnose, which finds
 * the kernel node behind the index first.
 */
#include "diagnose/DiagnoseCommand.h"

#include <cstdio>
#include <cstring>

#include "console/Console.h"
#include "diagnose/Diagnosis.h"
#include "platform/dinput/native.h"

namespace diagnose {

int PrintDiagnosis(const std::string& node) {
  const auto checks = Diagnose(node);
  std::fputs(DiagnosisText(checks).c_str(), stdout);
  // Warnings leave the status at 0, so a script sees 1 only for a Problem.
  for (const auto& c : checks)
    if (c.Verdict == EVerdict::Problem) return 1;
  return 0;
}

int RunDiagnose(TdxInputManager& manager, int index) {
  dinput::IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  // A missing device and a device without a native source end the same way, since source is null
  // for both.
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

const console::TCommand& DiagnoseCommand() {
  static const console::TCommand command{
      "--diagnose",
      "--diagnose N|/dev/input/eventN",
      "  --diagnose N  will games see controller N (or a node, /dev/input/eventN)?\n"
      "              a checklist with the fix where there is one; exits 1 when a\n"
      "              problem stands\n",
      console::EHolds::None,
      [](console::TArgs& args, console::TRequest& out) {
        // A node the list may not show (a device games do not see) is
        // looked at without the list.
        if (args.Next() && std::strncmp(args.Next(), "/dev/", 5) == 0) {
          // Moving At here consumes the path; the Next calls above only looked at it.
          out.Words.push_back(args.argv[++args.At]);
          out.Holds = console::EHolds::NoList;
          return true;
        }
        return args.Index(out, console::IndexUsage("--diagnose"));
      },
      {},
      false,
      [](TdxInputManager* manager, int index, const console::TRequest& request) {
        // Without a manager the path must be in Words, put there by the parse step; at(0) throws
        // if it is not.
        return manager ? RunDiagnose(*manager, index) : PrintDiagnosis(request.Words.at(0));
      }};
  return command;
}

}  // namespace diagnose
