// The stick bench's figures as a sheet (measure/Figures.h): what the
// terminal prints, the window shows and a file keeps, the same rows.
#pragma once

#include <string>
#include <vector>

#include "measure/Figures.h"
#include "stick/StickTest.h"

namespace stick {

// The sheet of the steps taken (a step not taken has no rows; `drift`: the
// rest step's drift was asked for), and the values each axis took.
figures::TSheet StickSheet(const TStickFigures& f, const dinput::TNativeInfo& info,
                           const std::vector<std::string>& axes, bool drift);
// The rows of one step alone, and of the values (for a step just ended).
figures::TSheet StepSheet(const TStickFigures& f, EStep step, const dinput::TNativeInfo& info,
                          const std::vector<std::string>& axes, bool drift);
figures::TSheet TriggerSheet(const TTriggerFigures& f, const dinput::TNativeInfo& info,
                             const std::string& axis);

// An axis by what a user calls it: its code's name ("ABS_RX"), the same
// without "ABS_" ("rx"), any case; its place in the native axes, or -1.
int AxisNamed(const dinput::TNativeInfo& info, const std::string& name);
// The stick's axes of "X,Y" (empty: ABS_X and ABS_Y, else the first two);
// false with the reason.
bool StickAxes(const dinput::TNativeInfo& info, const std::string& words, int& x, int& y,
               std::string& why);

}  // namespace stick
