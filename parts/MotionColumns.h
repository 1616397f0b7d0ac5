// The motion sensors beside a pad's CSV rows: a pad whose device has a
// motion-sensor node gets seven more columns, its acceleration (g) and
// rotation (degrees a second) and the kernel's stamp of that report, the
// newest one stamped no later than the row's frame (the pad's and its
// sensors' nodes are fed from one HID report, stamped apart by microseconds).
// Once the sensors have reported, every later row has its columns, however
// the two readers' paces differ.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "parts/Motion.h"

namespace parts {

class TMotionColumns {
 public:
  TMotionColumns() = default;
  TMotionColumns(const TMotionColumns&) = delete;
  TMotionColumns& operator=(const TMotionColumns&) = delete;

  // Opens the pad's motion sensors, where it has them and they may be read;
  // "" when the columns come, otherwise why not (no columns then).
  std::string Open(dinput::IUnknown* pad);
  // The same from a stream and scale given (tests).
  void Watch(std::unique_ptr<dinput::IPartStream> part, const TMotionScale& scale);
  bool Open() const { return FPart != nullptr; }
  static const char* Header();  // ",accel_x_g,...,motion_time_us"
  // Takes what the node has now; false once it is gone.
  bool Drain();
  // The columns for a row at `timeUs` (the frame's stamp); `firstUs` is the
  // rows' time origin. Empty fields before the first report.
  std::string Row(std::int64_t timeUs, std::int64_t firstUs);

 private:
  std::unique_ptr<dinput::IPartStream> FPart;
  TMotionScale FScale;
  TMotionSample FNow;
  static constexpr std::size_t kKeptSamples = 60000;
  std::deque<TMotionSample> FSamples;  // newest last, from the one the last row showed
};

}  // namespace parts
