// A pad's motion sensors in physical units and what they say at rest: the
// kernel's resolution turns its numbers into g (accelerometer, ABS_X..Z)
// and degrees a second (gyro, ABS_RX..RZ); over a run the gyro's bias and
// noise per axis, the acceleration's magnitude against 1 g, the angle the
// gyro integrates to, and the sensor's own clock (MSC_TIMESTAMP) against
// the kernel's, which gives the report rate and the reports lost.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dinput/abilities.h"
#include "platform/dinput/parts.h"

namespace parts {

// One report of the sensors: the kernel's numbers and stamps.
struct TMotionSample {
  std::int64_t KernelUs = 0;              // the event's stamp, CLOCK_MONOTONIC
  std::optional<std::uint32_t> SensorUs;  // MSC_TIMESTAMP, the sensor's clock (wraps)
  std::array<std::int32_t, 3> Accel{}, Gyro{};
};

// Units per g and per degree a second, by axis; 0 where the kernel gives none.
struct TMotionScale {
  std::array<std::int32_t, 3> PerG{}, PerDps{};
  // The stamps are the driver's own count, not the sensor's clock: it adds
  // the mean gap it measured for each report it got, so a report lost on
  // the way leaves no gap in them (hid-nintendo's, which makes up for no
  // fewer than four lost in a row).
  bool DriverClock = false;
};

// Whether a pad's driver stamps its motion reports by its own count.
bool DriverStampsMotion(const std::string& driver);

struct TMotionEstimate {
  std::size_t Reports = 0;
  double Seconds = 0;        // by the kernel's clock, first report to last
  double KernelHz = 0;       // reports a second by the kernel's clock
  bool SensorClock = false;  // the sensor stamps its reports
  bool DriverClock = false;  // ... or the driver does, by its count (see TMotionScale)
  double SensorSeconds = 0, SensorHz = 0;
  // Reports the sensor's clock says are missing; by a driver's clock, the
  // gaps between the kernel's stamps of the pad's reports say it (each
  // report of the pad holding as many of the sensor's as the rest do).
  std::int64_t Lost = 0;
  std::array<double, 3> Accel{};  // mean, g
  double Magnitude = 0;           // mean |a|, g
  std::array<double, 3> Rate{};   // gyro mean, degrees a second (the bias at rest)
  std::array<double, 3> Noise{};  // gyro RMS about its mean, degrees a second
  std::array<double, 3> Angle{};  // the gyro integrated over the run, degrees
  bool Scaled = false;            // every axis has its resolution
  bool AtRest = false;
};

// Rest: the gyro within 5 degrees a second of still on each axis, its noise
// under 5, and the acceleration within 0.1 g of 1 g.
TMotionEstimate EstimateMotion(const std::vector<TMotionSample>& samples,
                               const TMotionScale& scale);

// The estimate as the terminal prints it, a line each.
std::vector<std::string> MotionLines(const TMotionEstimate& e);

// Opens a pad's motion sensors as a stream of their own, their scale and
// values now read: null where the device has none (`error` ENOENT) or they
// may not be read (the errno).
std::unique_ptr<dinput::IPartStream> OpenMotion(dinput::IUnknown* device, TMotionScale& scale,
                                                TMotionSample& now, dinput::TResult& result);
// The scale and the values now, asked again (after the kernel dropped events).
void ReadMotionAxes(dinput::IPartStream& part, TMotionScale& scale, TMotionSample& now);
// Reads the sensors' reports for `seconds` (or until `stop` says so) into
// `samples`; `drops` counts the kernel's overflows. False where the
// sensors went (unplugged) or could no longer be read.
bool ReadMotionFor(dinput::IPartStream& part, TMotionScale& scale, TMotionSample& now,
                   double seconds, std::vector<TMotionSample>& samples, int& drops,
                   const std::function<bool()>& stop);

}  // namespace parts
