#include "app/Terminal.h"

#include <cstdio>
#include <string>
#include <vector>

#include "console/Console.h"
#include "diagnose/Nodeless.h"
#include "input/Catalogue.h"
#include "input/DxInputManager.h"
#include "platform/text.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace {

using namespace console;

int RunList(const std::vector<TCatalogueLine>& lines) {
  // An empty list is said, so that nothing printed never looks like a hang
  // or a success; what kept a controller out was said above it.
  if (lines.empty()) std::fprintf(stderr, "Tamric axiscope: no controllers found.\n");
  for (const auto& line : lines)
    std::printf("%s\n", Printable(line.Text.toLocal8Bit().toStdString()).c_str());
  std::fflush(stdout);
  // A pad that got no controller is said beside the list, never in it.
  for (const diagnose::TNodelessPad& pad : diagnose::FindNodelessPads())
    std::fprintf(stderr, "Tamric axiscope: %s\n", diagnose::NodelessLine(pad).c_str());
  return 0;
}

// The controller an event node or a recording's file name stands for: its
// node as the layer has it, or a recording of that file; -1 for none.
int IndexOfNamed(TdxInputManager& manager, const std::string& name) {
  for (int i = 0; i < manager.Slots(); ++i) {
    INativeSource* source = NativeSourceOf(manager.Joystick(i));
    if (!source) continue;
    if (source->NativeInfo().Origin == name) return i;
  }
  return -1;
}

}  // namespace

int RunTerminal(const TCommandLine& options) {
  // Before anything is acquired: a signal at any moment ends the command
  // through its normal end, which lets the controller go.
  StopOnSignals();
  const console::TCommand* command = options.Command;
  const console::TRequest& request = options.Request;
  // What looks from outside the list (sysfs, libSDL2, a node games may not
  // see) opens no controller.
  if (command && request.Holds == console::EHolds::NoList) {
    const int status = command->Run(nullptr, -1, request);
    console::Flush();
    return console::WriteError() != 0 ? 1 : status;
  }
  // No list of ten to fill here: the terminal follows every controller.
  TdxInputManager manager(0, TdxInputManager::kTerminalJoysticks);
  manager.FJoyFormat = c_dfDIJoystick2;
  if (command && command->OnlyReads && command->OnlyReads(request))
    manager.FJoyCooperation = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
  if (FAILED(manager.InitDevices())) {
    std::fprintf(stderr, "DX Error\n");
    return 1;
  }
  int index = command ? request.Device : -1;
  if (index == console::kNamedDevice) {
    index = IndexOfNamed(manager, request.DeviceName);
    if (index < 0) {
      std::fprintf(stderr, "Tamric axiscope: there is no controller %s (--list shows them).\n",
                   Printable(request.DeviceName).c_str());
      return 1;
    }
  }
  // Each command holds only its own controller (--watch all, every one);
  // the list holds none, nor do the commands that look from outside, as a
  // game would.
  if (command && request.Holds == console::EHolds::Every)
    manager.SetActiveJoystick(-1);
  else if (command && request.Holds == console::EHolds::One && index >= 0)
    manager.SetActiveJoystick(index);
  TCatalogue catalogue;
  const auto lines = catalogue.Build(manager);
  if (options.List) RunList(lines);
  if (!command) return 0;
  if (command->Waits && index >= static_cast<int>(lines.size())) SayWaiting(index, lines.size());
  const int status = command->Run(&manager, index, request);
  // What was measured but could not be written is no success.
  console::Flush();
  return console::WriteError() != 0 ? 1 : status;
}
