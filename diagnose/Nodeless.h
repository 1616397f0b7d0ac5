// A pad that gets no controller: a HID device that declares a game
// controller but has no event node, because the driver that matches its
// ids failed to set it up (hid-nintendo gives up on a pad that does not
// answer its subcommands), or because hid-generic took it in place of its
// own driver. What sysfs says of it: which driver holds it, which driver
// matches its ids (the kernel's module aliases), and what to try.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diagnose/HidDescriptor.h"

namespace diagnose {

struct TNodelessPad {
  std::string Device;  // its folder in sysfs (/sys/bus/hid/devices/0005:057E:2009.0003)
  std::string Name;    // the device's own (not made printable)
  std::uint16_t Bus = 0, Vendor = 0, Product = 0;
  std::string Holder;    // the driver bound to it, "" for none
  std::string Matches;   // the module whose aliases match its ids, "" for none but hid-generic
  bool HasNode = false;  // an event node hangs from it
  std::string Why, Try;
};

// The HID devices under `sys`/bus/hid/devices that declare a game
// controller (a joystick or game pad collection in their report
// descriptor) and have no event node, or are held by hid-generic while a
// driver of their own matches them; and those no driver holds that a
// driver of their own matches (its probe failed: the kernel no longer
// shows their descriptor). `aliases` is the kernel's
// modules.alias ("" for the running kernel's).
std::vector<TNodelessPad> FindNodelessPads(const std::string& sys = "/sys",
                                           const std::string& aliases = "");

// "no controller: \"Pro Controller\" 057e:2009 over bluetooth: ... (try: ...)"
std::string NodelessLine(const TNodelessPad& pad);

}  // namespace diagnose
