// Every part of a pad besides its controls, as its device answers for
// them: the motion-sensor and touchpad nodes its driver adds, its lights
// (player lamps, a colour lightbar) and its battery. Asking changes nothing
// a game or another program sees.
#pragma once

#include <string>
#include <vector>

#include "platform/dinput/abilities.h"
#include "platform/dinput/parts.h"

namespace parts {

struct TPadParts {
  std::vector<dinput::TPartNode> Nodes;
  std::vector<dinput::TLight> Lights;
  std::vector<dinput::TBattery> Batteries;
  const dinput::TPartNode* Find(dinput::EPartRole role) const;
  bool Empty() const { return Nodes.empty() && Lights.empty() && Batteries.empty(); }
};

// Every part the device has, asked of it now; empty where it has none.
TPadParts PartsOf(dinput::IUnknown* device);

const char* RoleName(dinput::EPartRole role);
// The parts in a few words, for a compact place (the overview's panel):
// "motion sensors, touchpad · battery 55%, discharging"; "" without any.
std::string PartsSummary(const TPadParts& parts);
// One line for the battery: "62%, discharging", "Low, charging".
std::string BatteryText(const dinput::TBattery& battery);
// One line for a light: "input7:rgb:indicator 255/255 (red 0, green 0, blue 64)".
std::string LedText(const dinput::TLight& led);
// The parts as the terminal and the window list them, a line each, every
// name from the device made printable:
//   part: motion sensors /dev/input/event6 "... Motion Sensors"
//   battery: ps-controller-battery-00:11:22:33:44:55 55%, discharging
//   led: input7:white:player-1 1/1
std::vector<std::string> PartLines(const TPadParts& parts);

}  // namespace parts
