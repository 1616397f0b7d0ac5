// A virtual pad that repeats a physical one (Steam Input's, a remapper's)
// is matched to its source by echo: while the user presses buttons, the
// virtual pad reports each press a few milliseconds after the physical pad
// did. Nothing else is reliable: Steam's pads carry neither the source's
// name nor its ids.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "games/Controllers.h"

namespace games {

class TEchoMatcher {
 public:
  // A press seen (a button down, a hat leaving its centre), stamped in
  // microseconds of one clock.
  void Press(const std::string& node, bool isVirtual, std::int64_t micros);
  // Each virtual node matched to the physical one whose presses it
  // followed most often within kWindow; a virtual node whose presses
  // followed none stays unmatched.
  std::map<std::string, std::string> Mirrors() const;
  // How many presses of a virtual node followed a physical press.
  int Echoes(const std::string& virtualNode) const;

  static constexpr std::int64_t kWindow = 150000;

 private:
  std::map<std::string, std::int64_t> FLastPhysical;         // node -> its last press
  std::map<std::string, std::map<std::string, int>> FVotes;  // virtual -> physical -> echoes
};

// Reads every controller's node (read-only, never grabbed) for `seconds`,
// or until `stopped` says so, and matches by echo. `ready` is told once
// every node is open: a press before that is lost. Nodes this user may not
// read take no part.
std::map<std::string, std::string> MatchByEcho(const std::vector<TGameController>& controllers,
                                               double seconds, const std::function<bool()>& stopped,
                                               const std::function<void()>& ready = {});

}  // namespace games
