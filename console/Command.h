// A terminal command as its room exports it: its option, its usage, how it
// reads the words after its option, what it holds while it runs, and its
// run. Each room gives one entry per command; app/ joins the entries into
// the command line and dispatches to the one given.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "input/DxInputManager.h"

namespace console {

// N given by what a user names a controller by (its event node, a
// recording's file) in place of its index: the terminal finds the index.
constexpr int kNamedDevice = -2;
// "--watch all": every controller.
constexpr int kEveryDevice = -3;

// What a command holds of the controller list while it runs.
enum class EHolds {
  NoList,  // no list at all: it reads sysfs, libSDL2 or a node from outside
  None,    // the list, holding none: it looks from outside, as a game would
  One,     // controller N, the way DirectInput means it (every program still reads it)
  Every,   // every controller
};

// What the command line gave the command chosen from it.
struct TRequest {
  int Device = -1;                 // N; kNamedDevice (with DeviceName) or kEveryDevice
  std::string DeviceName;          // what stands for N where it is no number
  std::vector<std::string> Words;  // the command's own words after its option
  // The modifiers given with it ("--keep", "--seconds"), each with its
  // value ("" for a flag).
  std::map<std::string, std::string, std::less<>> Modifiers;
  // The command's own unless its words say otherwise (a node named in
  // place of N, "all").
  EHolds Holds = EHolds::One;

  bool Has(std::string_view option) const { return Modifiers.find(option) != Modifiers.end(); }
  // A modifier's number as it was checked, or `otherwise` where not given.
  double Number(std::string_view option, double otherwise) const;
  // A modifier's text, "" where not given.
  std::string Text(std::string_view option) const;
};

// The words of the command line as an option reads them: At is the
// option's place, moved past what it takes.
struct TArgs {
  int argc = 0;
  char** argv = nullptr;
  int At = 0;
  std::string Error;  // what is wrong, with the usage, once a reader said false

  // The word `ahead` of the option, or nullptr past the end.
  const char* Next(int ahead = 1) const { return At + ahead < argc ? argv[At + ahead] : nullptr; }
  // False, with `text` as the error.
  bool Usage(const std::string& text);
  // N after the option, or a controller's name in its place; false with
  // `usage` where neither is there.
  bool Index(TRequest& out, const std::string& usage);
  // The words that follow, up to the next option (at most `most`).
  void Words(std::vector<std::string>& out, std::size_t most);
};

// "usage: Tamric_Axiscope --info <device index>\n"
std::string IndexUsage(const char* option);

// An option that changes how a command runs ("--keep", "--seconds S").
struct TModifier {
  enum class EValue { Flag, Whole, Number, Text };
  const char* Option;
  EValue Value = EValue::Flag;
  double Least = 0, Most = 0;  // a Whole's bounds; a Number is above 0 and within them
  const char* Range = "";      // the bounds as said: "from 0 to 100"
  const char* Missing = "";    // the usage said where its value is missing
  // The usage said where none of the commands that take it is given;
  // nullptr where it is then left unused.
  const char* Alone = nullptr;
  const char* Help = "";  // its lines in the list of options ("" where a command's say it)
};

struct TCommand {
  const char* Option;    // "--info"
  const char* Synopsis;  // its lines of the usage, each after the program's name
  const char* Help;      // its lines in the list of options
  EHolds Holds = EHolds::One;
  // Reads the words after the option into the request; false with
  // args.Error. Where there is none, the option takes N alone.
  bool (*Take)(TArgs& args, TRequest& out) = nullptr;
  std::vector<const TModifier*> Modifiers;  // the modifiers it takes
  // Where N is not plugged in yet, it says so and waits for it (rather
  // than saying there is no controller N).
  bool Waits = false;
  // Runs it; the exit status. `manager` is null for EHolds::NoList, and
  // `index` is N found in the list (-1 where none was named).
  std::function<int(TdxInputManager* manager, int index, const TRequest&)> Run;
  // Whether this request only reads its controllers: it reads beside the
  // window or another copy that holds them (as DirectInput lets any number
  // of readers beside the one exclusive holder). Where there is none, or it
  // says false, the command holds them.
  bool (*OnlyReads)(const TRequest& request) = nullptr;
};

// OnlyReads for a command whose every request only reads.
inline bool AlwaysOnlyReads(const TRequest&) { return true; }

// A command's usage, said where its words are wrong: its synopsis lines,
// its help and its modifiers'.
std::string UsageOf(const TCommand& command);

// The modifiers several rooms' commands share.
extern const TModifier kKeep;     // --keep: what was changed stays
extern const TModifier kSeconds;  // --seconds S: how long it reads
extern const TModifier kCsv;      // --csv: a CSV row per frame the controller reports
// The benches' (--stick, --trigger, --rate): their figures saved as JSON,
// compared with an earlier run's, and the stick's axes.
extern const TModifier kJson;     // --json FILE
extern const TModifier kCompare;  // --compare FILE
extern const TModifier kAxes;     // --axes X,Y

}  // namespace console
