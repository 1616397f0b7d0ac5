// How a device's evdev codes become the DirectInput-shaped record: axis
// types and places the Windows way, buttons in the controller's order, hats
// as POVs; the record filled, and each frame pushed to the frame ring.
#pragma once

#include <linux/input.h>

#include <array>
#include <bitset>
#include <cstdint>

#include "platform/dinput/dinput.h"
#include "platform/dinput/frame_ring.h"
#include "platform/dinput/native.h"

struct libevdev;

namespace dinput::evdev {

// The POV of a hat pushed in a direction: x and y each -1, 0 or +1 (y -1
// is north); 0xFFFFFFFF when centred.
std::uint32_t DirectionPov(int x, int y);

// The absolute axis code that feeds each of the eight slots, or -1, placed
// the Windows way from the codes a device has.
std::array<int, 8> SlotCodes(const std::bitset<ABS_CNT>& abs);

class TStateMap {
 public:
  static constexpr int kHats = 4;

  // Learns the device's codes: once per opening, never per frame.
  void Map(libevdev* dev);
  // The record as the device's state stands now.
  void Fill(libevdev* dev, DIJOYSTATE2& state) const;
  // The frame that ends with `syn`, with the kernel's stamp and the native
  // state after it. The ring is fixed: nothing is allocated here.
  void PushFrame(libevdev* dev, const input_event& syn, bool resync, TFrameRing& ring);

  // The device's native info as libevdev has it: ids, every absolute axis
  // with its values and slot, the buttons in order, the hats. The name and
  // where it comes from are the caller's.
  void Describe(libevdev* dev, TNativeInfo& info) const;

  // The slot an axis code feeds, or kNoSlot.
  int SlotOf(unsigned code) const;
  int NativeCount() const { return FNativeCount; }
  unsigned NativeCode(int i) const { return FNativeCodes[static_cast<std::size_t>(i)]; }
  int ButtonCount() const { return FButtonCount; }
  unsigned ButtonCode(int b) const {
    return static_cast<unsigned>(FButtons[static_cast<std::size_t>(b)]);
  }
  // Hats reported as POV 0..Hats()-1.
  int Hats() const;

 private:
  // The POV of hat n (the pair ABS_HAT<n>X/Y); a hat the device lacks reads
  // centred.
  std::uint32_t HatPov(libevdev* dev, int hat) const;

  std::array<int, 8> FAxis{};           // the code of each slot, or -1
  std::array<int, KEY_CNT> FButtons{};  // the record takes the first 128
  int FButtonCount = 0;
  std::array<unsigned, kMaxNativeAxes> FNativeCodes{};
  int FNativeCount = 0;
  std::array<bool, kHats> FHatPresent{};
  TFrame FFrame;  // built here, then copied into the ring
};

}  // namespace dinput::evdev
