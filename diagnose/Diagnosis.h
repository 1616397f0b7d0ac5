// "Will my games see it?": a checklist of one controller's event node, a
// verdict per line with the facts and, where there is one, the fix.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dinput/udev_rules.h"
#include "sdl/SdlLayout.h"

namespace diagnose {

enum class EVerdict { Ok, Warning, Problem };

struct TCheck {
  EVerdict Verdict = EVerdict::Ok;
  std::string Title;  // what was checked
  std::string Facts;  // what was found
  std::string Fix;    // what to do, "" when nothing
  // The id-input hwdb block that makes udev call it a joystick, where that
  // is the fix: the privileged mode installs it.
  std::string HwdbBlock;
};

// Reads what sysfs, udev's database and the nodes say of /dev/input/eventN.
std::vector<TCheck> Diagnose(const std::string& node);

// The udev rule that gives the user at the seat a controller's event node
// (and its joydev node) or its HID device's raw node, by bus, vendor and
// product; kept in kSeatAccessRulesFile.
enum class ESeatNode { Event, Hidraw };
std::string SeatAccessRule(ESeatNode node, std::uint16_t bus, std::uint16_t vendor,
                           std::uint16_t product);
constexpr const char* kSeatAccessRulesFile = "# /etc/udev/rules.d/70-tamric-axiscope-uaccess.rules";
// Why no rule is proposed: a keyboard or mouse on the machine has the same
// bus and ids (it is named), other than the parts of the controller's own
// HID device (`own`, its event node); "" where none has. `sysDir` is
// sysfs's input class folder.
std::string NoSeatAccessRule(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product,
                             const std::string& own,
                             const std::string& sysDir = "/sys/class/input");
// The rules to propose, headed by their file (the event node's, and with
// `hidraw` the raw node's), or why none is: a keyboard or mouse on the
// machine has the same bus and ids. `sysDir` is sysfs's input class folder.
std::string SeatAccessRules(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product,
                            bool hidraw, const std::string& own,
                            const std::string& sysDir = "/sys/class/input");

// One line per check ("OK", "warning", "PROBLEM"), the facts and the fix
// indented below it.
std::string DiagnosisText(const std::vector<TCheck>& checks);

// The checks that need no kernel, for a device's absolute axes (by code,
// with the device's own values).
//
// Hats and axes on codes games misread: hat pairs SDL takes for axes, half
// hats, a hat sent as one axis, axes on ABS_MISC and above (multitouch codes
// among them), and fewer hats than the HID descriptor declares (-1: no
// descriptor).
TCheck HatsAndCodes(const std::map<unsigned, dinput::TAxisValues>& abs, int declaredHats);

// joydev's correction of one js axis (struct js_corr): its type and the
// four coefficients of a broken-line correction.
struct TJsCorrection {
  int Type = 0;  // JS_CORR_NONE, JS_CORR_BROKEN
  std::array<int, 4> Coef{};
};
// udev's verdict: its database where udev has handled the node (what games
// see), its rules on the capabilities for the reason, and the hwdb block
// that marks a controller udev does not call a joystick.
TCheck UdevClassification(const dinput::evdev::TCapabilities& caps,
                          const std::map<std::string, std::string>& udev, const std::string& name,
                          std::uint16_t bus, std::uint16_t vendor, std::uint16_t product);

// Each js axis (its absolute code, in js order) against the correction the
// kernel sets up from the device's range: a loaded calibration (jscal)
// changes what programs reading js nodes see.
TCheck JoydevCorrection(const std::vector<unsigned>& jsAxes,
                        const std::vector<TJsCorrection>& corrections,
                        const std::map<unsigned, dinput::TAxisValues>& abs);

// SDL's numbers of every control, runs of consecutive ones together:
// "axes: a0 ABS_X, ...; hats: h0 ABS_HAT0X/ABS_HAT0Y; buttons: b0-b11
// BTN_TRIGGER...BTN_BASE6".
std::string SdlControlsText(const sdl::TSdlLayout& layout);

// An absolute code's name: libevdev's, "ABS_MISC+3" where the kernel's
// header has none.
std::string AbsCodeName(unsigned code);

}  // namespace diagnose
