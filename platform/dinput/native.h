// What a controller is below the DirectInput-shaped record: its identity,
// every absolute axis with its native range, its buttons, and each frame of
// events as the device reported it, stamped with the kernel's time. A device
// of the layer offers these beside its DirectInput interface; reading them
// never disturbs the poll cycle, which fills the frame ring as it drains.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/dinput/dinput.h"
#include "platform/tick.h"

namespace dinput {

constexpr int kMaxNativeAxes = 64;  // every ABS_ code fits
constexpr int kNoSlot = -1;

struct TNativeAxis {
  unsigned Code = 0;   // the evdev ABS_ code
  std::string Name;    // its code name, "ABS_X"
  int Slot = kNoSlot;  // the axis slot it feeds, or kNoSlot
  std::int32_t Min = 0, Max = 0;
  std::int32_t Fuzz = 0;  // the device's own, before this program set it to 0
  std::int32_t Flat = 0;
  std::int32_t Resolution = 0;
  std::int32_t Value = 0;  // now
};

struct TNativeInfo {
  std::string Name;
  std::uint16_t Vendor = 0, Product = 0, Version = 0, Bus = 0;
  std::string Node, Phys, Uniq, Driver;
  std::vector<TNativeAxis> Axes;  // in code order; a frame's values follow it
  std::vector<unsigned> Buttons;  // codes in button order: button n is Buttons[n - 1]
  int Hats = 0;                   // hats reported as POV 0..Hats-1
};

// One frame: the events up to a SYN_REPORT, with the state after them.
struct TFrame {
  std::int64_t TimeUs = 0;  // the kernel's stamp, CLOCK_MONOTONIC
  bool Resync = false;      // rebuilt after the kernel dropped events
  std::array<std::uint32_t, 4> Pov{};
  std::array<std::uint64_t, 2> Buttons{};             // bit n: button n + 1 pressed
  std::array<std::int32_t, kMaxNativeAxes> Values{};  // by TNativeInfo::Axes
  bool Pressed(int button) const { return (Buttons[button / 64] >> (button % 64)) & 1u; }
};

// A fixed ring the device writes while it drains and readers take from by
// sequence number, each at its own pace. Nothing is allocated after
// construction; a reader that falls behind by more than the capacity is
// told how many frames it lost.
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

class INativeSource {
 public:
  virtual ~INativeSource() = default;
  // Asked afresh of the device (not on the poll path).
  virtual TNativeInfo NativeInfo() = 0;
  virtual const TFrameRing& Frames() const = 0;
};

// The native side of a device of this layer, or null.
INativeSource* NativeSourceOf(IDirectInputDevice8A* device);

// Force feedback, for testing a controller's motors.
enum class EFfKind { Rumble, Constant, Sine };

struct TFfEffect {
  EFfKind Kind = EFfKind::Rumble;
  int Strength = 75;     // 0..100 % of the device's full magnitude
  bool Strong = true;    // rumble: the strong (low-frequency) motor
  bool Weak = true;      // rumble: the weak (high-frequency) motor
  int DirectionDeg = 0;  // constant and sine: 0 down, 90 left, 180 up, 270 right
  int LengthMs = 1000;
};

struct TFfCaps {
  bool Supported = false;
  std::vector<std::string> Effects;  // "FF_RUMBLE", "FF_PERIODIC", "FF_SINE" ...
  int Simultaneous = 0;              // effects the device plays at once
  bool Gain = false, Autocentre = false;
};

class IForceFeedback {
 public:
  virtual ~IForceFeedback() = default;
  virtual TFfCaps FfCaps() = 0;
  // Uploads the effect and plays it. 0, or the errno of the refusal:
  // EOPNOTSUPP without force feedback or that effect, EACCES without write
  // access to the device, or what the device answered.
  virtual int FfPlay(const TFfEffect& effect) = 0;
  // Stops and erases every effect this program uploaded.
  virtual void FfStopAll() = 0;
  // Erases the effects whose time is over; true while one still plays.
  virtual bool FfService() = 0;
};

// The effects a device has playing, with the time each ends; the device
// erases them through the given function.
class TPlayingEffects {
 public:
  void Started(int id, std::int64_t lengthMs) {
    FEffects.push_back({id, MonotonicUs() + lengthMs * 1000});
  }
  // Erases the effects whose time is over; true while one still plays.
  template <class F>
  bool EraseEnded(F&& erase) {
    const std::int64_t now = MonotonicUs();
    for (auto it = FEffects.begin(); it != FEffects.end();) {
      if (now < it->second) {
        ++it;
        continue;
      }
      erase(it->first);
      it = FEffects.erase(it);
    }
    return !FEffects.empty();
  }
  // Stops and erases every one of them.
  template <class F>
  void EraseAll(F&& stopAndErase) {
    for (const auto& effect : FEffects) stopAndErase(effect.first);
    FEffects.clear();
  }

 private:
  std::vector<std::pair<int, std::int64_t>> FEffects;  // id, end (monotonic us)
};

// The force feedback of a device of this layer, or null.
IForceFeedback* ForceFeedbackOf(IDirectInputDevice8A* device);

const char* FfKindName(EFfKind kind);  // "rumble", "constant", "sine"

}  // namespace dinput
