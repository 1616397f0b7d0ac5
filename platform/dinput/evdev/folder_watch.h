// Changes in the input folder, as one looker sees them (inotify).
#pragma once

#include <cstdint>
#include <string>

namespace dinput::evdev {

// Asking costs one read() when no node came or went. A new node may not be
// ready at once (the kernel creates it, then its rights are set), so for a
// second after a change the answer stays yes, at most every 50 ms. Without
// inotify: every 50 ms.
class TFolderWatch {
 public:
  // `changed`: whether the first question is answered yes.
  TFolderWatch(const std::string& dir, bool changed);
  ~TFolderWatch();
  TFolderWatch(const TFolderWatch&) = delete;
  TFolderWatch& operator=(const TFolderWatch&) = delete;

  // Whether change notifications arrive at all.
  bool Watching() const { return FFd >= 0; }
  // Whether the folder is worth scanning again now.
  bool RescanDue();

 private:
  bool Due(std::int64_t nowMs);
  int FFd = -1;
  bool FChanged;
  std::int64_t FUntilMs = 0, FLastMs = 0;
};

}  // namespace dinput::evdev
