// Changes in the input folder, as one looker sees them (inotify).
#pragma once

#include <cstdint>
#include <string>

namespace dinput::evdev {

// Asking costs one read() when no node came or went. A new node may not be
// ready at once (the kernel creates it, then its rights are set), so for a
// second after a change the answer stays yes, at most every 50 ms. Without
// inotify: every 50 ms. Several lookers may share one watch: each is told
// of every change, whoever read the notification.
class TFolderWatch {
 public:
  struct TLooker {
    std::uint64_t Seen = 0;  // the last change this looker was told of
    std::int64_t LastMs = 0;
  };

  // `changed`: whether a looker's first question is answered yes.
  TFolderWatch(const std::string& dir, bool changed);
  ~TFolderWatch();
  TFolderWatch(const TFolderWatch&) = delete;
  TFolderWatch& operator=(const TFolderWatch&) = delete;

  // Whether change notifications arrive at all.
  bool Watching() const { return FFd >= 0; }
  // Its notifications' descriptor (-1 without inotify), to wait on.
  int Fd() const { return FFd; }
  // Whether the folder is worth scanning again now, for this looker.
  bool RescanDue(TLooker& looker);

 private:
  int FFd = -1;
  std::uint64_t FChanges;  // changes seen so far
  std::int64_t FUntilMs = 0;
};

}  // namespace dinput::evdev
