/*
 * Reads one controller's motion sensors for a set time and prints what the run says about them. A
 * run first has to find the controller, its motion node and a readable stream; a failure at any of
 * these ends it before sampling. The stream then fills the samples, which go with the scale
 * through the estimate to the printed lines. Results go to stdout and complaints to stderr, so the
 * two can be piped apart.
 */
#include "parts/MotionCommand.h"

#include <linux/input.h>
#include <poll.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "console/Console.h"
#include "parts/Motion.h"
#include "parts/PadParts.h"
#include "platform/dinput/native.h"
#include "platform/signals.h"
#include "platform/text.h"

namespace parts {

namespace {}  // namespace

int RunMotion(TdxInputManager& manager, int index, double seconds) {
  dinput::IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  if (!source) return console::NoController(index);
  const dinput::TNativeInfo info = source->NativeInfo();
  const parts::TPadParts found = PartsOf(device);
  // Points into found.Nodes, so `found` has to stay alive and unchanged while the messages below
  // use it.
  const dinput::TPartNode* motion = found.Find(dinput::EPartRole::Motion);
  if (!motion) {
    std::fprintf(stderr,
                 "Tamric axiscope: controller %d (%s) has no motion sensors: no node with "
                 "INPUT_PROP_ACCELEROMETER hangs from its device.\n",
                 index, Printable(info.Name).c_str());
    return 1;
  }
  TMotionScale scale;
  TMotionSample now;
  dinput::TResult opened;
  const std::unique_ptr<dinput::IPartStream> part = OpenMotion(device, scale, now, opened);
  if (!part) {
    std::fprintf(stderr, "Tamric axiscope: the motion sensors %s cannot be read: %s.\n",
                 motion->Node.c_str(), opened.Reason.c_str());
    // A udev rule cures a refused permission and no other error. PadPartsOf needs no null check
    // here: PartsOf fills Nodes through that same interface, and a motion node was found.
    if (opened.Error == EACCES)
      std::fprintf(stderr,
                   "Games and emulators that read them need the same right: a udev rule gives it "
                   "to the user at "
                   "the seat:\n%s\n",
                   dinput::PadPartsOf(device)->PartAccessRule(dinput::EPartRole::Motion).c_str());
    return 1;
  }
  std::printf("motion sensors of controller %d: %s \"%s\"\n", index, motion->Node.c_str(),
              Printable(motion->Name).c_str());
  std::printf("accelerometer: %d %d %d units per g; gyro: %d %d %d units per deg/s\n",
              scale.PerG[0], scale.PerG[1], scale.PerG[2], scale.PerDps[0], scale.PerDps[1],
              scale.PerDps[2]);
  std::printf("reading for %.0f s; keep the pad still on a table to measure its rest\n", seconds);
  // The read below may last many seconds; without the flush a piped stdout could hold the
  // instruction back until it is over.
  console::Flush();

  std::vector<TMotionSample> samples;
  int drops = 0;
  // A stop request ends the read early but is no failure: the estimate is still printed and the
  // result is 0.
  const bool gone =
      !ReadMotionFor(*part, scale, now, seconds, samples, drops, [] { return StopRequested(); });
  if (gone)
    std::fprintf(stderr, "Tamric axiscope: the motion sensors were unplugged while read.\n");
  if (drops)
    std::fprintf(stderr,
                 "Tamric axiscope: the kernel's buffer overflowed %d times (reports lost to every "
                 "reader).\n",
                 drops);
  // Runs after an unplugging too, on the reports read up to then.
  for (const std::string& line : MotionLines(EstimateMotion(samples, scale)))
    std::printf("%s\n", line.c_str());
  console::Flush();
  return gone ? 1 : 0;
}

const console::TCommand& MotionCommand() {
  // A static local, built on the first call, so the reference handed out stays valid afterwards.
  static const console::TCommand command{
      "--motion",
      "--motion N [--seconds S]",
      "  --motion N  read controller N's motion sensors (10 s, or --seconds S): in g\n"
      "              and deg/s, the report rate and reports lost by the sensor's\n"
      "              clock, and at rest the gyro's bias, noise and drift\n",
      console::EHolds::None,
      nullptr,
      {&console::kSeconds},
      false,
      [](TdxInputManager* manager, int index, const console::TRequest& request) {
        return RunMotion(*manager, index, request.Number("--seconds", 10));
      }};
  return command;
}

}  // namespace parts
