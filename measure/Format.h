// One formatter per figure, shared by the details window and the terminal
// commands, so both always say the same thing the same way.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "measure/ReportStats.h"
#include "platform/dinput/native.h"
#include "platform/text.h"

// A device's own string (name, phys, uniq) made safe for a terminal: control
// characters, bidirectional marks and bytes that are no UTF-8 are written
// visibly as \xNN or \u{NNNN} (and a backslash as \\), so a name can
// neither drive the terminal nor fake another line.

// "X" ... "Slider2", or "-" for an axis that feeds no slot.
std::string SlotName(int slot);
// ceil(log2(max - min + 1)): the bits a native range needs.
int RangeBits(std::int32_t min, std::int32_t max);
// "%.1f"
std::string FormatHz(double hz);
// "usb", "bluetooth", ... or the number.
std::string BusName(std::uint16_t bus);
// " (/dev/input/event5)" after a controller's name; a node that is no path
// (a backend's own word for it, already in brackets) as it is.
std::string NodeSuffix(const std::string& node);
// "1234:5678"
std::string VidPid(const dinput::TNativeInfo& info);
// A hat in the terminal's numbers: hundredths of a degree, -1 when centred
// (DirectInput's 0xFFFFFFFF).
std::string PovNumber(std::uint32_t pov);
// A POV value as a direction: "N", "NE" ... or "centre", else the degrees.
std::string PovName(std::uint32_t pov);

// The identity, one "key: value" line each: name, VID:PID, version, bus,
// node, phys, uniq, driver.
std::string InfoIdentity(const dinput::TNativeInfo& info);
// "ABS_X slot=X min=0 max=1023 bits=10 fuzz=3 flat=63 res=0 value=512"
std::string InfoAxisLine(const dinput::TNativeAxis& axis);
// "buttons: BTN_TRIGGER BTN_THUMB ..."
std::string InfoButtonsLine(const dinput::TNativeInfo& info);
// "properties: INPUT_PROP_ACCELEROMETER" and "misc: MSC_SCAN" (or none), as
// evtest shows them.
std::string InfoPropertiesLine(const dinput::TNativeInfo& info);
std::string InfoMiscLine(const dinput::TNativeInfo& info);
// "<tick> frames=<n> rate=<Hz> min=<us> mean=<us> p99=<us> max=<us>"
std::string RateLine(std::uint32_t tick, const TRateFigures& f);
// The CSV of --watch --csv: a header, then one row per frame. `lost`: the
// frames lost just before this one (0 normally); `resync` is 1 for a frame
// rebuilt from the kernel's state after it dropped events.
std::string CsvHeader(const dinput::TNativeInfo& info);
std::string CsvRow(const dinput::TNativeInfo& info, const dinput::TFrame& frame,
                   std::int64_t firstUs, std::uint64_t lost = 0);
// The CSV of --watch all --csv: every controller in one stream, each row led
// by the controller's index, with the native values in one column
// ("ABS_X=512 ABS_Y=3"), so every row has the same columns whatever the
// controller.
std::string CsvAllHeader();
std::string CsvAllRow(int device, const dinput::TNativeInfo& info, const dinput::TFrame& frame,
                      std::int64_t firstUs, std::uint64_t lost = 0);
