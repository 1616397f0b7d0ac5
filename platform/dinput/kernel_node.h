// A controller's kernel event node looked at from outside the layer, the way
// a game would (the diagnosis, the recorder): nothing here holds it.
#pragma once

#include <map>
#include <string>

struct libevdev;

namespace dinput {

// The fuzz the device itself has, by axis code, where a live copy of this
// program holds it: the kernel shows that copy's 0 then, and its journal
// keeps the device's own. Empty when no copy holds the node.
std::map<unsigned, int> HolderFuzzOfNode(const std::string& node, libevdev* dev, int fd);

}  // namespace dinput
