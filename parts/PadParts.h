// Every part of a pad besides its controls, as the kernel shows them: the
// motion-sensor and touchpad nodes its driver adds (found by the device they
// hang from, never by name), its LEDs (player lamps, a colour lightbar) and
// its battery. All read from sysfs, so nothing is opened and nothing a game
// or another program sees is changed by looking.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/dinput/evdev/led_settings.h"

namespace parts {

enum class ESiblingRole { Motion, Touchpad, Other };

// An event node that hangs from the same device as the pad's.
struct TSibling {
  std::string Node;  // "/dev/input/event7"
  std::string Name;  // the kernel's, as the device gave it (not made printable)
  ESiblingRole Role = ESiblingRole::Other;
};

using TLed = dinput::evdev::TLedSetting;

struct TBattery {
  std::string Name;             // "ps-controller-battery-00:11:22:33:44:55"
  std::optional<int> Capacity;  // percent, where the driver says it
  std::string Level;            // capacity_level ("Normal", "Low") where that is all there is
  std::string Status;           // "Charging", "Discharging", "Full", "Not charging", "Unknown"
};

struct TPadParts {
  std::string Device;  // the sysfs folder of the device the nodes hang from
  std::vector<TSibling> Siblings;
  std::vector<TLed> Leds;
  std::vector<TBattery> Batteries;
  const TSibling* Find(ESiblingRole role) const;
};

// The parts of the pad whose event node is `node` ("/dev/input/event5"). A
// sibling shares the pad's parent device in sysfs, and its port path and
// serial where the pad has them. `sys` is the sysfs root (tests give a
// tree of their own).
TPadParts FindPadParts(const std::string& node, const std::string& sys = "/sys");

// Whether an event node is a part of a pad rather than a controller of its
// own: a motion sensor (INPUT_PROP_ACCELEROMETER), read from sysfs.
bool IsMotionNode(const std::string& node, const std::string& sys = "/sys");

// The udev rule that lets the user at the seat read a pad's motion
// sensors: the seat's rules give joysticks to the user at the seat, not
// accelerometers, so games and emulators often may not read them.
std::string MotionAccessRule(std::uint16_t vendor, std::uint16_t product);

const char* RoleName(ESiblingRole role);
// The parts in a few words, for a compact place (the overview's panel):
// "motion sensors, touchpad · battery 55%, discharging"; "" without any.
std::string PartsSummary(const TPadParts& parts);
// One line for the battery: "62%, discharging", "Low, charging".
std::string BatteryText(const TBattery& battery);
// One line for an LED: "input7:rgb:indicator 255/255 (red 0, green 0, blue 64)".
std::string LedText(const TLed& led);
// The parts as the terminal and the window list them, a line each, every
// name from the device made printable:
//   part: motion sensors /dev/input/event6 "... Motion Sensors"
//   battery: ps-controller-battery-00:11:22:33:44:55 55%, discharging
//   led: input7:white:player-1 1/1
std::vector<std::string> PartLines(const TPadParts& parts);

}  // namespace parts
