#include "platform/dinput/evdev/force_feedback.h"
#include "platform/dinput/code_names.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace dinput::evdev {

TFfCaps TEvdevForceFeedback::Caps(int fd, libevdev* dev) {
  TFfCaps caps;
  if (!dev || !libevdev_has_event_type(dev, EV_FF)) return caps;
  caps.Supported = true;
  for (unsigned code = FF_EFFECT_MIN; code <= FF_WAVEFORM_MAX; ++code)
    if (libevdev_has_event_code(dev, EV_FF, code))
      caps.Effects.push_back(CodeName(EV_FF, code));
  int n = 0;
  if (ioctl(fd, EVIOCGEFFECTS, &n) == 0) caps.Simultaneous = n;
  caps.Gain = libevdev_has_event_code(dev, EV_FF, FF_GAIN);
  caps.Autocentre = libevdev_has_event_code(dev, EV_FF, FF_AUTOCENTER);
  return caps;
}

int TEvdevForceFeedback::Play(int fd, libevdev* dev, const TFfEffect& e) {
  if (!dev || !libevdev_has_event_type(dev, EV_FF)) return EOPNOTSUPP;
  // Uploading and playing write to the device.
  if ((fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY) return EACCES;
  ff_effect effect{};
  effect.id = -1;
  effect.replay.length = static_cast<std::uint16_t>(std::clamp(e.LengthMs, 1, 65535));
  effect.direction = static_cast<std::uint16_t>((std::clamp(e.DirectionDeg, 0, 359) * 65536) / 360);
  const int strength = std::clamp(e.Strength, 0, 100);
  const auto level = static_cast<std::int16_t>(0x7FFF * strength / 100);
  switch (e.Kind) {
    case EFfKind::Rumble:
      if (!libevdev_has_event_code(dev, EV_FF, FF_RUMBLE)) return EOPNOTSUPP;
      effect.type = FF_RUMBLE;
      effect.u.rumble.strong_magnitude =
          static_cast<std::uint16_t>(e.Strong ? 0xFFFF * strength / 100 : 0);
      effect.u.rumble.weak_magnitude =
          static_cast<std::uint16_t>(e.Weak ? 0xFFFF * strength / 100 : 0);
      break;
    case EFfKind::Constant:
      if (!libevdev_has_event_code(dev, EV_FF, FF_CONSTANT)) return EOPNOTSUPP;
      effect.type = FF_CONSTANT;
      effect.u.constant.level = level;
      break;
    case EFfKind::Sine:
      if (!libevdev_has_event_code(dev, EV_FF, FF_PERIODIC) ||
          !libevdev_has_event_code(dev, EV_FF, FF_SINE))
        return EOPNOTSUPP;
      effect.type = FF_PERIODIC;
      effect.u.periodic.waveform = FF_SINE;
      effect.u.periodic.period = 100;  // ms: a buzz the hand feels
      effect.u.periodic.magnitude = level;
      break;
  }
  if (ioctl(fd, EVIOCSFF, &effect) < 0) return errno;
  input_event play{};
  play.type = EV_FF;
  play.code = static_cast<std::uint16_t>(effect.id);
  play.value = 1;
  if (write(fd, &play, sizeof(play)) != static_cast<ssize_t>(sizeof(play))) {
    const int error = errno;
    ioctl(fd, EVIOCRMFF, effect.id);
    return error;
  }
  FEffects.Started(effect.id, effect.replay.length);
  return 0;
}

void TEvdevForceFeedback::StopAll(int fd) {
  FEffects.EraseAll([fd](int id) {
    if (fd < 0) return;
    input_event stop{};
    stop.type = EV_FF;
    stop.code = static_cast<std::uint16_t>(id);
    stop.value = 0;
    (void)!write(fd, &stop, sizeof(stop));
    ioctl(fd, EVIOCRMFF, id);
  });
}

bool TEvdevForceFeedback::Service(int fd) {
  return FEffects.EraseEnded([fd](int id) {
    if (fd >= 0) ioctl(fd, EVIOCRMFF, id);
  });
}

}  // namespace dinput::evdev
