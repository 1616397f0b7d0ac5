/*
 * Records one controller's events into a file from the terminal. The command's first function
 * checks the words and stores FILE in the request; its second hands them to RunRecord, which opens
 * a recorder on the controller's kernel node, pumps it until a signal, the time limit or a
 * failure, and then closes it. RunRecord's own messages go to standard error.
 */
#include "record/RecordCommand.h"

#include <cstdio>
#include <cstring>
#include <string>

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
  // An early return needs no clean-up here: the recorder's destructor calls Stop.
  if (const std::string why = recorder.Start(node, path); !why.empty()) {
    std::fprintf(stderr, "Tamric axiscope: %s\n", why.c_str());
    return 1;
  }
  std::fprintf(stderr, "Tamric axiscope: recording %s into %s%s\n", node.c_str(), path.c_str(),
               seconds > 0 ? "" : " until interrupted");
  // -1 means no end; --seconds 2.5 gives the present time plus 2500000 µs.
  const std::int64_t end =
      seconds > 0 ? MonotonicUs() + static_cast<std::int64_t>(seconds * 1e6) : -1;
  // The wait passed to Pump is the time left in whole milliseconds plus one: with 400 µs left it
  // is 0 + 1 = 1 ms, where 0 would make the loop spin without waiting.
  bool going = true;
  // Nothing but the device, a signal or the end wakes it.
  while (going && !StopRequested() && (end < 0 || MonotonicUs() < end))
    going = recorder.Pump(end < 0 ? -1 : static_cast<int>((end - MonotonicUs()) / 1000 + 1));
  // What the device sent before the signal (or the end) is queued for this
  // reader still: recorded, not dropped.
  if (going) recorder.Pump(0);
  // Stop also returns what ended Pump, so an unplugged device gives status 1 although its file, if
  // written without a failure, is kept under its name.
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

const console::TCommand& RecordCommand() {
  static const console::TCommand command{
      "--record",
      "[--demo] --record N FILE [--seconds S]",
      "  --record N FILE  record controller N's events in the evemu format (its\n"
      "              description, then every event with the kernel's time) until\n"
      "              interrupted, or for --seconds S\n",
      console::EHolds::None,
      [](console::TArgs& args, console::TRequest& out) {
        const std::string usage =
            "usage: Tamric_Axiscope --record <device index> FILE [--seconds S]\n";
        // An option where FILE belongs is a FILE forgotten, not a file.
        if (!args.Next(2) || std::strncmp(args.Next(2), "--", 2) == 0) return args.Usage(usage);
        if (!args.Index(out, usage)) return false;
        out.Words.push_back(args.argv[++args.At]);  // FILE follows N
        return true;
      },
      {&console::kSeconds},
      false,
      [](TdxInputManager* manager, int index, const console::TRequest& request) {
        // Without --seconds the number is 0, which RunRecord takes as no time limit.
        return RunRecord(*manager, index, request.Words.at(0), request.Number("--seconds", 0));
      }};
  return command;
}

}  // namespace record
