// Force feedback, for testing a controller's motors: what a device offers
// beside its DirectInput interface, and the bookkeeping of effects playing.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dinput/abilities.h"
#include "platform/dinput/dinput.h"
#include "platform/tick.h"

namespace dinput {

enum class EFfKind { Rumble, Constant, Sine };

struct TFfEffect {
  EFfKind Kind = EFfKind::Rumble;
  int Strength = 75;     // 0..100 % of the device's full magnitude
  bool Strong = true;    // rumble: the strong (low-frequency) motor
  bool Weak = true;      // rumble: the weak (high-frequency) motor
  // Constant and sine: 0 down, 90 left, 180 up, 270 right. Along X by
  // default: a wheel pushes no other way (the kernel's memless drivers,
  // lg4ff among them, take a force pointing down as none at all).
  int DirectionDeg = 90;
  int LengthMs = 1000;
};

struct TFfCaps {
  bool Supported = false;
  std::vector<std::string> Effects;  // "FF_RUMBLE", "FF_PERIODIC", "FF_SINE" ...
  int Simultaneous = 0;              // effects the device plays at once
  bool Gain = false, Autocentre = false;
};

class IForceFeedback {
 public:
  virtual ~IForceFeedback() = default;
  virtual TFfCaps FfCaps() = 0;
  // Uploads the effect and plays it. 0, or the errno of the refusal:
  // EOPNOTSUPP without force feedback or that effect, EACCES without write
  // access to the device, or what the device answered.
  virtual int FfPlay(const TFfEffect& effect) = 0;
  // Stops and erases every effect this program uploaded.
  virtual void FfStopAll() = 0;
  // Erases the effects whose time is over; true while one still plays.
  virtual bool FfService() = 0;
  // The device was unplugged: nothing it plays can be heard of again.
  virtual bool FfGone() = 0;
};

// The effects a device has playing, with the time each ends; the device
// erases them through the given function.
class TPlayingEffects {
 public:
  void Started(int id, std::int64_t lengthMs) {
    FEffects.push_back({id, MonotonicUs() + lengthMs * 1000});
  }
  // Erases the effects whose time is over; true while one still plays.
  template <class F>
  bool EraseEnded(F&& erase) {
    const std::int64_t now = MonotonicUs();
    for (auto it = FEffects.begin(); it != FEffects.end();) {
      if (now < it->second) {
        ++it;
        continue;
      }
      erase(it->first);
      it = FEffects.erase(it);
    }
    return !FEffects.empty();
  }
  // Stops and erases every one of them.
  template <class F>
  void EraseAll(F&& stopAndErase) {
    for (const auto& effect : FEffects) stopAndErase(effect.first);
    FEffects.clear();
  }

 private:
  std::vector<std::pair<int, std::int64_t>> FEffects;  // id, end (monotonic us)
};

const char* FfKindName(EFfKind kind);  // "rumble", "constant", "sine"

}  // namespace dinput
