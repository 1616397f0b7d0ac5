// A running game's environment, read from /proc: what its SDL (and Wine's
// bus inside it) was started with. Only a process of this very user is
// read, root's copy of this program included: another user's environment
// is theirs, whatever the kernel would let root read.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace games {

using TEnvironment = std::map<std::string, std::string>;

// The environment of process `pid`; false with the reason ("no process
// 123", "process 123 belongs to another user").
bool ReadProcessEnvironment(int pid, TEnvironment& out, std::string& error,
                            const std::string& proc = "/proc");

// Parses /proc/PID/environ's text: NUL-separated NAME=VALUE entries. An
// entry without "=" or with an empty name is skipped; the first of a name
// given twice is kept (getenv's answer).
TEnvironment ParseEnvironment(const std::string& text);

// A process's command name (its comm), made printable; "" where it is gone.
std::string ProcessCommand(int pid, const std::string& proc = "/proc");

struct TGameProcess {
  int Pid = 0;
  std::string Command;    // its comm, made printable
  std::string SteamGame;  // SteamGameId where Steam started it, "" otherwise
};
// This user's processes whose environment concerns games: started by Steam
// (SteamGameId), or given SDL variables. In process-number order.
std::vector<TGameProcess> FindGameProcesses(const std::string& proc = "/proc");

}  // namespace games
