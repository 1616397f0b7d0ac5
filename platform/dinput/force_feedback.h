// Force feedback, for testing a controller's motors: what a device offers
// beside its DirectInput interface, and the bookkeeping of effects playing.
#pragma once

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dinput/abilities.h"
#include "platform/dinput/dinput.h"
#include "platform/dinput/result.h"
#include "platform/tick.h"

namespace dinput {

// Every effect the kernel knows: rumble, constant, ramp, the five periodic
// waveforms, the four conditions, and a custom waveform (which needs sample
// data this tool does not design: it is refused with that reason).
enum class EFfKind {
  Rumble,
  Constant,
  Sine,
  Ramp,
  Square,
  Triangle,
  SawUp,
  SawDown,
  Spring,
  Friction,
  Damper,
  Inertia,
  Custom
};
constexpr EFfKind kFfKinds[] = {
    EFfKind::Rumble, EFfKind::Constant, EFfKind::Ramp,    EFfKind::Square, EFfKind::Triangle,
    EFfKind::Sine,   EFfKind::SawUp,    EFfKind::SawDown, EFfKind::Spring, EFfKind::Friction,
    EFfKind::Damper, EFfKind::Inertia,  EFfKind::Custom};
bool FfIsPeriodic(EFfKind kind);
bool FfIsCondition(EFfKind kind);

// A condition's parameters on one axis (X, then Y), in % of the device's
// full scale: how hard it pulls towards the centre on each side, where it
// stops growing, the band around the centre where it does nothing.
struct TFfCondition {
  int RightSaturation = 100, LeftSaturation = 100;  // 0..100
  int RightCoefficient = 50, LeftCoefficient = 50;  // -100..100
  int Deadband = 0;                                 // 0..100
  int Centre = 0;                                   // -100..100
};

struct TFfEffect {
  EFfKind Kind = EFfKind::Rumble;
  int Strength = 75;   // 0..100 % of the device's full magnitude
  bool Strong = true;  // rumble: the strong (low-frequency) motor
  bool Weak = true;    // rumble: the weak (high-frequency) motor
  // Constant, ramp and periodic: 0 down, 90 left, 180 up, 270 right. Along
  // X by default: a wheel pushes no other way (the kernel's memless
  // drivers, lg4ff among them, take a force pointing down as none at all).
  int DirectionDeg = 90;
  int LengthMs = 1000;  // 0: until stopped
  int DelayMs = 0;      // before it starts
  // Ramp: from Strength to EndStrength, each -100..100.
  int EndStrength = 0;
  // Periodic: the period, the offset of its middle (-100..100 %), the
  // phase it starts at.
  int PeriodMs = 100, Offset = 0, PhaseDeg = 0;
  // Constant, ramp and periodic: the envelope's attack from AttackLevel %
  // over AttackMs, and its fade to FadeLevel % over FadeMs.
  int AttackMs = 0, AttackLevel = 0, FadeMs = 0, FadeLevel = 0;
  // Played again every RepeatMs while TriggerButton (a button number from
  // 1, 0 for none) is held.
  int TriggerButton = 0, RepeatMs = 0;
  TFfCondition Axes[2];  // spring, friction, damper, inertia
  // The most a force may be, in %: a wheel or stick's motor can hurt a
  // hand, so forces are held to 30% unless the user raises it (rumble is
  // no force and is not held).
  int CapPercent = 30;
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
  // Uploads the effect and plays it. Done, or the errno of the refusal:
  // EOPNOTSUPP without force feedback or that effect, EACCES without write
  // access to the device, or what the device answered.
  virtual TResult FfPlay(const TFfEffect& effect) = 0;
  // Uploads the effect without playing it: done and its id, or the errno
  // of the refusal as the kernel gave it (an effect the device does not
  // declare is tried too; a custom waveform is EINVAL).
  virtual TResult FfUpload(const TFfEffect& effect, int& id) = 0;
  // Erases an effect FfUpload made.
  virtual void FfErase(int id) = 0;
  // Stops and erases every effect this program uploaded.
  virtual void FfStopAll() = 0;
  // The device's gain and autocentre, 0..100 %: done or the errno
  // (EOPNOTSUPP where the device has none). Put back when this program
  // lets the device go, however it ends, unless kept.
  virtual TResult FfSetGain(int) { return SystemRefused(EOPNOTSUPP); }
  virtual TResult FfSetAutocentre(int) { return SystemRefused(EOPNOTSUPP); }
  virtual void FfKeepSettings() {}
  // Puts back now the gain and autocentre this program changed.
  virtual void FfPutBackSettings() {}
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

// "rumble", "constant", "ramp", "square", "triangle", "sine", "saw-up",
// "saw-down", "spring", "friction", "damper", "inertia", "custom".
const char* FfKindName(EFfKind kind);
bool FfKindFromName(const std::string& name, EFfKind& kind);
// The kinds a device declares, in kFfKinds' order (a waveform also needs
// FF_PERIODIC).
std::vector<EFfKind> FfDeclaredKinds(const TFfCaps& caps);

}  // namespace dinput
