// The values the kernel applies to an absolute axis for every program that
// reads it: its range, resolution, fuzz (a move smaller than it is dropped)
// and flat (a dead zone around the centre). A tune names some of them; the
// ones it leaves empty stay as they are.
#pragma once

#include <linux/input.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dinput {

struct TAxisValues {
  std::int32_t Min = 0, Max = 0, Resolution = 0, Fuzz = 0, Flat = 0;
  bool operator==(const TAxisValues&) const = default;
};

// The one converter between the kernel's absinfo and the five values
// (the axis's value itself is no value of these).
TAxisValues AxisValuesOf(const input_absinfo& abs);
void PutAxisValues(const TAxisValues& v, input_absinfo& abs);

struct TAxisTune {
  std::optional<std::int32_t> Min, Max, Resolution, Fuzz, Flat;
  // The values after the tune, from the values now.
  TAxisValues Over(const TAxisValues& now) const;
  bool Empty() const { return !Min && !Max && !Resolution && !Fuzz && !Flat; }
  // The tune that sets every value to `v`.
  static TAxisTune Every(const TAxisValues& v) {
    return {v.Min, v.Max, v.Resolution, v.Fuzz, v.Flat};
  }
};

// "min:max:res:fuzz:flat", the field order of udev's EVDEV_ABS_ lines; an
// empty field is left as it is ("::: 0:0" keeps the range). False, with the
// reason, for anything else: text, a missing or extra field, a number out
// of range.
bool ParseAxisTune(std::string_view text, TAxisTune& out, std::string& error);

// What the kernel would misread: a range whose minimum is above its maximum,
// a negative fuzz, flat or resolution, a fuzz or flat wider than the range.
// "" when the values are sound.
std::string CheckAxisValues(const TAxisValues& v);

// The five fields as udev writes them: "min:max:res:fuzz:flat".
std::string AxisValuesText(const TAxisValues& v);

}  // namespace dinput
