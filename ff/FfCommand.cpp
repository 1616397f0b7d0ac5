#include "ff/FfCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "console/Console.h"
#include "platform/dinput/force_feedback.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace ff {

using console::NoController;

const char kFfUsage[] =
    "usage: Tamric_Axiscope --ff N rumble|constant|sine [strength 0..100] [ms]\n";

int RunFf(TdxInputManager& manager, int index, const std::vector<std::string>& args) {
  IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::IForceFeedback* ff = device ? dinput::ForceFeedbackOf(device) : nullptr;
  if (!ff) return NoController(index);
  const dinput::TFfCaps caps = ff->FfCaps();
  if (!caps.Supported) {
    std::fprintf(stderr, "Tamric axiscope: controller %d has no force feedback.\n", index);
    return 1;
  }
  if (args.empty()) {
    std::printf("effects:");
    for (const auto& name : caps.Effects) std::printf(" %s", name.c_str());
    std::printf("\nsimultaneous: %d\ngain: %s\nautocentre: %s\n", caps.Simultaneous,
                caps.Gain ? "yes" : "no", caps.Autocentre ? "yes" : "no");
    return 0;
  }
  dinput::TFfEffect effect;
  const std::string& kind = args[0];
  if (kind == "rumble")
    effect.Kind = dinput::EFfKind::Rumble;
  else if (kind == "constant")
    effect.Kind = dinput::EFfKind::Constant;
  else if (kind == "sine")
    effect.Kind = dinput::EFfKind::Sine;
  else {
    std::fputs(kFfUsage, stderr);
    return 2;
  }
  // A number that is no number or out of range is refused, never taken for
  // the default.
  const auto number = [&](std::size_t i, const char* what, int min, int max, int& out) {
    if (i >= args.size()) return true;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(args[i].c_str(), &end, 10);
    if (args[i].empty() || *end != '\0' || errno != 0 || v < min || v > max) {
      std::fprintf(stderr, "Tamric axiscope: %s %s is not a number from %d to %d.\n", what,
                   args[i].c_str(), min, max);
      return false;
    }
    out = static_cast<int>(v);
    return true;
  };
  if (!number(1, "strength", 0, 100, effect.Strength) ||
      !number(2, "length", 1, 65535, effect.LengthMs)) {
    std::fputs(kFfUsage, stderr);
    return 2;
  }
  if (const int error = ff->FfPlay(effect)) {
    std::fprintf(stderr, "Tamric axiscope: controller %d refused the %s effect: %s%s\n", index,
                 kind.c_str(), std::strerror(error),
                 error == EACCES ? " (playing effects needs write access to the device)" : "");
    return 1;
  }
  // Until it has played out (then it is erased), or a signal stops it, or
  // the controller goes.
  while (!StopRequested() && ff->FfService()) {
    if (ff->FfGone()) {
      ff->FfStopAll();
      std::fprintf(stderr, "Tamric axiscope: controller %d is gone (unplugged) while playing.\n",
                   index);
      return 1;
    }
    const timespec pause{0, 5000000};
    nanosleep(&pause, nullptr);
  }
  ff->FfStopAll();
  return 0;
}

}  // namespace ff
