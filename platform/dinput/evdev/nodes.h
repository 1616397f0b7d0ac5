// The event nodes in the input folder: which are game controllers, who each
// one is (name, ids, port path, serial, USB product string, driver), twins
// told apart, and which nodes this program holds open.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/dinput/dinput.h"
#include "platform/dinput/udev_rules.h"

struct libevdev;

namespace dinput::evdev {

struct TNodeInfo {
  std::string Path;
  DIDEVICEINSTANCEA Instance;
  std::string Identity;  // bus, vendor, product, phys and uniq
  std::string Key;       // the identity, and "#n" for the n-th twin
};

class TNodes {
 public:
  explicit TNodes(std::string dir) : FDir(std::move(dir)) {}
  const std::string& Dir() const { return FDir; }

  // Opens a node for reading and writing (reading only where writing is
  // refused), non-blocking; a node the user may not open is said once.
  int Open(const std::string& path);
  // The game controllers in the folder, in event-number order.
  std::vector<TNodeInfo> Scan();

  // The nodes the devices of this program have open. A node is held only
  // while the descriptor still refers to it: after an unplug the kernel may
  // give the same name to another controller, which a dead descriptor (of a
  // device nobody polls) must not keep out.
  void Hold(const std::string& path, int fd) { FHeld.emplace(path, fd); }
  void Release(const std::string& path, int fd);
  bool Held(const std::string& path) const;

 private:
  std::string FDir;
  // What each node was found to be, by the input device behind it: a game
  // controller's identity, or nothing for any other device.
  struct TKnownNode {
    std::string Input;  // "input17"
    std::optional<TNodeInfo> Info;
  };
  std::map<std::string, TKnownNode> FKnown;  // by node name ("event5")
  std::set<std::string> FReported;           // nodes already said to be unreadable
  std::multimap<std::string, int> FHeld;     // path, descriptor
};

TCapabilities CapabilitiesOf(libevdev* dev);
// The identity of a game controller's node; false for any other node.
bool IdentifyNode(const std::string& path, libevdev* dev, TNodeInfo& out);
// The driver bound to the device behind an event node ("hid-generic").
std::string DriverOf(const std::string& node);

}  // namespace dinput::evdev
