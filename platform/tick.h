// The system's 32-bit millisecond tick: CLOCK_MONOTONIC in milliseconds,
// truncated so that it wraps like GetTickCount. Injectable for tests.
#pragma once

#include <cstdint>

// CLOCK_MONOTONIC in microseconds: the clock the kernel stamps input frames
// with once the device is told to (EVIOCSCLOCKID).
std::int64_t MonotonicUs();

class TTickSource {
 public:
  virtual ~TTickSource() = default;
  virtual std::uint32_t GetTickCount() = 0;
};

class TSystemTick final : public TTickSource {
 public:
  std::uint32_t GetTickCount() override;
  static TSystemTick& Instance();
};

// A tick that moves only when told to, for tests and benchmarks.
class TManualTick final : public TTickSource {
 public:
  explicit TManualTick(std::uint32_t start = 0) : Now(start) {}
  std::uint32_t GetTickCount() override { return Now; }
  std::uint32_t Now;
};
