// What a HID report descriptor (sysfs report_descriptor) says a device has,
// before the kernel maps it: here, its buttons and hat switches. A device can declare more
// buttons than the kernel gives codes to (older kernels stop at 80 joystick
// buttons), and the diagnosis names the ones that are lost.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace diagnose {

struct THidButtons {
  int Count = 0;       // distinct button usages in input reports
  int Highest = 0;     // the highest button number among them
  int Hats = 0;        // hat switches in input reports
  bool Valid = false;  // the descriptor was read to its end without a fault
  std::string Fault;   // otherwise where it stopped making sense
};

// Walks the descriptor's items (main, global and local; long items are
// skipped) and counts the distinct usages of the Button page (0x09) that
// input items (not constant ones) carry: a usage range for an array field,
// or as many usages as the field has reports for a variable one.
THidButtons CountHidButtons(const std::uint8_t* data, std::size_t size);

// The descriptor item by item, as hid-decode and the USB-IF's tool print
// it: the item's bytes, then its name and value ("Usage Page (0x01)",
// "Input (Data,Var,Abs)"), indented by the collections it is in.
std::string DecodeHidItems(const std::uint8_t* data, std::size_t size);

// Whether a report descriptor declares a joystick, game pad or
// multi-axis controller (an application collection of the generic
// desktop page's usage 4, 5 or 8).
bool DeclaresGameController(const std::uint8_t* data, std::size_t size);

}  // namespace diagnose
