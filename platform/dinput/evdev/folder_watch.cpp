#include "platform/dinput/evdev/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include "platform/tick.h"

namespace dinput::evdev {

TFolderWatch::TFolderWatch(const std::string& dir, bool changed) : FChanged(changed) {
  FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (FFd >= 0 && inotify_add_watch(FFd, dir.c_str(), IN_CREATE | IN_DELETE | IN_ATTRIB) < 0) {
    close(FFd);
    FFd = -1;
  }
}

TFolderWatch::~TFolderWatch() {
  if (FFd >= 0) close(FFd);
}

bool TFolderWatch::RescanDue() {
  const std::int64_t now = MonotonicUs() / 1000;
  if (FFd < 0) return Due(now);
  alignas(inotify_event) char buf[4096];
  bool any = FChanged;
  FChanged = false;
  while (read(FFd, buf, sizeof(buf)) > 0) any = true;
  if (any) {
    FUntilMs = now + 1000;
    FLastMs = now;
    return true;
  }
  return now < FUntilMs && Due(now);
}

bool TFolderWatch::Due(std::int64_t nowMs) {
  if (nowMs - FLastMs < 50) return false;
  FLastMs = nowMs;
  return true;
}

}  // namespace dinput::evdev
