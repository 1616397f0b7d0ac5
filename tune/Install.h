// Installing the hwdb file needs root. The program's privileged mode, run
// through pkexec (its polkit action installs with the program), checks that
// the file holds nothing but evdev blocks (or id-input blocks, for the file
// that makes udev call devices joysticks), writes it in place atomically,
// has udev rebuild its database and apply it to the device, and reads the
// axes back to confirm. Where polkit is not there, the same steps are
// shown as commands to run.
#pragma once

#include <string>
#include <vector>

namespace tune {

// --install-hwdb /dev/input/eventN, the file on standard input. Exit 0 when
// the device shows the values (or udev calls it a joystick), 1 when a step failed, 2 when the input
// was refused (nothing written then).
int RunInstallHwdb(const std::string& node);

// Whether the privileged mode can be reached through pkexec here.
bool PkexecAvailable();

// The commands that do the same by hand, for a file saved at `saved` to go
// to `target` (one of the program's two hwdb files).
std::string ManualInstallCommands(const std::string& saved, const std::string& node,
                                  const std::string& target);

}  // namespace tune

namespace tune {

// What udev applies to the device today: the EVDEV_ABS_ properties in its
// database for the node ("EVDEV_ABS_00=0:1023:0:0:0"), which come from a
// hwdb file or a rule, not from the device.
std::vector<std::string> UdevOverrides(const std::string& node);

// The other input devices connected now with the same bus, vendor and
// product as the node's: twins a hwdb block cannot tell apart.
int TwinsOf(const std::string& node);

// The node's physical path as udev names it (ID_PATH), or "".
std::string IdPathOf(const std::string& node);

}  // namespace tune
