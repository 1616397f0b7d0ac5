// The controller catalogue: the list lines and what is known of each
// controller (its product name and which of the eight axes it has).
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "input/AxisSlots.h"
#include "platform/dinput/dinput.h"

class TdxInputManager;

struct JoyRec {
  QString Name;
  std::array<bool, kAxisSlots> AxisPresent{};
};

// One line of the controller list, with the device index it stands for: a
// controller ahead of others may get no line, so list position and device
// index differ, and reads go by the device index kept here.
struct TCatalogueLine {
  std::int32_t Device;
  QString Text;
};

// "2 Stick VID=0A1B PID=00C3": index, product name (up to its first zero
// byte, at most 260 characters), vendor and product in four hex digits.
QString JoyListLine(std::int32_t index, const dinput::DIDEVICEINSTANCEA& info);

class TCatalogue {
 public:
  // The main window's eight entries, and entries for device indices past
  // them (the window's manager holds ten devices, a terminal's more), so
  // that FJoys is never used past its end and a ninth or tenth controller
  // can still be picked.
  std::array<JoyRec, 8> FJoys;
  std::vector<JoyRec> FJoysBeyond;

  void Clear();
  // A line and a name for each enumerated controller whose device
  // information reads, its axis flags from one state read.
  std::vector<TCatalogueLine> Build(TdxInputManager& manager);
  // The same for one controller, as it arrives later: its line, if its
  // device information reads.
  std::optional<TCatalogueLine> Describe(TdxInputManager& manager, std::int32_t device);
  JoyRec& Entry(std::int32_t device);
};
