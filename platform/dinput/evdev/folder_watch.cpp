/*
 * Turns inotify notifications on a folder into one shared change count that each looker compares
 * with the last it saw, so whichever looker drains the descriptor, the others still learn of the
 * change.
 */
#include "platform/dinput/evdev/folder_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include "platform/tick.h"

namespace dinput::evdev {

// A new looker's Seen is 0, so a count starting at 1 is already news to it.
TFolderWatch::TFolderWatch(const std::string& dir, bool changed) : FChanges(changed ? 1 : 0) {
  FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (FFd >= 0 && inotify_add_watch(FFd, dir.c_str(), IN_CREATE | IN_DELETE | IN_ATTRIB) < 0) {
    close(FFd);
    FFd = -1;
  }
}

TFolderWatch::~TFolderWatch() {
  if (FFd >= 0) close(FFd);
}

bool TFolderWatch::RescanDue(TLooker& looker) {
  const std::int64_t now = MonotonicUs() / 1000;
  const auto due = [&] {
    if (now - looker.LastMs < 50) return false;
    looker.LastMs = now;
    return true;
  };
  if (FFd < 0) return due();
  alignas(inotify_event) char buf[4096];
  bool any = false;
  // Counted, the descriptor is read only when a notification came since.
  const std::uint64_t told = FTold.load();
  if (!FCounted || told != FReadAt) {
    // Stored from before the drain, so a notification counted meanwhile causes another read.
    FReadAt = told;
    while (read(FFd, buf, sizeof(buf)) > 0) any = true;
  }
  if (any) {
    ++FChanges;
    FUntilMs = now + 1000;
  }
  if (looker.Seen != FChanges) {
    looker.Seen = FChanges;
    looker.LastMs = now;
    return true;
  }
  return now < FUntilMs && due();
}

}  // namespace dinput::evdev
