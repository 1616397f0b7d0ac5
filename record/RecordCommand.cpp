#include "record/RecordCommand.h"

#include <cstdio>

#include "console/Console.h"
#include "platform/dinput/native.h"
#include "platform/tick.h"
#include "record/Recorder.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace record {

int RunRecord(TdxInputManager& manager, int index, const std::string& path, double seconds) {
  IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  if (!source) return console::NoController(index);
  const dinput::TNativeInfo info = source->NativeInfo();
  dinput::IKernelNode* kernel = dinput::KernelNodeOf(device);
  if (!kernel) {
    std::fprintf(stderr,
                 "Tamric axiscope: controller %d is no kernel device (simulated or a recording): "
                 "there is nothing to record.\n",
                 index);
    return 1;
  }
  TRecorder recorder;
  const std::string node = kernel->NodePath();
  if (const std::string why = recorder.Start(node, path); !why.empty()) {
    std::fprintf(stderr, "Tamric axiscope: %s\n", why.c_str());
    return 1;
  }
  std::fprintf(stderr, "Tamric axiscope: recording %s into %s%s\n", node.c_str(), path.c_str(),
               seconds > 0 ? "" : " until interrupted");
  const std::int64_t end =
      seconds > 0 ? MonotonicUs() + static_cast<std::int64_t>(seconds * 1e6) : -1;
  bool going = true;
  while (going && !StopRequested() && (end < 0 || MonotonicUs() < end)) going = recorder.Pump(100);
  const std::string problem = recorder.Stop();
  std::fprintf(stderr, "Tamric axiscope: %llu frames in %.3f s recorded%s%s\n",
               static_cast<unsigned long long>(recorder.Frames()), recorder.Seconds(),
               recorder.Dropped() ? ", the kernel dropped events " : "",
               recorder.Dropped() ? (std::to_string(recorder.Dropped()) + " times").c_str() : "");
  if (!problem.empty()) {
    std::fprintf(stderr, "Tamric axiscope: %s\n", problem.c_str());
    return 1;
  }
  return 0;
}

}  // namespace record
