// Every game controller the kernel has, physical and virtual, as sysfs and
// the device folder show it to anyone: nothing is opened, so a node this
// user may not read is found all the same (that is often the answer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace games {

struct TGameController {
  std::string Node;  // "/dev/input/event5"
  std::string Name;  // the kernel's, as the device gave it (not made printable)
  std::uint16_t Bus = 0, Vendor = 0, Product = 0;
  // Made by a program (uinput: Steam, a remapper) rather than hanging from
  // a bus; Steam's own virtual pad is 28de:11ff.
  bool Virtual = false;
  std::string Js;      // its joydev node ("/dev/input/js0"), "" for none
  std::string Hidraw;  // the raw node of the HID device it comes from, "" for none
  int Axes = 0, Hats = 0,
      Buttons = 0;  // absolute axes (hats apart) and buttons, from its capabilities
  // udev calls it a joystick (its database, or its rules where udev has
  // no entry), and why not where it does not.
  bool UdevJoystick = false;
  std::string UdevReason;
  // What this user may do with its nodes.
  bool ReadEvent = false, ReadJs = false, OpenHidraw = false;

  bool SteamVirtualPad() const { return Vendor == 0x28de && Product == 0x11ff; }
};

// The game controllers in `dev`/input, in event-number order: the nodes
// this program's listing takes for controllers (a pad's motion sensors and
// touchpad are parts of it, not controllers).
std::vector<TGameController> FindGameControllers();

// "054c:0ce6"
std::string VidPid(std::uint16_t vendor, std::uint16_t product);

}  // namespace games
