#include "platform/dinput/state_map.h"

#include <libevdev/libevdev.h>

#include <cstring>

#include "platform/dinput/axis_scale.h"
#include "platform/dinput/code_names.h"
#include "platform/dinput/native.h"
#include "platform/tick.h"

namespace dinput::evdev {
namespace {

enum class EAxisType { None, X, Y, Z, Rx, Ry, Rz, Slider };

// Linux's hid-input folds several HID usages into one code; the reverse is
// a choice: ABS_RUDDER is read as a rudder (Rz, pedals are common here, a
// dial is rare) and ABS_WHEEL as steering (X, a racing wheel's axis).
EAxisType TypeOf(unsigned code) {
  switch (code) {
    case ABS_X: return EAxisType::X;
    case ABS_Y: return EAxisType::Y;
    case ABS_Z: return EAxisType::Z;
    case ABS_RX: return EAxisType::Rx;
    case ABS_RY: return EAxisType::Ry;
    case ABS_RZ: return EAxisType::Rz;
    case ABS_THROTTLE: return EAxisType::Slider;  // GD Slider, Sim Throttle
    case ABS_RUDDER: return EAxisType::Rz;        // Sim Rudder (or GD Dial)
    case ABS_WHEEL: return EAxisType::X;          // Sim Steering (or GD Wheel)
    case ABS_GAS: return EAxisType::Y;            // Sim Accelerator
    case ABS_BRAKE: return EAxisType::Rz;         // Sim Brake
    default: return EAxisType::None;
  }
}

constexpr EAxisType kFormatOrder[8] = {EAxisType::X,      EAxisType::Y,     EAxisType::Z,
                                       EAxisType::Rx,     EAxisType::Ry,    EAxisType::Rz,
                                       EAxisType::Slider, EAxisType::Slider};

int Sign(libevdev* dev, unsigned code) {
  const input_absinfo* abs = libevdev_get_abs_info(dev, code);
  if (!abs) return 0;
  const long long centre2 = static_cast<long long>(abs->minimum) + abs->maximum;
  const long long v2 = 2ll * abs->value;
  return v2 < centre2 ? -1 : (v2 > centre2 ? 1 : 0);
}

}  // namespace

std::uint32_t DirectionPov(int x, int y) {
  static constexpr std::uint32_t table[3][3] = {// y = -1 (north), 0, +1 (south); x = -1, 0, +1
                                                {31500, 0, 4500},
                                                {27000, 0xFFFFFFFFu, 9000},
                                                {22500, 18000, 13500}};
  return table[y + 1][x + 1];
}

std::array<int, 8> SlotCodes(const std::bitset<ABS_CNT>& abs) {
  std::array<int, 8> slots{};
  // Each entry of the format takes the first free axis of its type.
  std::bitset<ABS_CNT> taken;
  for (std::size_t slot = 0; slot < 8; ++slot) {
    slots[slot] = -1;
    for (unsigned code = 0; code < ABS_CNT; ++code) {
      if (taken[code] || TypeOf(code) != kFormatOrder[slot] || !abs[code]) continue;
      taken[code] = true;
      slots[slot] = static_cast<int>(code);
      break;
    }
  }
  // An axis whose own entry another axis took still gets a slot where a
  // slider is free, as DirectInput gives the sliders to the axes it has no
  // name for. A HID dial arrives as ABS_RUDDER, like a rudder: where
  // another axis took Rz (a throttle with a twist and a dial), it falls to
  // the next free slider, as Windows places a dial. A pad's triggers as
  // ABS_GAS and ABS_BRAKE (hid-microsoft's Xbox pads over Bluetooth) do the
  // same, after the sticks.
  for (const unsigned code : {ABS_RUDDER, ABS_THROTTLE, ABS_WHEEL, ABS_GAS, ABS_BRAKE}) {
    if (!abs[code] || taken[code]) continue;
    for (std::size_t slot = 6; slot < 8; ++slot)
      if (slots[slot] < 0) {
        slots[slot] = static_cast<int>(code);
        taken[code] = true;
        break;
      }
  }
  return slots;
}

void TStateMap::Map(libevdev* dev) {
  std::bitset<ABS_CNT> abs;
  for (unsigned code = 0; code < ABS_CNT; ++code)
    abs[code] = libevdev_has_event_code(dev, EV_ABS, code);
  FAxis = SlotCodes(abs);
  // Buttons in the controller's own order: from BTN_JOYSTICK up, then the
  // codes below it; the record has the first 128, the frames every one.
  FButtonCount = 0;
  for (unsigned code = BTN_JOYSTICK; code <= KEY_MAX; ++code)
    if (libevdev_has_event_code(dev, EV_KEY, code))
      FButtons[static_cast<std::size_t>(FButtonCount++)] = static_cast<int>(code);
  for (unsigned code = 0; code < BTN_JOYSTICK; ++code)
    if (libevdev_has_event_code(dev, EV_KEY, code))
      FButtons[static_cast<std::size_t>(FButtonCount++)] = static_cast<int>(code);
  for (unsigned hat = 0; hat < kHats; ++hat)
    FHatPresent[hat] = libevdev_has_event_code(dev, EV_ABS, ABS_HAT0X + 2 * hat) ||
                       libevdev_has_event_code(dev, EV_ABS, ABS_HAT0Y + 2 * hat);
  FNativeCount = 0;
  for (unsigned code = 0; code < ABS_CNT && FNativeCount < kMaxNativeAxes; ++code)
    if (libevdev_has_event_code(dev, EV_ABS, code))
      FNativeCodes[static_cast<std::size_t>(FNativeCount++)] = code;
}

int TStateMap::SlotOf(unsigned code) const {
  int found = kNoSlot;
  for (int slot = 0; slot < 8; ++slot)
    if (FAxis[static_cast<std::size_t>(slot)] == static_cast<int>(code)) found = slot;
  return found;
}

int TStateMap::Hats() const {
  int hats = 0;
  for (int hat = 0; hat < kHats; ++hat)
    if (FHatPresent[static_cast<std::size_t>(hat)]) hats = hat + 1;
  return hats;
}

// hid-input turns an ordinary hat switch into a -1..1 pair; some hats pass
// through as one axis with the device's own range (a flight stick's
// 0..239). That one is mapped linearly onto the circle as Windows does,
// and a value outside the range is the centre.
std::uint32_t TStateMap::HatPov(libevdev* dev, int hat) const {
  if (!FHatPresent[static_cast<std::size_t>(hat)]) return 0xFFFFFFFFu;
  const unsigned x = ABS_HAT0X + 2 * static_cast<unsigned>(hat);
  const unsigned y = ABS_HAT0Y + 2 * static_cast<unsigned>(hat);
  const input_absinfo* ax = libevdev_get_abs_info(dev, x);
  const bool pair = libevdev_has_event_code(dev, EV_ABS, y);
  if (ax && !pair && !(ax->minimum == -1 && ax->maximum == 1)) {
    if (ax->value < ax->minimum || ax->value > ax->maximum) return 0xFFFFFFFFu;
    const long long span = static_cast<long long>(ax->maximum) - ax->minimum + 1;
    return static_cast<std::uint32_t>((static_cast<long long>(ax->value) - ax->minimum) * 36000 /
                                      span);
  }
  return DirectionPov(Sign(dev, x), Sign(dev, y));
}

void TStateMap::Fill(libevdev* dev, DIJOYSTATE2& state) const {
  LONG* fields[8] = {&state.lX,  &state.lY,  &state.lZ,           &state.lRx,
                     &state.lRy, &state.lRz, &state.rglSlider[0], &state.rglSlider[1]};
  for (int slot = 0; slot < 8; ++slot) {
    const int code = FAxis[static_cast<std::size_t>(slot)];
    if (code < 0) continue;  // an axis the controller lacks reads 0
    const input_absinfo* abs = libevdev_get_abs_info(dev, static_cast<unsigned>(code));
    *fields[slot] = ScaleAxis(abs->value, abs->minimum, abs->maximum);
  }
  for (int hat = 0; hat < kHats; ++hat) state.rgdwPOV[hat] = HatPov(dev, hat);
  for (int b = 0; b < FButtonCount && b < 128; ++b)
    state.rgbButtons[b] = libevdev_get_event_value(dev, EV_KEY, ButtonCode(b)) ? 0x80 : 0;
}

void TStateMap::PushFrame(libevdev* dev, const input_event& syn, bool resync, TFrameRing& ring) {
  TFrame& f = FFrame;
  // A frame rebuilt after the kernel dropped events carries the stamp of the
  // dropped events, not of the state it holds: that state is the kernel's
  // as asked just now.
  f.TimeUs = resync
                 ? MonotonicUs()
                 : static_cast<std::int64_t>(syn.input_event_sec) * 1000000 + syn.input_event_usec;
  f.Resync = resync;
  for (int i = 0; i < FNativeCount; ++i)
    f.Values[static_cast<std::size_t>(i)] = libevdev_get_event_value(dev, EV_ABS, NativeCode(i));
  f.Buttons = {};
  for (int b = 0; b < FButtonCount; ++b)
    if (libevdev_get_event_value(dev, EV_KEY, ButtonCode(b)))
      f.Buttons[static_cast<std::size_t>(b / 64)] |= std::uint64_t{1} << (b % 64);
  for (int hat = 0; hat < kHats; ++hat) f.Pov[static_cast<std::size_t>(hat)] = HatPov(dev, hat);
  ring.Push(f);
}

void TStateMap::Describe(libevdev* dev, TNativeInfo& info) const {
  info.Vendor = static_cast<std::uint16_t>(libevdev_get_id_vendor(dev));
  info.Product = static_cast<std::uint16_t>(libevdev_get_id_product(dev));
  info.Version = static_cast<std::uint16_t>(libevdev_get_id_version(dev));
  info.Bus = static_cast<std::uint16_t>(libevdev_get_id_bustype(dev));
  const char* phys = libevdev_get_phys(dev);
  const char* uniq = libevdev_get_uniq(dev);
  info.Phys = phys ? phys : "";
  info.Uniq = uniq ? uniq : "";
  info.Axes.clear();
  for (int i = 0; i < NativeCount(); ++i) {
    const unsigned code = NativeCode(i);
    TNativeAxis axis;
    axis.Code = code;
    axis.Name = CodeName(EV_ABS, code);
    axis.Slot = SlotOf(code);
    if (const input_absinfo* a = libevdev_get_abs_info(dev, code)) {
      axis.SetValues(AxisValuesOf(*a));
      axis.Value = a->value;
    }
    info.Axes.push_back(std::move(axis));
  }
  info.Buttons.clear();
  for (int b = 0; b < ButtonCount(); ++b) info.Buttons.push_back(ButtonCode(b));
  info.Hats = Hats();
  info.Properties.clear();
  for (unsigned p = 0; p < INPUT_PROP_CNT; ++p)
    if (libevdev_has_property(dev, p)) info.Properties.push_back(p);
  info.Misc.clear();
  for (unsigned c = 0; c < MSC_CNT; ++c)
    if (libevdev_has_event_code(dev, EV_MSC, c)) info.Misc.push_back(c);
}

}  // namespace dinput::evdev
