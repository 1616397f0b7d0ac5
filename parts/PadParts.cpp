/*
 * Gathers what a device says of its extra parts into one value, then words it for people. PartsOf
 * takes the snapshot; the text functions work from that copy and never ask the device again, so
 * fresh figures need a fresh snapshot. The short summary and the full listing share the wording of
 * roles and batteries.
 */
#include "parts/PadParts.h"

#include <cctype>

#include "platform/text.h"

namespace parts {

using dinput::EPartRole;

// The first node of the role wins. The pointer goes into Nodes and dies with it; null means no
// such node.
const dinput::TPartNode* TPadParts::Find(EPartRole role) const {
  for (const dinput::TPartNode& s : Nodes)
    if (s.Role == role) return &s;
  return nullptr;
}

TPadParts PartsOf(dinput::IUnknown* device) {
  TPadParts out;
  if (dinput::IPadParts* parts = dinput::PadPartsOf(device)) {
    out.Nodes = parts->PartNodes();
    out.Batteries = parts->Batteries();
  }
  if (dinput::ILights* lights = dinput::LightsOf(device)) out.Lights = lights->Lights();
  return out;
}

const char* RoleName(EPartRole role) {
  // Without a default label a compiler can warn when a new role is left out here.
  switch (role) {
    case EPartRole::Motion: return "motion sensors";
    case EPartRole::Touchpad: return "touchpad";
    case EPartRole::Other: break;
  }
  return "other";
}

std::string PartsSummary(const TPadParts& parts) {
  std::string text;
  for (const dinput::TPartNode& s : parts.Nodes)
    if (s.Role != EPartRole::Other)
      text += (text.empty() ? "" : ", ") + std::string(RoleName(s.Role));
  // Lights and nodes of other roles are left out of this short form.
  for (const dinput::TBattery& b : parts.Batteries)
    text += (text.empty() ? "" : " \u00b7 ") + ("battery " + BatteryText(b));
  return text;
}

std::string BatteryText(const dinput::TBattery& battery) {
  std::string text = battery.Capacity         ? std::to_string(*battery.Capacity) + "%"
                     : !battery.Level.empty() ? battery.Level
                                              : std::string("level unknown");
  std::string status = battery.Status;
  // The cast matters: tolower is undefined for a negative char. Lower case also lets "Unknown"
  // match the test below, so a battery with no figures reads just "level unknown".
  for (char& c : status) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!status.empty() && status != "unknown") text += ", " + status;
  return text;
}

std::string LedText(const dinput::TLight& led) {
  std::string text =
      led.Name + " " + std::to_string(led.Brightness) + "/" + std::to_string(led.MaxBrightness);
  if (!led.Colours.empty()) {
    text += " (";
    // Intensities is read by the index of Colours, so it must be at least as long.
    for (std::size_t i = 0; i < led.Colours.size(); ++i)
      text += (i ? ", " : "") + led.Colours[i] + " " + std::to_string(led.Intensities[i]);
    text += ")";
  }
  return text;
}

std::vector<std::string> PartLines(const TPadParts& parts) {
  std::vector<std::string> lines;
  for (const dinput::TPartNode& s : parts.Nodes)
    lines.push_back(std::string("part: ") + RoleName(s.Role) + " " + s.Node + " \"" +
                    Printable(s.Name) + "\"");
  for (const dinput::TBattery& b : parts.Batteries)
    lines.push_back("battery: " + Printable(b.Name) + " " + Printable(BatteryText(b)));
  for (const dinput::TLight& l : parts.Lights)
    lines.push_back("led: " + Printable(LedText(l)) +
                    (l.Writable ? "" : " (only root may set it)"));
  return lines;
}

}  // namespace parts
