/*
 * Builds the list of game controllers from sysfs, udev's data and permission checks on the device
 * nodes. FindGameControllers walks the event nodes, drops those that are no controller or only a
 * motion sensor, and fills one TGameController for each node left.
 */
#include "games/Controllers.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/dinput/kernel_node.h"
#include "platform/dinput/udev_rules.h"
#include "platform/udev_db.h"

namespace games {
namespace {

// Text without hex digits gives 0, and a larger number is cut to its low 16 bits.
std::uint16_t Hex16(const std::string& path) {
  return static_cast<std::uint16_t>(std::strtoul(SysfsLine(path).c_str(), nullptr, 16));
}

}  // namespace

std::string VidPid(std::uint16_t vendor, std::uint16_t product) {
  char text[16];
  std::snprintf(text, sizeof(text), "%04x:%04x", vendor, product);
  return text;
}

std::vector<TGameController> FindGameControllers() {
  const std::string sys = "/sys", dev = "/dev";
  std::vector<TGameController> out;
  for (const std::string& event : dinput::EventNodeNames(sys + "/class/input")) {
    const std::string node = dev + "/input/" + event;
    dinput::evdev::TCapabilities caps;
    const std::string input = sys + "/class/input/" + event + "/device/";
    if (!dinput::evdev::SysfsCapabilities(node, caps)) continue;
    if (!dinput::evdev::IsGameController(caps) || dinput::IsMotionNode(node, sys)) continue;
    TGameController c;
    c.Node = node;
    c.Name = SysfsLine(input + "name");
    c.Bus = Hex16(input + "id/bustype");
    c.Vendor = Hex16(input + "id/vendor");
    c.Product = Hex16(input + "id/product");
    char resolved[PATH_MAX];
    // The class entry is a symbolic link, and its target shows what the device hangs from. If it
    // cannot be resolved, Virtual stays false.
    if (realpath((sys + "/class/input/" + event).c_str(), resolved))
      // uinput's devices hang from the virtual input folder; uhid's (a
      // Bluetooth pad through bluez among them) from the uhid device.
      c.Virtual = std::string(resolved).find("/devices/virtual/input/") != std::string::npos;
    if (const std::string js = SysfsEntry(input, "js"); !js.empty()) c.Js = dev + "/input/" + js;
    // One device folder further up than the js node: the hidraw node belongs to the HID device,
    // the input device's parent.
    if (const std::string raw = SysfsEntry(input + "device/hidraw/", "hidraw"); !raw.empty())
      c.Hidraw = dev + "/" + raw;
    for (unsigned code = 0; code < ABS_CNT; ++code)
      if (caps.Abs.test(code)) {
        // A hat has an X and a Y code, and only the even one, X, is counted. Codes 0 to 5 with 16
        // and 17 make 6 axes and 1 hat.
        if (code >= ABS_HAT0X && code <= ABS_HAT3Y)
          c.Hats += code % 2 == 0 ? 1 : 0;
        else
          ++c.Axes;
      }
    for (unsigned code = BTN_MISC; code < KEY_CNT; ++code)
      if (caps.Keys.test(code)) ++c.Buttons;
    const auto udev = UdevProperties(node);
    const dinput::evdev::TNodeVerdict verdict = dinput::evdev::UdevVerdictOfNode(caps, udev);
    const dinput::evdev::TUdevVerdict& rules = verdict.Rules;
    // udev's database decides where it has handled the node; otherwise the verdict of the rules
    // stands in for it.
    if (verdict.Handled) {
      c.UdevJoystick = verdict.Joystick;
      c.UdevReason = c.UdevJoystick
                         ? ""
                         : "udev's database has no ID_INPUT_JOYSTICK for it (" + rules.Reason + ")";
    } else {
      c.UdevJoystick = rules.Joystick;
      c.UdevReason =
          rules.Joystick ? "" : "udev's rules do not call it a joystick (" + rules.Reason + ")";
    }
    c.ReadEvent = access(node.c_str(), R_OK) == 0;
    c.ReadJs = !c.Js.empty() && access(c.Js.c_str(), R_OK) == 0;
    // Asks for writing as well as reading, unlike the two checks above.
    c.OpenHidraw = !c.Hidraw.empty() && access(c.Hidraw.c_str(), R_OK | W_OK) == 0;
    out.push_back(std::move(c));
  }
  return out;
}

}  // namespace games
