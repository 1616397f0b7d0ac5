// Keeping a tune for every program: a block of udev's hwdb (the form of its
// own 60-evdev.hwdb), which udev applies at every plug-in and boot.
//
//   # Thrustmaster T.16000M
//   evdev:input:b0003v044Fp0406e*
//    EVDEV_ABS_00=0:16383:0:0:0
//
// The match names bus, vendor and product in upper-case hex; the version is
// left open, as a firmware update changes it. The program's own file holds
// one such block per device and nothing else.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/dinput/axis_tune.h"

namespace tune {

inline constexpr char kHwdbFile[] = "/etc/udev/hwdb.d/61-tamric-axiscope.hwdb";
// The other file of the program's: the devices udev should call joysticks
// (input_id decides from the capabilities, which some controllers fool):
//
//   id-input:modalias:input:b0003v0D0Dp0E0E*
//    ID_INPUT=1
//    ID_INPUT_JOYSTICK=1
inline constexpr char kInputIdHwdbFile[] = "/etc/udev/hwdb.d/61-tamric-axiscope-input-id.hwdb";

std::string HwdbMatch(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product);
std::string InputIdMatch(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product);

// The block for a device: its name as a comment (printable characters only),
// the match, and one line per axis in code order.
std::string HwdbBlock(std::string_view name, std::uint16_t bus, std::uint16_t vendor,
                      std::uint16_t product, const std::map<unsigned, dinput::TAxisValues>& axes);

// The file with the block in place: the device's earlier block (found by its
// match line, with the comment lines just above it) replaced, or the block
// added at the end. Every other byte of the file stays as it was.
std::string MergeHwdb(std::string_view file, std::string_view block);

// Whether a file holds only such blocks: comments of printable characters,
// evdev match lines of this form, EVDEV_ABS_ lines below a match, blank
// lines; and is of a sane size. The privileged mode writes nothing else.
bool CheckHwdbFile(std::string_view text, std::string& error);
// The same for the id-input file: id-input match lines of that form, and
// below them only ID_INPUT=1, ID_INPUT_JOYSTICK=1 and
// ID_INPUT_ACCELEROMETER=0.
bool CheckInputIdHwdbFile(std::string_view text, std::string& error);

// For identical twins, which vendor and product cannot tell apart: a udev
// rule matched on the physical path (ID_PATH) of one of them.
std::string UdevRuleFor(std::string_view idPath,
                        const std::map<unsigned, dinput::TAxisValues>& axes);

}  // namespace tune
