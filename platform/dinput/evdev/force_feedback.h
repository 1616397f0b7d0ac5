// Force feedback on an evdev node: effects uploaded, played, and erased when
// done or stopped.
#pragma once

#include <linux/input.h>

#include <utility>
#include <vector>

#include "platform/dinput/force_feedback.h"

struct libevdev;

namespace dinput::evdev {

// The kernel's effect type for a kind (FF_RUMBLE ...), and its waveform
// for a periodic one (FF_SINE ...; 0 for the others).
std::pair<unsigned, unsigned> KernelCodes(EFfKind kind);
// The kernel's form of an effect: percentages to its levels (0x7fff full,
// 0xffff for magnitudes, saturations and dead bands), degrees to its
// 0..0xffff, times in ms up to 65535.
ff_effect KernelEffect(const TFfEffect& effect);

class TEvdevForceFeedback {
 public:
  static TFfCaps Caps(int fd, libevdev* dev);
  // 0, or the errno of the refusal (see IForceFeedback::FfPlay).
  int Play(int fd, libevdev* dev, const TFfEffect& effect);
  int Upload(int fd, libevdev* dev, const TFfEffect& effect, int& id);
  void Erase(int fd, int id);
  void StopAll(int fd);
  bool Service(int fd);

 private:
  TPlayingEffects FEffects;
  std::vector<int> FUploaded;  // by Upload, not played
};

}  // namespace dinput::evdev
