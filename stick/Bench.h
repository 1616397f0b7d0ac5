// What the benches' terminal commands (--stick, --trigger, --rate) share:
// the earlier run to compare with, read before anything is measured, and
// the figures said at the end, beside the earlier ones where asked, and
// saved where asked.
#pragma once

#include <string>

#include "console/Command.h"
#include "measure/Figures.h"

namespace stick {

struct TBenchFiles {
  bool HasEarlier = false;
  figures::TSheet Earlier;
  std::string EarlierPath, JsonPath;
};

// Reads --compare's file (and checks it holds a `kind` test) and notes
// --json's; false, with the reason said on standard error, where the
// earlier file cannot be used.
bool OpenBenchFiles(const console::TRequest& request, const char* kind, TBenchFiles& out);
// Says the sheet (beside the earlier one where given) on standard output
// and writes --json's file; the exit status (1 where the earlier run is
// another controller's or the file could not be written, and where an
// unplug cut the run: its figures are of what was taken, and said so).
int ConcludeBench(const figures::TSheet& sheet, const TBenchFiles& files, bool unplugged = false);

}  // namespace stick
