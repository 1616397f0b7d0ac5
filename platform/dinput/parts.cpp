#include "platform/dinput/parts.h"

#include <unistd.h>

#include <cerrno>

namespace dinput {

TFdPartStream::~TFdPartStream() {
  if (FFd >= 0) close(FFd);
}

int TFdPartStream::Read(input_event* events, int max) {
  if (FFd < 0) return -ENODEV;
  for (;;) {
    const ssize_t got = read(FFd, events, sizeof(input_event) * static_cast<std::size_t>(max));
    if (got > 0) return static_cast<int>(got / static_cast<ssize_t>(sizeof(input_event)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) return 0;
    // Unplugged (ENODEV), or the writer went away (end of file): nothing
    // more comes.
    return got < 0 ? -errno : -ENODEV;
  }
}

}  // namespace dinput
