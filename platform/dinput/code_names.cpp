/*
 * Turns evdev type and code numbers into text names and back, asking libevdev's tables first and
 * falling back to a numeric spelling when they have no name.
 */
#include "platform/dinput/code_names.h"

#include <libevdev/libevdev.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dinput {

std::string CodeName(unsigned type, unsigned code) {
  const char* name = libevdev_event_code_get_name(type, code);
  // ABS_RESERVED counts as nameless, so code 0x2e falls through to the next test and comes out as
  // "ABS_MISC+6" (0x2e - 0x28).
  if (name && std::strcmp(name, "ABS_RESERVED") != 0) return name;
  if (type == EV_ABS && code > ABS_MISC && code < ABS_MT_SLOT)
    return "ABS_MISC+" + std::to_string(code - ABS_MISC);
  const char* typeName = libevdev_event_type_get_name(type);
  std::string prefix = typeName && std::strncmp(typeName, "EV_", 3) == 0 ? typeName + 3 : "EV";
  char text[32];
  std::snprintf(text, sizeof(text), type == EV_KEY ? "%s_0x%03x" : "%s_0x%02x", prefix.c_str(),
                code);
  return text;
}

std::string PropertyName(unsigned property) {
  if (const char* name = libevdev_property_get_name(property)) return name;
  char text[32];
  std::snprintf(text, sizeof(text), "INPUT_PROP_0x%02x", property);
  return text;
}

int CodeFromName(unsigned type, std::string_view name, unsigned max) {
  std::string upper(name);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const int code = libevdev_event_code_from_name(type, upper.c_str());
  if (code >= 0) return code;
  const std::string text(name);
  char* end = nullptr;
  const long n = std::strtol(text.c_str(), &end, 0);
  // The whole text must be a number: base 0 reads "0x10" as 16 and "010" as 8, and the empty check
  // stops "" from passing as 0.
  return !text.empty() && *end == '\0' && n >= 0 && static_cast<unsigned long>(n) <= max
             ? static_cast<int>(n)
             : -1;
}

}  // namespace dinput
