/*
 * Converts the kernel's description of an absolute axis to five plain values and back, and parses,
 * checks and prints such values as colon-separated text. ParseAxisTune turns text into a tune, and
 * Over lays that tune on the axis's present values. CheckAxisValues needs all five values, so a
 * partly filled tune has to go through Over first. Nothing here touches a device.
 */
#include "platform/dinput/axis_tune.h"

#include <charconv>
#include <vector>

namespace dinput {

TAxisValues AxisValuesOf(const input_absinfo& abs) {
  return {abs.minimum, abs.maximum, abs.resolution, abs.fuzz, abs.flat};
}

void PutAxisValues(const TAxisValues& v, input_absinfo& abs) {
  abs.minimum = v.Min;
  abs.maximum = v.Max;
  abs.resolution = v.Resolution;
  abs.fuzz = v.Fuzz;
  abs.flat = v.Flat;
}

TAxisValues TAxisTune::Over(const TAxisValues& now) const {
  TAxisValues v = now;
  if (Min) v.Min = *Min;
  if (Max) v.Max = *Max;
  if (Resolution) v.Resolution = *Resolution;
  if (Fuzz) v.Fuzz = *Fuzz;
  if (Flat) v.Flat = *Flat;
  return v;
}

bool ParseAxisTune(std::string_view text, TAxisTune& out, std::string& error) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = text.find(':', start);
    fields.push_back(text.substr(start, colon == std::string_view::npos ? colon : colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (fields.size() != 5) {
    error = "expected min:max:res:fuzz:flat (5 fields, empty ones kept), got " +
            std::to_string(fields.size()) + " field" + (fields.size() == 1 ? "" : "s");
    return false;
  }
  static constexpr const char* kNames[] = {"min", "max", "res", "fuzz", "flat"};
  std::optional<std::int32_t>* slots[] = {&out.Min, &out.Max, &out.Resolution, &out.Fuzz,
                                          &out.Flat};
  // Cleared only once the field count is right: a wrong count leaves the caller's tune untouched,
  // while a bad number further on leaves the fields before it set. An empty field stays unset, so
  // ":::0:0" sets fuzz and flat to 0 and nothing else.
  out = TAxisTune{};
  for (std::size_t i = 0; i < 5; ++i) {
    const std::string_view f = fields[i];
    if (f.empty()) continue;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(f.data(), f.data() + f.size(), value);
    if (ec == std::errc::result_out_of_range) {
      error = std::string(kNames[i]) + " is out of range: " + std::string(f);
      return false;
    }
    // from_chars stops at the first character it cannot use: "12x" gives 12 with end short of the
    // field, which the second test turns away.
    if (ec != std::errc() || end != f.data() + f.size()) {
      error = std::string(kNames[i]) + " is not a whole number: \"" + std::string(f) + "\"";
      return false;
    }
    *slots[i] = value;
  }
  return true;
}

std::string CheckAxisValues(const TAxisValues& v) {
  if (v.Min > v.Max)
    return "min " + std::to_string(v.Min) + " is above max " + std::to_string(v.Max);
  if (v.Resolution < 0) return "res must not be negative";
  if (v.Fuzz < 0) return "fuzz must not be negative";
  if (v.Flat < 0) return "flat must not be negative";
  // Taken in 64 bits, as the full 32-bit range spans 4294967295. When min equals max the span is
  // 0, so fuzz and flat must be 0 too.
  const std::int64_t span = std::int64_t{v.Max} - v.Min;
  if (v.Fuzz > span) return "fuzz " + std::to_string(v.Fuzz) + " is wider than the range";
  if (v.Flat > span) return "flat " + std::to_string(v.Flat) + " is wider than the range";
  return {};
}

std::string AxisValuesText(const TAxisValues& v) {
  return std::to_string(v.Min) + ":" + std::to_string(v.Max) + ":" + std::to_string(v.Resolution) +
         ":" + std::to_string(v.Fuzz) + ":" + std::to_string(v.Flat);
}

}  // namespace dinput
