// udev's database entry of a device node (/run/udev/data/c<major>:<minor>):
// the properties udev's rules and hwdb gave it, as it has them now.
#pragma once

#include <map>
#include <string>

// "ID_INPUT_JOYSTICK" -> "1", ...; empty when udev has nothing for the node
// (not a character device, no udev running).
std::map<std::string, std::string> UdevProperties(const std::string& node);

// The first line of a sysfs attribute ("054c", a device's name), at most
// 4096 bytes; "" where it cannot be read.
std::string SysfsLine(const std::string& path);

// The first entry of a sysfs folder whose name starts with `prefix` and goes
// on past it ("js0" in an input device's folder for "js"), or "".
std::string SysfsEntry(const std::string& dir, const std::string& prefix);
