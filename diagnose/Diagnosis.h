// "Will my games see it?": a checklist of one controller's event node, a
// verdict per line with the facts and, where there is one, the fix.
#pragma once

#include <string>
#include <vector>

namespace diagnose {

enum class EVerdict { Ok, Warning, Problem };

struct TCheck {
  EVerdict Verdict = EVerdict::Ok;
  std::string Title;  // what was checked
  std::string Facts;  // what was found
  std::string Fix;    // what to do, "" when nothing
};

// Reads what sysfs, udev's database and the node say of /dev/input/eventN.
std::vector<TCheck> Diagnose(const std::string& node);

// One line per check ("OK", "warning", "PROBLEM"), the facts and the fix
// indented below it.
std::string DiagnosisText(const std::vector<TCheck>& checks);

}  // namespace diagnose
