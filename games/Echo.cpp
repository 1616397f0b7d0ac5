/*
 * Matches virtual pads to physical ones by the time stamps of their presses. MatchByEcho opens the
 * nodes, tells the caller that presses now count, then polls until the time is up or it is
 * stopped, handing each press to a TEchoMatcher. The matcher remembers the last press of each
 * physical node and turns a virtual press into a vote for at most one of them; Mirrors picks the
 * winners at the end.
 */
#include "games/Echo.h"

#include <fcntl.h>
#include <linux/input.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace games {

void TEchoMatcher::Press(const std::string& node, bool isVirtual, std::int64_t micros) {
  if (!isVirtual) {
    FLastPhysical[node] = micros;
    return;
  }
  // The physical press it follows most closely, within the window.
  const std::string* best = nullptr;
  // One past the window, so a gap of exactly kWindow can still win. With physical presses at
  // 1000000 and 1090000, a virtual press at 1100000 has gaps of 100000 and 10000, and the second
  // node gets the vote.
  std::int64_t bestGap = kWindow + 1;
  for (const auto& [physical, at] : FLastPhysical) {
    const std::int64_t gap = micros - at;
    if (gap >= 0 && gap <= kWindow && gap < bestGap) {
      bestGap = gap;
      best = &physical;
    }
  }
  if (best) ++FVotes[node][*best];
}

std::map<std::string, std::string> TEchoMatcher::Mirrors() const {
  std::map<std::string, std::string> out;
  for (const auto& [virtualNode, votes] : FVotes) {
    // On equal votes the node first in name order stays, as only a larger count replaces it.
    const std::pair<const std::string, int>* best = nullptr;
    for (const auto& v : votes)
      if (!best || v.second > best->second) best = &v;
    if (best && best->second > 0) out[virtualNode] = best->first;
  }
  return out;
}

int TEchoMatcher::Echoes(const std::string& virtualNode) const {
  int n = 0;
  if (const auto it = FVotes.find(virtualNode); it != FVotes.end())
    for (const auto& v : it->second) n += v.second;
  return n;
}

std::map<std::string, std::string> MatchByEcho(const std::vector<TGameController>& controllers,
                                               double seconds, const std::function<bool()>& stopped,
                                               const std::function<void()>& ready) {
  struct TOpen {
    const TGameController* Controller;
    int Fd;
  };
  std::vector<TOpen> open;
  for (const TGameController& c : controllers) {
    const int fd = ::open(c.Node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // The stamps of this descriptor alone, on the clock that does not jump.
    int clock = CLOCK_MONOTONIC;
    ioctl(fd, EVIOCSCLOCKID, &clock);
    open.push_back({&c, fd});
  }
  // Only now may the user press: a press before a node is open is lost.
  if (ready) ready();
  TEchoMatcher matcher;
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  std::vector<pollfd> fds;
  for (const TOpen& o : open) fds.push_back({o.Fd, POLLIN, 0});
  for (;;) {
    if (stopped && stopped()) break;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const double waited =
        static_cast<double>(now.tv_sec - start.tv_sec) + (now.tv_nsec - start.tv_nsec) / 1e9;
    if (waited >= seconds || fds.empty()) break;
    // The short timeout brings the loop back to `stopped` and the clock even when no pad sends
    // anything.
    if (poll(fds.data(), fds.size(), 50) < 0 && errno != EINTR) break;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLERR | POLLHUP))) continue;
      input_event events[64];
      const ssize_t got = read(fds[i].fd, events, sizeof(events));
      if (got < 0 && errno != EAGAIN && errno != EINTR) {
        close(fds[i].fd);  // unplugged: it takes no further part
        // Marked in place, not erased: poll skips a negative descriptor, and fds[i] must go on
        // matching open[i].
        fds[i].fd = -1;
        continue;
      }
      // The cast keeps the division signed: when read gave -1 the quotient is 0 and no event is
      // handled.
      for (ssize_t k = 0; k < got / static_cast<ssize_t>(sizeof(input_event)); ++k) {
        const input_event& e = events[k];
        // A release (0) and the kernel's autorepeat (2) are not presses.
        const bool press =
            (e.type == EV_KEY && e.value == 1) ||
            (e.type == EV_ABS && e.code >= ABS_HAT0X && e.code <= ABS_HAT3Y && e.value != 0);
        if (!press) continue;
        const TGameController& c = *open[i].Controller;
        matcher.Press(c.Node, c.Virtual,
                      static_cast<std::int64_t>(e.input_event_sec) * 1000000 + e.input_event_usec);
      }
    }
  }
  for (const pollfd& p : fds)
    if (p.fd >= 0) close(p.fd);
  return matcher.Mirrors();
}

}  // namespace games
