// An Xbox Wireless Controller (Series X|S, 045e:0b13) over Bluetooth, made
// through uhid with the Bluetooth bus as BlueZ hands it to the kernel, for
// hid-microsoft to drive: its own report descriptor, input report 1 built
// from the pad's controls, and the driver's rumble (output report 3)
// recorded. The battery of such a pad is BlueZ's, not the kernel's. Where
// the bytes come from: testbed/devices/SOURCES.md.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TXboxBluetooth {
 public:
  static constexpr const char* kName = "Xbox Wireless Controller";
  static constexpr const char* kAddress = "c8:3f:26:11:22:33";

  TXboxBluetooth();
  ~TXboxBluetooth();
  TXboxBluetooth(const TXboxBluetooth&) = delete;
  TXboxBluetooth& operator=(const TXboxBluetooth&) = delete;
  bool Ok() const { return FFd >= 0; }

  // Sticks 0..65535 (centre 32768), triggers 0..1023, the hat 0 centred
  // then 1..8 clockwise from north, buttons 1..15 as bits 0..14, share.
  struct TControls {
    int LeftX = 32768, LeftY = 32768, RightX = 32768, RightY = 32768;
    int LeftTrigger = 0, RightTrigger = 0;
    int Hat = 0;
    unsigned Buttons = 0;
    bool Share = false;
  };
  void Send(const TControls& controls);
  std::vector<std::vector<unsigned char>> Outputs();
  // The strong and weak motors of the driver's output report 3, in %;
  // -1 for another report.
  static int StrongOf(const std::vector<unsigned char>& report);
  static int WeakOf(const std::vector<unsigned char>& report);
  void Destroy();

 private:
  void Answer();
  int FFd = -1;
  std::atomic<bool> FStop{false};
  std::thread FResponder;
  std::mutex FMutex;
  std::vector<std::vector<unsigned char>> FOutputs;
};
