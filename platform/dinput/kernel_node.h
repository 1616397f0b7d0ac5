// A controller's kernel event node looked at from outside the layer, the way
// a game would (the diagnosis, the doors, the recorder): nothing here holds
// it. A device of the layer answers the same through its abilities.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dinput/parts.h"

struct libevdev;

namespace dinput {

// The fuzz the device itself has, by axis code, where a live copy of this
// program holds it: the kernel shows that copy's 0 then, and its journal
// keeps the device's own. Empty when no copy holds the node.
std::map<unsigned, int> HolderFuzzOfNode(const std::string& node, libevdev* dev, int fd);

// Every part of the pad behind an event node besides its controls, as the
// kernel shows them in sysfs: nothing is opened, nothing another program
// sees is changed by looking.
struct TNodeParts {
  std::string Device;  // the sysfs folder of the device the nodes hang from
  std::vector<TPartNode> Nodes;
  std::vector<TLight> Lights;
  std::vector<TBattery> Batteries;
};
// The parts of the pad whose event node is `node` ("/dev/input/event5"). A
// part's node shares the pad's parent device in sysfs, and its port path
// and serial where the pad has them (found by the device they hang from,
// never by name). `sys` is the sysfs root (tests give a tree of their own).
TNodeParts PartsOfNode(const std::string& node, const std::string& sys = "/sys");

// The event nodes in `dir` ("/dev/input", or sysfs's "/sys/class/input"):
// their names ("event5"), in event-number order; nothing is opened.
std::vector<std::string> EventNodeNames(const std::string& dir);

// An input node with these bus and ids that is a keyboard (a keyboard's
// keys) or a mouse (mouse buttons), named with which ("" where none is):
// a rule or hwdb block that matches by ids would take it in too. A mouse
// of the HID device that `own` (a controller's event node) belongs to is
// its own part (a pad's touchpad), not counted; a keyboard always is (its
// keys reach the controller's raw node). `sysDir` is sysfs's input class
// folder.
std::string KeyboardOrMouseWithIds(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product,
                                   const std::string& sysDir = "/sys/class/input",
                                   const std::string& own = "");

// Whether an event node is a part of a pad rather than a controller of its
// own: a motion sensor (INPUT_PROP_ACCELEROMETER), read from sysfs.
bool IsMotionNode(const std::string& node, const std::string& sys = "/sys");

// The udev rule that lets the user at the seat read a pad's motion
// sensors: the seat's rules give joysticks to the user at the seat, not
// accelerometers, so games and emulators often may not read them.
std::string MotionAccessRule(std::uint16_t vendor, std::uint16_t product);
// A part's event node opened as the devices of the layer open it (its own
// reader, stamps on CLOCK_MONOTONIC): null with the errno where it cannot.
std::unique_ptr<IPartStream> OpenPartNode(const std::string& node, TResult& result);

// The udev rule that lets the seat's users set the lights of the device
// whose sysfs folder is `device`.
std::string LightsRuleOf(const std::string& device);

}  // namespace dinput
