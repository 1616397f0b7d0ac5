/*
 * Translates effects given in percent, degrees and milliseconds into the kernel's ff_effect and
 * runs them on a descriptor the caller passes in. Play uploads an effect, starts it at once and
 * records its run time in FEffects, while Upload only stores it on the device and lists its id in
 * FUploaded. Service removes played effects whose time is over, so it has to be called repeatedly.
 * Erase acts on uploaded ones alone, and StopAll clears both sets.
 */
#include "platform/dinput/evdev/force_feedback.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dinput/code_names.h"

namespace dinput::evdev {

TFfCaps TEvdevForceFeedback::Caps(int fd, libevdev* dev) {
  TFfCaps caps;
  if (!dev || !libevdev_has_event_type(dev, EV_FF)) return caps;
  caps.Supported = true;
  // Waveform codes follow directly on the effect types, so one loop covers both.
  for (unsigned code = FF_EFFECT_MIN; code <= FF_WAVEFORM_MAX; ++code)
    if (libevdev_has_event_code(dev, EV_FF, code)) caps.Effects.push_back(CodeName(EV_FF, code));
  int n = 0;
  if (ioctl(fd, EVIOCGEFFECTS, &n) == 0) caps.Simultaneous = n;
  caps.Gain = libevdev_has_event_code(dev, EV_FF, FF_GAIN);
  caps.Autocentre = libevdev_has_event_code(dev, EV_FF, FF_AUTOCENTER);
  return caps;
}

namespace {

// Signed, truncated toward zero: -50 gives -16383. The clamp keeps the product within 16 bits.
std::int16_t Level(int percent) {
  return static_cast<std::int16_t>(0x7FFF * std::clamp(percent, -100, 100) / 100);
}
// Unsigned, so a negative percentage becomes 0; 50 gives 32767.
std::uint16_t Magnitude(int percent) {
  return static_cast<std::uint16_t>(0xFFFF * std::clamp(percent, 0, 100) / 100);
}
// The double modulo brings negative angles into 0..359 first: -90 becomes 270, then 49152. A full
// turn wraps to 0, so the result fits 16 bits.
std::uint16_t Angle(int degrees) {
  return static_cast<std::uint16_t>((((degrees % 360) + 360) % 360) * 65536 / 360);
}
// A negative time becomes 0, which as an effect's length means playing until stopped.
std::uint16_t Ms(int ms) { return static_cast<std::uint16_t>(std::clamp(ms, 0, 65535)); }

}  // namespace

std::pair<unsigned, unsigned> KernelCodes(EFfKind kind) {
  switch (kind) {
    case EFfKind::Rumble: return {FF_RUMBLE, 0};
    case EFfKind::Constant: return {FF_CONSTANT, 0};
    case EFfKind::Ramp: return {FF_RAMP, 0};
    case EFfKind::Sine: return {FF_PERIODIC, FF_SINE};
    case EFfKind::Square: return {FF_PERIODIC, FF_SQUARE};
    case EFfKind::Triangle: return {FF_PERIODIC, FF_TRIANGLE};
    case EFfKind::SawUp: return {FF_PERIODIC, FF_SAW_UP};
    case EFfKind::SawDown: return {FF_PERIODIC, FF_SAW_DOWN};
    case EFfKind::Custom: return {FF_PERIODIC, FF_CUSTOM};
    case EFfKind::Spring: return {FF_SPRING, 0};
    case EFfKind::Friction: return {FF_FRICTION, 0};
    case EFfKind::Damper: return {FF_DAMPER, 0};
    case EFfKind::Inertia: return {FF_INERTIA, 0};
  }
  return {0, 0};
}

ff_effect KernelEffect(const TFfEffect& e) {
  ff_effect k{};
  // -1 asks the kernel for a new slot; EVIOCSFF writes the id it assigned back into the struct,
  // where Play and Upload read it.
  k.id = -1;
  const auto [type, waveform] = KernelCodes(e.Kind);
  k.type = static_cast<std::uint16_t>(type);
  k.replay.length = Ms(e.LengthMs);
  k.replay.delay = Ms(e.DelayMs);
  k.trigger.button = static_cast<std::uint16_t>(std::clamp(e.TriggerButton, 0, 65535));
  k.trigger.interval = Ms(e.RepeatMs);
  k.direction = Angle(e.DirectionDeg);
  ff_envelope envelope{};
  envelope.attack_length = Ms(e.AttackMs);
  envelope.attack_level = Magnitude(e.AttackLevel) >> 1;  // the kernel's levels are 0..0x7fff
  envelope.fade_length = Ms(e.FadeMs);
  envelope.fade_level = Magnitude(e.FadeLevel) >> 1;
  switch (e.Kind) {
    case EFfKind::Rumble:
      // Both motors take the same Strength; the flags only choose which of them run.
      k.u.rumble.strong_magnitude = e.Strong ? Magnitude(e.Strength) : 0;
      k.u.rumble.weak_magnitude = e.Weak ? Magnitude(e.Strength) : 0;
      break;
    case EFfKind::Constant:
      k.u.constant.level = Level(e.Strength);
      k.u.constant.envelope = envelope;
      break;
    case EFfKind::Ramp:
      k.u.ramp.start_level = Level(e.Strength);
      k.u.ramp.end_level = Level(e.EndStrength);
      k.u.ramp.envelope = envelope;
      break;
    case EFfKind::Spring:
    case EFfKind::Friction:
    case EFfKind::Damper:
    case EFfKind::Inertia:
      for (int axis = 0; axis < 2; ++axis) {
        const TFfCondition& c = e.Axes[axis];
        ff_condition_effect& out = k.u.condition[axis];
        out.right_saturation = Magnitude(c.RightSaturation);
        out.left_saturation = Magnitude(c.LeftSaturation);
        out.right_coeff = Level(c.RightCoefficient);
        out.left_coeff = Level(c.LeftCoefficient);
        out.deadband = Magnitude(c.Deadband);
        out.center = Level(c.Centre);
      }
      break;
    // Custom lands here too, without sample data; Play and Upload refuse that kind before
    // converting it.
    default:  // the periodic waveforms
      k.u.periodic.waveform = static_cast<std::uint16_t>(waveform);
      k.u.periodic.period = Ms(e.PeriodMs);
      k.u.periodic.magnitude = Level(e.Strength);
      k.u.periodic.offset = Level(e.Offset);
      k.u.periodic.phase = Angle(e.PhaseDeg);
      k.u.periodic.envelope = envelope;
      break;
  }
  return k;
}

// The run time recorded includes the delay: 200 ms of delay and 1000 ms of length count as 1200.
int TEvdevForceFeedback::Play(int fd, libevdev* dev, const TFfEffect& e) {
  if (!dev || !libevdev_has_event_type(dev, EV_FF)) return EOPNOTSUPP;
  // Uploading and playing write to the device.
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) return EACCES;
  // A custom waveform needs sample data this tool does not make.
  if (e.Kind == EFfKind::Custom) return EINVAL;
  const auto [type, waveform] = KernelCodes(e.Kind);
  // A device announces type and waveform separately: a sine needs both FF_PERIODIC and FF_SINE. A
  // waveform of 0 means there is none to check.
  if (!libevdev_has_event_code(dev, EV_FF, type) ||
      (waveform && !libevdev_has_event_code(dev, EV_FF, waveform)))
    return EOPNOTSUPP;
  ff_effect effect = KernelEffect(e);
  if (ioctl(fd, EVIOCSFF, &effect) < 0) return errno;
  input_event play{};
  play.type = EV_FF;
  play.code = static_cast<std::uint16_t>(effect.id);
  play.value = 1;
  if (write(fd, &play, sizeof(play)) != static_cast<ssize_t>(sizeof(play))) {
    // Saved before the ioctl, which may overwrite errno. The effect is removed because nothing has
    // recorded its id yet, and it would go on occupying a slot.
    const int error = errno;
    ioctl(fd, EVIOCRMFF, effect.id);
    return error;
  }
  // Length 0 plays until stopped.
  FEffects.Started(effect.id, effect.replay.length ? effect.replay.delay + effect.replay.length
                                                   : std::int64_t{1} << 40);
  return 0;
}

// Stores the effect without starting it; id is written only on success.
int TEvdevForceFeedback::Upload(int fd, libevdev* dev, const TFfEffect& e, int& id) {
  if (!dev || !libevdev_has_event_type(dev, EV_FF)) return EOPNOTSUPP;
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) return EACCES;
  if (e.Kind == EFfKind::Custom) return EINVAL;
  ff_effect effect = KernelEffect(e);
  if (ioctl(fd, EVIOCSFF, &effect) < 0) return errno;
  id = effect.id;
  FUploaded.push_back(id);
  return 0;
}

// Ids that did not come from Upload are ignored, so a played effect cannot be removed here behind
// FEffects' back.
void TEvdevForceFeedback::Erase(int fd, int id) {
  const auto it = std::find(FUploaded.begin(), FUploaded.end(), id);
  if (it == FUploaded.end()) return;
  FUploaded.erase(it);
  if (fd >= 0) ioctl(fd, EVIOCRMFF, id);
}

// With a negative fd, as after an unplug, nothing is sent to the device but the uploaded ids are
// still forgotten.
void TEvdevForceFeedback::StopAll(int fd) {
  for (const int id : FUploaded)
    if (fd >= 0) ioctl(fd, EVIOCRMFF, id);
  FUploaded.clear();
  FEffects.EraseAll([fd](int id) {
    if (fd < 0) return;
    input_event stop{};
    stop.type = EV_FF;
    stop.code = static_cast<std::uint16_t>(id);
    // For a played effect, 0 stops it where 1 started it.
    stop.value = 0;
    (void)!write(fd, &stop, sizeof(stop));
    ioctl(fd, EVIOCRMFF, id);
  });
}

bool TEvdevForceFeedback::Service(int fd) {
  // An ended effect needs no stop event, only its slot given back.
  return FEffects.EraseEnded([fd](int id) {
    if (fd >= 0) ioctl(fd, EVIOCRMFF, id);
  });
}

}  // namespace dinput::evdev
