// Changes in the input folder, as one looker sees them (inotify).
#pragma once

#include <atomic>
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
  // Its notifications' descriptor (-1 without inotify), to wait on; a
  // thread that does counts each in Told(), and RescanDue reads the
  // descriptor only once the count moved.
  int Fd() const { return FFd; }
  std::atomic<std::uint64_t>* Told() { return &FTold; }
  // A thread counts them from now on.
  void Counted() { FCounted = true; }
  // Whether the folder is worth scanning again now, for this looker.
  bool RescanDue(TLooker& looker);

 private:
  int FFd = -1;
  std::atomic<std::uint64_t> FTold{0};
  bool FCounted = false;
  std::uint64_t FReadAt = ~std::uint64_t{0};  // the count when the descriptor was last read
  std::uint64_t FChanges;                     // changes seen so far
  std::int64_t FUntilMs = 0;
};

}  // namespace dinput::evdev
