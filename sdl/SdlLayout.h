// How SDL's evdev joystick driver (and through it Steam, Proton and most
// games) numbers a device's controls, the b0, a0 and h0.1 of an
// SDL_GAMECONTROLLERCONFIG line. The rules, from ConfigJoystick and
// GuessIfAxesAreDigitalHat in SDL's src/joystick/linux/SDL_sysjoystick.c:
//
//   buttons  the key codes from BTN_JOYSTICK up to (not including) KEY_MAX,
//            then those below BTN_JOYSTICK, each in code order
//   hats     each pair ABS_HATnX/ABS_HATnY (n = 0..3, either half may be
//            missing) that looks digital: both present halves range -1..1,
//            or both have no fuzz, flat or resolution; in pair order
//   axes     every other absolute code below ABS_MAX, in code order: an
//            analog-looking hat pair is two axes
//
// A hat's directions are h<n>.1 up, .2 right, .4 down, .8 left. SDL's
// HIDAPI drivers number the gamepads they know their own way.
#pragma once

#include <linux/input.h>

#include <bitset>
#include <map>
#include <string>

#include "platform/dinput/axis_tune.h"
#include "platform/dinput/native.h"

namespace sdl {

struct TSdlLayout {
  std::map<unsigned, int> Buttons;  // key code -> SDL button index
  std::map<unsigned, int> Axes;     // absolute code -> SDL axis index
  std::map<unsigned, int> Hats;     // ABS_HATnX/Y code -> SDL hat index
};

// Whether SDL takes a hat pair for a digital hat; null for a missing half.
bool SdlDigitalHat(const dinput::TAxisValues* x, const dinput::TAxisValues* y);

// `abs`: every absolute axis the device has, by code, with the device's own
// values (not the fuzz 0 this program keeps while it holds it).
TSdlLayout SdlLayout(const std::bitset<KEY_CNT>& keys,
                     const std::map<unsigned, dinput::TAxisValues>& abs);

// The same from what the seam says of a device (each axis with the device's
// own fuzz, not the 0 this program keeps while it holds it).
TSdlLayout SdlLayoutOf(const dinput::TNativeInfo& info);

// The kernel's name of SDL's b3 ('b', 3), a2 or h0 on this device:
// "BTN_WEST", "ABS_Z", "hat ABS_HAT0X/ABS_HAT0Y"; "" where it has none.
std::string KernelNameOf(const TSdlLayout& layout, char kind, int index);

// SDL's name for a control: "b3", "a2", "h0.8/h0.2" for a hat's X half,
// "h0.1/h0.4" for its Y half; "" where SDL does not see it.
std::string SdlKeyName(const TSdlLayout& layout, unsigned code);
std::string SdlAbsName(const TSdlLayout& layout, unsigned code);

}  // namespace sdl
