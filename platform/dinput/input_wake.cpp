#include "platform/dinput/input_wake.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>

#include "platform/signals.h"

namespace dinput {
namespace {

std::atomic<std::uint64_t> gCame{0};
std::atomic<int> gWaiting{0};

int WakeFd() {
  static const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return fd;
}

}  // namespace

std::uint64_t InputMark() { return gCame.load(); }

void NotifyInput() {
  // Sequentially consistent on both sides: a waiter that announced itself
  // is written to, or it sees the count moved before it sleeps.
  gCame.fetch_add(1);
  if (gWaiting.load() > 0 && WakeFd() >= 0) {
    const std::uint64_t one = 1;
    (void)!write(WakeFd(), &one, sizeof(one));
  }
}

void WaitForInput(std::uint64_t mark, int timeoutMs) {
  gWaiting.fetch_add(1);
  if (gCame.load() == mark && !StopRequested()) {
    pollfd fds[2];
    int n = 0;
    if (WakeFd() >= 0) fds[n++] = {WakeFd(), POLLIN, 0};
    if (StopPipe() >= 0) fds[n++] = {StopPipe(), POLLIN, 0};
    poll(fds, static_cast<nfds_t>(n), timeoutMs);
  }
  gWaiting.fetch_sub(1);
  std::uint64_t count;
  if (WakeFd() >= 0) (void)!read(WakeFd(), &count, sizeof(count));
}

}  // namespace dinput
