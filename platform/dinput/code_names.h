// The names of the kernel's event codes, one table for the whole program:
// "ABS_X", "BTN_TRIGGER", "FF_RUMBLE". A code the kernel's headers do not
// name is written the same way everywhere: "KEY_0x2fe", "ABS_0x3f", and an
// axis just past ABS_MISC as "ABS_MISC+1" (where HID's unnamed usages land).
#pragma once

#include <string>
#include <string_view>

namespace dinput {

std::string CodeName(unsigned type, unsigned code);

// "INPUT_PROP_ACCELEROMETER", or "INPUT_PROP_0x1f" for one without a name.
std::string PropertyName(unsigned property);

// The code of a name, any case ("ABS_Z", "abs_z"), or a number ("2",
// "0x02") up to `max`; -1 for anything else.
int CodeFromName(unsigned type, std::string_view name, unsigned max);

}  // namespace dinput
