// Records an event node in the evemu format as evemu-record does: the
// device's description (its own values, not the fuzz 0 this program keeps
// while it holds it), then every event with the kernel's time, rebased so
// the first is at 0.000001. A device another program has grabbed is
// refused; an overflow of the kernel's buffer (SYN_DROPPED) is said on
// standard error and in the file, never silently.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/safe_file.h"

struct libevdev;

namespace record {

class TRecorder {
 public:
  ~TRecorder();
  // "" when recording has begun, otherwise why not (nothing is written).
  std::string Start(const std::string& node, const std::string& path);
  // Waits up to `timeoutMs` for events and writes what came; false once
  // the recording cannot go on (the device gone, the file not written):
  // Problem() says why.
  bool Pump(int timeoutMs);
  // Writes the end and closes the file, which only then takes its name;
  // "" or why the file is incomplete. A file whose writing failed (a full
  // disk) is not left under the name.
  std::string Stop();

  std::uint64_t Frames() const { return FFrames.load(std::memory_order_relaxed); }
  std::uint64_t Dropped() const { return FDropped.load(std::memory_order_relaxed); }
  double Seconds() const { return FLastUs.load(std::memory_order_relaxed) / 1e6; }
  const std::string& Problem() const { return FProblem; }

 private:
  bool Write(const std::string& text);

  int FFd = -1;
  libevdev* FDev = nullptr;
  std::FILE* FOut = nullptr;
  TFileBeingWritten FFile;  // the recording until it is whole
  bool FWriteFailed = false;
  std::string FPath, FProblem;
  std::int64_t FOffsetUs = -1;
  std::int64_t FStartUs = 0;  // the monotonic time recording began
  std::atomic<std::uint64_t> FFrames{0}, FDropped{0};
  std::atomic<std::int64_t> FLastUs{0};
};

}  // namespace record
