// The error a window handler raises; one place shows it in the error box.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string_view>

class TAppError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A 32-bit signed integer as the settings file and the limit edit take it:
// decimal with an optional sign, or hexadecimal after "0x" or "$" (the 32-bit
// pattern, so $FFFFFFFF is -1). Anything else, or a number that does not fit,
// gives nothing.
std::optional<std::int32_t> ParseInt32(std::string_view text);
