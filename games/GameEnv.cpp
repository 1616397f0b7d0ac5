/*
 * Reads environments and command names from proc, reaching each process through one open
 * descriptor of its folder, so that the owner check and the read after it concern the same process
 * even if its number is reused. FindGameProcesses collects the numeric folders and passes each to
 * ReadProcessEnvironment, which compares the uids before it reads and parses; a process that fails
 * there is passed over. Nothing is kept between calls.
 */
#include "games/GameEnv.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text.h"

namespace games {
namespace {

// A /proc file read through the process's folder, at most `limit` bytes.
bool ReadAt(int dir, const char* name, std::string& out, std::size_t limit) {
  const int fd = openat(dir, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  out.clear();
  char buf[8192];
  for (;;) {
    const ssize_t got = read(fd, buf, sizeof(buf));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out.append(buf, static_cast<std::size_t>(got));
    // The last chunk can overshoot, since a read may return up to 8192 bytes whatever the limit,
    // so the text is cut back to exactly `limit`.
    if (out.size() >= limit) {
      out.resize(limit);
      break;
    }
  }
  close(fd);
  return true;
}

// Every uid of the process (real, effective, saved, filesystem) is this
// program's real uid.
bool SameUser(int dir) {
  std::string status;
  if (!ReadAt(dir, "status", status, 1 << 16)) return false;
  // The leading newline ties the match to the start of a line; the 5 skipped below are its length.
  const std::size_t at = status.find("\nUid:");
  if (at == std::string::npos) return false;
  const char* p = status.c_str() + at + 5;
  // With "1000 1000 1000 1000" and uid 1000 all four pass; a setuid program showing "1000 0 0 0"
  // fails at the second.
  for (int i = 0; i < 4; ++i) {
    char* end = nullptr;
    const unsigned long uid = std::strtoul(p, &end, 10);
    if (end == p || uid != static_cast<unsigned long>(getuid())) return false;
    p = end;
  }
  return true;
}

// No environment a game runs with is larger; past it the rest is dropped.
constexpr std::size_t kEnvironLimit = 1 << 20;

}  // namespace

TEnvironment ParseEnvironment(const std::string& text) {
  TEnvironment out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\0', at);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(at, end - at);
    const std::size_t eq = entry.find('=');
    // Splits at the first "=", so "A=b=c" gives A the value "b=c"; emplace leaves an earlier entry
    // of the same name alone.
    if (eq != std::string::npos && eq > 0) out.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    at = end + 1;
  }
  return out;
}

bool ReadProcessEnvironment(int pid, TEnvironment& out, std::string& error,
                            const std::string& proc) {
  out.clear();
  if (pid <= 0) {
    error = "no process " + std::to_string(pid);
    return false;
  }
  const int dir =
      open((proc + "/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    error = "no process " + std::to_string(pid);
    return false;
  }
  std::string text;
  bool ok = false;
  // Said through one format each: an optimiser copies a short literal in
  // overlapping pieces, which a reader of the binary's strings (lintian)
  // takes for words ("the environment ment of process").
  char why[128];
  // The owner check comes first, so another user's environ is never opened. On either failure
  // `out` stays empty, as cleared above.
  if (!SameUser(dir))
    std::snprintf(why, sizeof(why),
                  "process %d belongs to another user: its environment is not read", pid);
  else if (!ReadAt(dir, "environ", text, kEnvironLimit))
    std::snprintf(why, sizeof(why), "the environment of process %d cannot be read", pid);
  else
    ok = true;
  if (!ok) error = why;
  close(dir);
  if (ok) out = ParseEnvironment(text);
  return ok;
}

std::string ProcessCommand(int pid, const std::string& proc) {
  const int dir =
      open((proc + "/" + std::to_string(pid)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return "";
  std::string comm;
  if (!ReadAt(dir, "comm", comm, 64)) comm.clear();
  close(dir);
  while (!comm.empty() && comm.back() == '\n') comm.pop_back();
  return Printable(comm);
}

std::vector<TGameProcess> FindGameProcesses(const std::string& proc) {
  std::vector<int> pids;
  if (DIR* d = opendir(proc.c_str())) {
    while (dirent* e = readdir(d)) {
      const char* name = e->d_name;
      // At most nine digits are let through, so atoi cannot overflow an int.
      if (*name && std::strspn(name, "0123456789") == std::strlen(name) && std::strlen(name) < 10)
        pids.push_back(std::atoi(name));
    }
    closedir(d);
  }
  // readdir gives no set order, and callers that take the first match rely on this one.
  std::sort(pids.begin(), pids.end());
  std::vector<TGameProcess> out;
  for (int pid : pids) {
    if (pid == getpid()) continue;
    TEnvironment env;
    std::string error;
    if (!ReadProcessEnvironment(pid, env, error, proc)) continue;
    TGameProcess p;
    p.Pid = pid;
    if (const auto it = env.find("SteamGameId"); it != env.end()) p.SteamGame = it->second;
    bool sdl = false;
    for (const auto& [name, value] : env) sdl = sdl || name.rfind("SDL_", 0) == 0;
    if (p.SteamGame.empty() && !sdl) continue;
    p.Command = ProcessCommand(pid, proc);
    // Made printable only after the test for empty above, which needs the raw value.
    p.SteamGame = Printable(p.SteamGame);
    out.push_back(p);
  }
  return out;
}

}  // namespace games
