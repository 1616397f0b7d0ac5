/*
 * Reads the monotonic clock in microseconds and derives a 32-bit millisecond tick from it, which
 * wraps after about 49.7 days.
 */
#include "platform/tick.h"

#include <ctime>

std::int64_t MonotonicUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

std::uint32_t TSystemTick::GetTickCount() {
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(MonotonicUs()) / 1000u);
}

TSystemTick& TSystemTick::Instance() {
  static TSystemTick tick;
  return tick;
}
