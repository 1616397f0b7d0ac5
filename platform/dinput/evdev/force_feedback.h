// Force feedback on an evdev node: effects uploaded, played, and erased when
// done or stopped.
#pragma once

#include "platform/dinput/force_feedback.h"

struct libevdev;

namespace dinput::evdev {

class TEvdevForceFeedback {
 public:
  static TFfCaps Caps(int fd, libevdev* dev);
  // 0, or the errno of the refusal (see IForceFeedback::FfPlay).
  int Play(int fd, libevdev* dev, const TFfEffect& effect);
  void StopAll(int fd);
  bool Service(int fd);

 private:
  TPlayingEffects FEffects;
};

}  // namespace dinput::evdev
