// What a controller is below the DirectInput-shaped record: its identity,
// every absolute axis with its native range, its buttons, and the ring of
// its frames. A device of the layer offers these beside its DirectInput
// interface; reading them never disturbs the poll cycle. The backend's
// reader fills the frame ring as reports arrive.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/dinput/abilities.h"
#include "platform/dinput/axis_tune.h"
#include "platform/dinput/dinput.h"
#include "platform/dinput/force_feedback.h"
#include "platform/dinput/frame_ring.h"
#include "platform/dinput/parts.h"
#include "platform/dinput/result.h"

namespace dinput {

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
  TAxisValues Values() const { return {Min, Max, Resolution, Fuzz, Flat}; }
  void SetValues(const TAxisValues& v) {
    Min = v.Min;
    Max = v.Max;
    Resolution = v.Resolution;
    Fuzz = v.Fuzz;
    Flat = v.Flat;
  }
};

struct TNativeInfo {
  std::string Name;
  std::uint16_t Vendor = 0, Product = 0, Version = 0, Bus = 0;
  std::string Node, Phys, Uniq, Driver;
  // What a user names it by in place of its index: its event node, or the
  // file a recording was read from ("" for a simulated controller).
  std::string Origin;
  std::vector<TNativeAxis> Axes;     // in code order; a frame's values follow it
  std::vector<unsigned> Buttons;     // codes in button order: button n is Buttons[n - 1]
  int Hats = 0;                      // hats reported as POV 0..Hats-1
  std::vector<unsigned> Properties;  // INPUT_PROP_ codes, as evtest lists them
  std::vector<unsigned> Misc;        // EV_MSC codes (MSC_SCAN: HID usages)
  // The mapping its maker gives it in SDL's form, without the GUID it would
  // begin with ("Name,a:b0,..."): the demo pad's own, where there is no
  // device for libSDL2 to be asked about; "" for none.
  std::string SdlMapping;
};

class INativeSource {
 public:
  virtual ~INativeSource() = default;
  // Asked afresh of the device: the kernel's ranges and fuzz as they stand
  // now (the details ask every 100 ms, the poll pass never).
  virtual TNativeInfo NativeInfo() = 0;
  virtual const TFrameRing& Frames() const = 0;
};

class IAxisTuning {
 public:
  virtual ~IAxisTuning() = default;
  // Sets an axis's values live for every program (EVIOCSABS) until the
  // device is unplugged; this program's readouts and scaling follow at once.
  // While this program holds the device the kernel keeps fuzz 0 for it, and
  // the tuned fuzz is what comes back when it lets go (or after it was
  // killed). Done, or why not (EINVAL for values the kernel would misread
  // or an axis it lacks, ENODEV unplugged, or the kernel's errno); nothing
  // is changed then.
  virtual TResult TuneAxis(unsigned code, const TAxisTune& tune) = 0;
  // The values the device had when this program first saw it since it was
  // plugged in, by axis code; empty when they are not known.
  virtual std::map<unsigned, TAxisValues> Defaults() = 0;
};

}  // namespace dinput
