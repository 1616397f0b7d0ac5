/*
 * Measures how a pad's motion sensors behave over a stretch of time and words the result.
 * OpenMotion opens the node and fills the scale and starting values, ReadMotionFor collects one
 * sample per report, EstimateMotion computes from the samples, and MotionLines turns that into
 * text. The running sample is shared between the opening and the reading, because events bring
 * only the axes that changed. The last two steps touch no device and work on data alone.
 */
#include "parts/Motion.h"

#include <linux/input.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/dinput/native.h"

namespace parts {

namespace {

// All arguments are doubles, so a format may use only floating-point conversions and counts must
// be cast by the caller. Unused arguments are ignored, and text beyond 255 characters is cut.
std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

// Reports a driver's clock misses: the pad's reports are the runs of the
// sensor's that the kernel stamped together (within a third of the
// sensor's step); a gap between them of about twice the usual is one lost,
// and each held as many of the sensor's as the usual one.
std::int64_t LostByKernelGaps(const std::vector<TMotionSample>& samples, double sensorStepUs) {
  std::vector<std::int64_t> starts;  // the kernel's stamp of each of the pad's reports
  std::int64_t previous = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Compared with the sample just before, not with the start of the run, so small spreads inside
    // a run do not split it.
    if (i == 0 || double(samples[i].KernelUs - previous) > sensorStepUs / 3)
      starts.push_back(samples[i].KernelUs);
    previous = samples[i].KernelUs;
  }
  // Two starts give a single gap, which leaves nothing to compare it with.
  if (starts.size() < 3) return 0;
  std::vector<std::int64_t> gaps;
  for (std::size_t i = 1; i < starts.size(); ++i) gaps.push_back(starts[i] - starts[i - 1]);
  std::vector<std::int64_t> sorted = gaps;
  // The median, so that a few long gaps do not shift what counts as usual. For an even count it is
  // the upper of the middle two.
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double usual = double(sorted[sorted.size() / 2]);
  if (usual <= 0) return 0;
  std::int64_t lost = 0;
  // A gap under half the usual rounds to 0 and would count as -1, hence the floor.
  for (std::int64_t g : gaps)
    lost += std::max<std::int64_t>(0, std::llround(double(g) / usual) - 1);
  // Twelve samples with starts at 0, 15000, 30000 and 60000 us have a usual gap of 15000, so one
  // report is lost; at three samples each, the result is 3.
  const double each = double(samples.size()) / double(starts.size());
  return std::llround(double(lost) * each);
}

}  // namespace

// For such a driver the stamps cannot show a loss, so EstimateMotion counts losses from the
// kernel's stamps instead.
bool DriverStampsMotion(const std::string& driver) { return driver == "nintendo"; }

TMotionEstimate EstimateMotion(const std::vector<TMotionSample>& samples,
                               const TMotionScale& scale) {
  TMotionEstimate e;
  e.Reports = samples.size();
  e.Scaled = true;
  // One axis without a resolution is enough to clear this. Such an axis stays in raw units below,
  // and the pad is then never called at rest.
  for (int i = 0; i < 3; ++i) e.Scaled = e.Scaled && scale.PerG[i] > 0 && scale.PerDps[i] > 0;
  if (samples.empty()) return e;
  const auto g = [&](int axis, std::int32_t v) {
    return scale.PerG[axis] > 0 ? double(v) / scale.PerG[axis] : double(v);
  };
  const auto dps = [&](int axis, std::int32_t v) {
    return scale.PerDps[axis] > 0 ? double(v) / scale.PerDps[axis] : double(v);
  };
  e.Seconds = double(samples.back().KernelUs - samples.front().KernelUs) / 1e6;
  // Samples enclose one interval fewer than their number: 201 over one second are 200 a second.
  if (e.Seconds > 0) e.KernelHz = double(samples.size() - 1) / e.Seconds;

  // The sensor's clock: the usual step between reports, and the steps
  // several times as long, which stand for reports never seen.
  std::vector<std::uint32_t> steps;
  // Only neighbours that both carry a stamp give a step, so one missing stamp costs two steps.
  for (std::size_t i = 1; i < samples.size(); ++i)
    if (samples[i].SensorUs && samples[i - 1].SensorUs)
      steps.push_back(*samples[i].SensorUs -
                      *samples[i - 1].SensorUs);  // modulo 2^32: the clock wraps
  if (!steps.empty()) {
    e.SensorClock = true;
    std::vector<std::uint32_t> sorted = steps;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double usual = sorted[sorted.size() / 2];
    std::uint64_t total = 0;
    for (std::uint32_t s : steps) {
      total += s;
      // With a usual step of 5000 us, a step of 15000 counts as two lost.
      if (usual > 0) e.Lost += std::max<std::int64_t>(0, std::llround(s / usual) - 1);
    }
    e.SensorSeconds = double(total) / 1e6;
    // Lost reports are added back, so this is the sensor's own rate and not the rate of arrival:
    // steps of 5000, 5000 and 15000 us give (3 + 2) / 0.025 s = 200 a second.
    if (total > 0) e.SensorHz = double(steps.size() + e.Lost) / e.SensorSeconds;
    if (scale.DriverClock) {
      e.DriverClock = true;
      // Replaces the count only after SensorHz has used the one made from the steps.
      e.Lost = LostByKernelGaps(samples, usual);
    }
  }

  std::array<double, 3> sumA{}, sumG{}, sumG2{};
  double sumMag = 0;
  for (const TMotionSample& s : samples) {
    double m = 0;
    for (int i = 0; i < 3; ++i) {
      const double a = g(i, s.Accel[i]), r = dps(i, s.Gyro[i]);
      sumA[i] += a;
      sumG[i] += r;
      sumG2[i] += r * r;
      m += a * a;
    }
    // The length is taken per sample and then averaged. The length of the mean vector would come
    // out too small if the pad turned, as opposite directions cancel.
    sumMag += std::sqrt(m);
  }
  const double n = double(samples.size());
  for (int i = 0; i < 3; ++i) {
    e.Accel[i] = sumA[i] / n;
    e.Rate[i] = sumG[i] / n;
    // Mean square less squared mean: rates of 1 and 3 give 5 - 4, so a noise of 1. Rounding can
    // push the difference just below zero, where sqrt would give NaN.
    e.Noise[i] = std::sqrt(std::max(0.0, sumG2[i] / n - e.Rate[i] * e.Rate[i]));
  }
  e.Magnitude = sumMag / n;
  // The angle: each rate held until the next report, by the sensor's clock
  // where it has one (the kernel's stamps carry the transport's jitter).
  for (std::size_t k = 1; k < samples.size(); ++k) {
    const TMotionSample& a = samples[k - 1];
    const TMotionSample& b = samples[k];
    // The clock is chosen for each pair, so a missing stamp only moves its own two steps to the
    // kernel's clock. The subtraction is done in 32 bits before the conversion, to survive the
    // wrap.
    const double dt = a.SensorUs && b.SensorUs
                          ? double(std::uint32_t(*b.SensorUs - *a.SensorUs)) / 1e6
                          : double(b.KernelUs - a.KernelUs) / 1e6;
    for (int i = 0; i < 3; ++i) e.Angle[i] += dps(i, a.Gyro[i]) * dt;
  }
  // The limits are in g and degrees a second, so they mean nothing for raw units; that is why
  // Scaled is required.
  e.AtRest = e.Scaled && std::fabs(e.Magnitude - 1) < 0.1;
  for (int i = 0; i < 3; ++i) e.AtRest = e.AtRest && std::fabs(e.Rate[i]) < 5 && e.Noise[i] < 5;
  return e;
}

std::vector<std::string> MotionLines(const TMotionEstimate& e) {
  std::vector<std::string> lines;
  if (e.Reports < 2) {
    lines.push_back(e.Reports ? "one report only: nothing to measure"
                              : "no report came: nothing measured");
    return lines;
  }
  lines.push_back(Format("reports: %.0f in %.2f s by the kernel's clock, %.1f a second",
                         double(e.Reports), e.Seconds, e.KernelHz));
  // Tested before SensorClock, because EstimateMotion sets DriverClock only along with it and the
  // other branch would hide it.
  if (e.DriverClock)
    lines.push_back(
        Format("sensor clock: the driver's count, not the pad's: %.2f s, %.1f reports "
               "a second; %.0f lost by the kernel's clock",
               e.SensorSeconds, e.SensorHz, double(e.Lost)));
  else if (e.SensorClock)
    lines.push_back(Format("sensor clock: %.2f s, %.1f reports a second, %.0f lost",
                           e.SensorSeconds, e.SensorHz, double(e.Lost)));
  else
    lines.push_back("sensor clock: none (no MSC_TIMESTAMP): reports lost cannot be told");
  if (!e.Scaled)
    lines.push_back("the kernel gives no resolution for some axes: those are in its own units");
  lines.push_back(
      Format("acceleration: X %+.3f  Y %+.3f  Z %+.3f g", e.Accel[0], e.Accel[1], e.Accel[2]));
  lines.push_back(
      Format("magnitude: %.3f g (%+.1f%% against 1 g)", e.Magnitude, (e.Magnitude - 1) * 100));
  lines.push_back(
      Format("gyro mean: RX %+.3f  RY %+.3f  RZ %+.3f deg/s", e.Rate[0], e.Rate[1], e.Rate[2]));
  lines.push_back(Format("gyro noise (RMS): RX %.3f  RY %.3f  RZ %.3f deg/s", e.Noise[0],
                         e.Noise[1], e.Noise[2]));
  lines.push_back(Format("integrated angle: RX %+.2f  RY %+.2f  RZ %+.2f deg over %.2f s",
                         e.Angle[0], e.Angle[1], e.Angle[2],
                         e.SensorClock ? e.SensorSeconds : e.Seconds));
  if (e.AtRest) {
    const double s = e.SensorClock ? e.SensorSeconds : e.Seconds;
    lines.push_back(Format("at rest: gyro bias RX %+.3f  RY %+.3f  RZ %+.3f deg/s", e.Rate[0],
                           e.Rate[1], e.Rate[2]));
    // Scales the measured angle to a minute: 0.5 degrees in 10 s is told as 3.0. A run shorter
    // than 59.5 s has its length added, to show that the figure is extrapolated.
    if (s > 0)
      lines.push_back(
          Format("drift of the integrated angle over 60 s: RX %+.1f  RY %+.1f  RZ %+.1f deg",
                 e.Angle[0] * 60 / s, e.Angle[1] * 60 / s, e.Angle[2] * 60 / s) +
          (s < 59.5 ? Format(" (from %.1f s)", s) : std::string()));
  } else {
    lines.push_back("not at rest (turning, shaken or tilted past 0.1 g): no bias or drift is told");
  }
  return lines;
}

// An axis the node lacks keeps its old scale and value. The stamps in now are not touched.
void ReadMotionAxes(dinput::IPartStream& part, TMotionScale& scale, TMotionSample& now) {
  for (unsigned i = 0; i < 3; ++i) {
    input_absinfo a{};
    if (part.Axis(ABS_X + i, a)) {
      scale.PerG[i] = a.resolution;
      now.Accel[i] = a.value;
    }
    if (part.Axis(ABS_RX + i, a)) {
      scale.PerDps[i] = a.resolution;
      now.Gyro[i] = a.value;
    }
  }
}

std::unique_ptr<dinput::IPartStream> OpenMotion(dinput::IUnknown* device, TMotionScale& scale,
                                                TMotionSample& now, dinput::TResult& result) {
  dinput::IPadParts* parts = dinput::PadPartsOf(device);
  // Preset so that a device without pad parts, where OpenPart is never called, still reports a
  // reason along with the null stream.
  result = dinput::SystemRefused(ENOENT);
  std::unique_ptr<dinput::IPartStream> part =
      parts ? parts->OpenPart(dinput::EPartRole::Motion, result) : nullptr;
  if (part) ReadMotionAxes(*part, scale, now);
  if (dinput::INativeSource* source = dinput::NativeSourceOf(device))
    scale.DriverClock = DriverStampsMotion(source->NativeInfo().Driver);
  return part;
}

// Ends with true when the time is up or stop says so, and false when poll or Read fails. Samples
// are appended and drops added to, so what came before a failure stays with the caller.
bool ReadMotionFor(dinput::IPartStream& part, TMotionScale& scale, TMotionSample& now,
                   double seconds, std::vector<TMotionSample>& samples, int& drops,
                   const std::function<bool()>& stop) {
  constexpr unsigned kAccel[3] = {ABS_X, ABS_Y, ABS_Z};
  constexpr unsigned kGyro[3] = {ABS_RX, ABS_RY, ABS_RZ};
  samples.reserve(samples.size() + static_cast<std::size_t>(seconds * 2000) + 16);
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!stop() && std::chrono::steady_clock::now() < end) {
    pollfd p{part.WaitFd(), POLLIN, 0};
    // The wait is cut into 100 ms pieces so that stop and the end time are noticed while the pad
    // is silent. Read is called after a timeout or a signal too, so it must not block; 0 means
    // nothing came.
    if (poll(&p, 1, 100) < 0 && errno != EINTR) return false;
    input_event events[64];
    const int got = part.Read(events, 64);
    if (got == 0) continue;
    if (got < 0) return false;
    for (int k = 0; k < got; ++k) {
      const input_event& ev = events[k];
      if (ev.type == EV_ABS) {
        for (int i = 0; i < 3; ++i) {
          if (ev.code == kAccel[i]) now.Accel[i] = ev.value;
          if (ev.code == kGyro[i]) now.Gyro[i] = ev.value;
        }
      } else if (ev.type == EV_MSC && ev.code == MSC_TIMESTAMP) {
        now.SensorUs = static_cast<std::uint32_t>(ev.value);
      } else if (ev.type == EV_SYN && ev.code == SYN_DROPPED) {
        ++drops;
        ReadMotionAxes(part, scale, now);  // the buffer overflowed: the values as they stand now
      } else if (ev.type == EV_SYN && ev.code == SYN_REPORT) {
        now.KernelUs =
            static_cast<std::int64_t>(ev.input_event_sec) * 1000000 + ev.input_event_usec;
        // The axes stay in now for the next report, since unchanged ones are not sent again. The
        // stamp is cleared, so that a report without one is not given the old time.
        samples.push_back(now);
        now.SensorUs.reset();
      }
    }
  }
  return true;
}

}  // namespace parts
