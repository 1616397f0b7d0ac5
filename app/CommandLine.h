// The program's options, parsed once, and the usage text in its one place.
#pragma once

#include <string>
#include <vector>

enum class ECommand {
  Window,
  List,
  Watch,
  Csv,
  WatchAll,
  CsvAll,
  Info,
  Rate,
  Ff,
  Tune,
  Hwdb,
  Defaults,
  Diagnose,
  Record,
  Uinput,
  Wheel,
  Mapping,
  CheckMapping,
  Map,
  Motion,
  Lights,
  Games
};

constexpr int kNamedDevice = -2;

struct TCommandLine {
  bool Help = false, Version = false, Demo = false;
  ECommand Command = ECommand::Window;
  bool List = false;  // --list, alone or before another command
  int Device = -1;    // the N of --watch, --info, --rate or --ff
  // N given as an event node or a recording's file name instead of a
  // number: the terminal finds its index (Device is kNamedDevice then).
  std::string DeviceName;
  std::vector<std::string> FfArgs;     // what follows "--ff N"
  std::vector<std::string> WheelArgs;  // the name=value after "--wheel N"
  std::vector<std::string> LightArgs;  // the LIGHT=VALUE after "--lights N"
  bool Keep = false;                   // --keep: --wheel's (or --ff's gain) changes stay
  int FfGain = -1, FfAutocentre = -1;  // --ff N --gain G --autocenter A (0..100)
  std::vector<std::string> TuneArgs;   // the CODE=min:max:res:fuzz:flat after "--tune N"
  std::string DiagnoseNode;            // --diagnose /dev/input/eventN (or N, in Device)
  std::string RecordFile;              // --record N FILE
  double Seconds = 0;                  // --seconds S: how long to record; 0 until a signal
  std::string ReplayFile;              // --replay FILE: a recording as a controller
  bool Loop = false;                   // --loop: the replay starts again at its end
  double Speed = 1;                    // --speed F
  bool Uinput = false;                 // --uinput: the replay as a kernel device
  bool AnyDevice = false;              // --any-device: recordings of keyboards and mice play too
  std::string MappingDatabase;  // --db FILE: a gamecontrollerdb file to look in (--mapping) or add
                                // to (--map)
  std::string CheckLine;        // --check-mapping LINE
  int GamesPid = 0;             // --games PID: the running game's view; 0 for none
  double EchoSeconds = 0;       // --echo S: match virtual pads by echo for S seconds
};

// The options a user typed. False with a message (a usage line) for an
// option that lacks its device index.
bool ParseCommandLine(int argc, char** argv, TCommandLine& out, std::string& error);

extern const char kUsage[];
