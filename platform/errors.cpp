/*
 * Turns text into a 32-bit integer in one pass: blanks, a sign and a base prefix are stripped from
 * the front in that order, then the digits gather in a 64-bit value whose final range check
 * depends on the base.
 */
#include "platform/errors.h"

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;  // leading blanks, as StrToInt allows
  text.remove_prefix(i);
  if (text.empty()) return std::nullopt;
  bool negative = false;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * base + digit;
    // Checking after each digit keeps the 64-bit value from wrapping, however long the text is.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  if (base == 16) {
    const auto bits = static_cast<std::uint32_t>(value);
    // Unsigned negation wraps, so "-$1" becomes 0xFFFFFFFF, which is -1.
    const auto v = static_cast<std::int32_t>(negative ? 0u - bits : bits);
    return v;
  }
  if (negative) {
    // The negative side reaches one further: -2147483648 passes here, while 2147483648 fails
    // below.
    if (value > 0x80000000ull) return std::nullopt;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(value));
  }
  if (value > 0x7FFFFFFFull) return std::nullopt;
  return static_cast<std::int32_t>(value);
}
