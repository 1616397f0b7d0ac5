#include "platform/signals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace {

volatile std::sig_atomic_t gStop = 0;
int gPipe[2] = {-1, -1};

// Never blocks (a full pipe already says "stop"), and leaves errno as the
// interrupted code had it.
void OnSignal(int) {
  const int saved = errno;
  gStop = 1;
  if (gPipe[0] >= 0) {
    const char c = 1;
    (void)!write(gPipe[0], &c, 1);
  }
  errno = saved;
}

}  // namespace

void IgnoreWriteSignals() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

void StopOnSignals() {
  if (gPipe[0] < 0 &&
      socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0)
    gPipe[0] = gPipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // as std::signal: a read goes on after the flag is set
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);
}

bool StopRequested() { return gStop != 0; }
void RequestStop() { gStop = 1; }
const volatile std::sig_atomic_t& StopFlag() { return gStop; }

int StopPipe() { return gPipe[1]; }

void DrainStopPipe() {
  char c;
  while (gPipe[1] >= 0 && read(gPipe[1], &c, 1) > 0) {
  }
}
