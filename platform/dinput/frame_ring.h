// Each frame of events as a device reported it, stamped with the kernel's
// time, in a fixed ring that one thread writes as reports arrive and
// readers on any thread take from by sequence number, each at its own pace.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/dinput/input_wake.h"

namespace dinput {

constexpr int kMaxNativeAxes = 64;  // every ABS_ code fits
// Every key code fits (KEY_CNT): the record has 128 buttons, a device may
// have more.
constexpr int kMaxFrameButtons = 768;

// One frame: the events up to a SYN_REPORT, with the state after them.
struct TFrame {
  std::int64_t TimeUs = 0;  // the kernel's stamp, CLOCK_MONOTONIC
  bool Resync = false;      // rebuilt after the kernel dropped events
  // Which opening of the device it came in: the writer begins a new series
  // each time it opens the device again (after an unplug), so the time it
  // was away is no report interval.
  std::uint32_t Series = 0;
  std::array<std::uint32_t, 4> Pov{};
  std::array<std::uint64_t, kMaxFrameButtons / 64> Buttons{};  // bit n: button n + 1 pressed
  std::array<std::int32_t, kMaxNativeAxes> Values{};           // by TNativeInfo::Axes
  bool Pressed(int button) const { return (Buttons[button / 64] >> (button % 64)) & 1u; }
};

// Several seconds of the fastest controllers (8 kHz). The memory is asked of
// the system zeroed and untouched, so a ring costs only what was written.
// Nothing is allocated after construction, and the writer is held up only
// for the copy of one frame: a reader that falls behind by more than the
// capacity is told how many frames it lost, never waited for.
class TFrameRing {
 public:
  static constexpr std::uint64_t kCapacity = 32768;
  TFrameRing() : FFrames(static_cast<TFrame*>(std::calloc(kCapacity, sizeof(TFrame)))) {}
  // False when the system had no memory for it: the device that owns it is
  // not made then (E_OUTOFMEMORY).
  bool Ready() const { return FFrames != nullptr; }
  ~TFrameRing() { std::free(FFrames); }
  TFrameRing(const TFrameRing&) = delete;
  TFrameRing& operator=(const TFrameRing&) = delete;

  // The writer: appends a frame.
  void Push(const TFrame& frame) {
    std::lock_guard lock(FMutex);
    const std::uint64_t n = FWritten.load(std::memory_order_relaxed);
    FFrames[n % kCapacity] = frame;
    FFrames[n % kCapacity].Series = FSeries;
    FWritten.store(n + 1, std::memory_order_release);
    NotifyInput();
  }
  // The writer: the device was opened again; the frames from here on are a
  // series of their own.
  void BeginSeries() {
    {
      std::lock_guard lock(FMutex);
      ++FSeries;
    }
    NotifyInput();
  }
  // The writer: the kernel's buffer overflowed (SYN_DROPPED); what it held
  // is lost to every reader.
  void NoteOverflow() { FOverflows.fetch_add(1, std::memory_order_relaxed); }

  // The writer's series now: it moves on each time the device is opened
  // again.
  std::uint32_t Series() const {
    std::lock_guard lock(FMutex);
    return FSeries;
  }
  std::uint64_t Written() const { return FWritten.load(std::memory_order_acquire); }
  std::uint64_t Overflows() const { return FOverflows.load(std::memory_order_relaxed); }
  std::uint64_t Oldest() const {
    const std::uint64_t written = Written();
    return written > kCapacity ? written - kCapacity : 0;
  }
  // Copies the frame with this sequence number, if the ring still holds it.
  bool CopyAt(std::uint64_t sequence, TFrame& out) const {
    std::lock_guard lock(FMutex);
    const std::uint64_t written = FWritten.load(std::memory_order_relaxed);
    if (sequence >= written || written - sequence > kCapacity) return false;
    out = FFrames[sequence % kCapacity];
    return true;
  }
  // Copies the newest frame; false while none was written.
  bool CopyNewest(TFrame& out) const {
    const std::uint64_t written = Written();
    return written > 0 && CopyAt(written - 1, out);
  }

 private:
  TFrame* FFrames;
  mutable std::mutex FMutex;
  std::atomic<std::uint64_t> FWritten{0};
  std::atomic<std::uint64_t> FOverflows{0};
  std::uint32_t FSeries = 0;  // under FMutex
};

// A reader's place in a ring. Each reader keeps its own; one that fell
// behind by more than the ring holds goes on from the oldest frame kept,
// and counts what it lost.
class TFrameCursor {
 public:
  // From the next frame written on.
  void StartAt(const TFrameRing& ring) {
    FNext = ring.Written();
    FLost = 0;
  }
  // From the oldest frame the ring still holds: every report the device
  // made since it was opened, where the ring has kept them all.
  void StartAtOldest(const TFrameRing& ring) {
    FNext = ring.Oldest();
    FLost = 0;
  }
  // Hands every frame not yet taken to `take(frame, lostBefore)`, outside
  // the ring's lock (a slow reader never holds up the writer); lostBefore
  // is how many frames this reader lost just before that one. Returns how
  // many were lost in all since the last call.
  template <class F>
  std::uint64_t Take(const TFrameRing& ring, F&& take) {
    std::uint64_t lost = 0, gap = 0;
    const std::uint64_t written = ring.Written();
    while (FNext < written) {
      if (!ring.CopyAt(FNext, FFrame)) {  // overwritten: skip to the oldest kept
        const std::uint64_t oldest = ring.Oldest();
        gap += oldest > FNext ? oldest - FNext : 1;
        FNext = std::max(oldest, FNext + 1);
        continue;
      }
      ++FNext;
      take(static_cast<const TFrame&>(FFrame), gap);
      lost += gap;
      gap = 0;
    }
    lost += gap;
    FLost += lost;
    return lost;
  }
  // Every frame lost since StartAt.
  std::uint64_t Lost() const { return FLost; }

 private:
  std::uint64_t FNext = 0;
  std::uint64_t FLost = 0;
  TFrame FFrame;
};

}  // namespace dinput
