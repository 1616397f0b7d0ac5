// Counts read() calls and heap allocations of the whole process while
// switched on, by standing in for the C library's functions.
#pragma once

#include <atomic>

struct TCallCounters {
  static std::atomic<bool> On;
  static std::atomic<long> Reads;
  static std::atomic<long> Allocations;
  static void Start() {
    Reads = 0;
    Allocations = 0;
    On = true;
  }
  static void Stop() { On = false; }
};
