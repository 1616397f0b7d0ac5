// Each frame of events as a device reported it, stamped with the kernel's
// time, in a fixed ring the device writes while it drains and readers take
// from by sequence number, each at its own pace.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace dinput {

constexpr int kMaxNativeAxes = 64;  // every ABS_ code fits

// One frame: the events up to a SYN_REPORT, with the state after them.
struct TFrame {
  std::int64_t TimeUs = 0;  // the kernel's stamp, CLOCK_MONOTONIC
  bool Resync = false;      // rebuilt after the kernel dropped events
  std::array<std::uint32_t, 4> Pov{};
  std::array<std::uint64_t, 2> Buttons{};             // bit n: button n + 1 pressed
  std::array<std::int32_t, kMaxNativeAxes> Values{};  // by TNativeInfo::Axes
  bool Pressed(int button) const { return (Buttons[button / 64] >> (button % 64)) & 1u; }
};

// Nothing is allocated after construction; a reader that falls behind by
// more than the capacity is told how many frames it lost.
class TFrameRing {
 public:
  static constexpr std::uint64_t kCapacity = 4096;
  TFrameRing() : FFrames(kCapacity) {}
  TFrame& Next() { return FFrames[FWritten % kCapacity]; }  // fill, then Commit
  void Commit() { ++FWritten; }
  std::uint64_t Written() const { return FWritten; }
  // The frame with this sequence number, if the ring still holds it.
  const TFrame* At(std::uint64_t sequence) const {
    if (sequence >= FWritten || FWritten - sequence > kCapacity) return nullptr;
    return &FFrames[sequence % kCapacity];
  }
  std::uint64_t Oldest() const { return FWritten > kCapacity ? FWritten - kCapacity : 0; }

 private:
  std::vector<TFrame> FFrames;
  std::uint64_t FWritten = 0;
};

// A reader's place in a ring. Each reader keeps its own; one that fell
// behind by more than the ring holds goes on from the oldest frame kept.
class TFrameCursor {
 public:
  // From the next frame written on.
  void StartAt(const TFrameRing& ring) { FNext = ring.Written(); }
  // Hands every frame not yet taken to `take`; returns how many were lost.
  template <class F>
  std::uint64_t Take(const TFrameRing& ring, F&& take) {
    std::uint64_t lost = 0;
    if (FNext < ring.Oldest()) {
      lost = ring.Oldest() - FNext;
      FNext = ring.Oldest();
    }
    for (; FNext < ring.Written(); ++FNext) take(*ring.At(FNext));
    return lost;
  }

 private:
  std::uint64_t FNext = 0;
};

}  // namespace dinput
