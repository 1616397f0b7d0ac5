// A Sony DualShock 4 (054c:09cc) made through uhid, for hid-sony (the
// driver of Debian 12's kernel; hid-playstation takes it from 6.3) to drive
// as the real pad, over USB (bus 0x03) or over Bluetooth (bus 0x05, the way
// BlueZ hands a pad to the kernel, its address in uniq): its own report
// descriptor for each, answers to the feature reports the driver asks for
// at probe (calibration 0x02 over USB and 0x05 with its CRC over
// Bluetooth, the address 0x81, firmware 0xA3), input reports 0x01 over USB
// and 0x11 with their CRC over Bluetooth, and every output report the
// driver sends (rumble, lightbar) recorded. Where the bytes come from:
// testbed/devices/SOURCES.md.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TDualShock4 {
 public:
  static constexpr const char* kUsbName = "Sony Interactive Entertainment Wireless Controller";
  static constexpr const char* kBluetoothName = "Wireless Controller";
  static constexpr const char* kAddress = "00:11:22:33:44:66";

  explicit TDualShock4(bool bluetooth, const std::string& phys = "");
  ~TDualShock4();
  TDualShock4(const TDualShock4&) = delete;
  TDualShock4& operator=(const TDualShock4&) = delete;
  bool Ok() const { return FFd >= 0; }
  bool Bluetooth() const { return FBluetooth; }
  const char* Name() const { return FBluetooth ? kBluetoothName : kUsbName; }

  struct TMotion {
    double Accel[3] = {0, 1, 0};  // g
    double Gyro[3] = {0, 0, 0};   // degrees a second
    std::uint32_t SensorUs = 0;   // the pad's clock (it counts 16/3 us)
  };
  struct TTouch {
    bool Down = false;
    int Id = 0, X = 0, Y = 0;  // 0..1919 by 0..941
  };
  // Sticks and triggers 0..255; the d-pad 0..7 clockwise from north, 8
  // centred; buttons: bit 0 square, 1 cross, 2 circle, 3 triangle, 4 L1,
  // 5 R1, 6 L2, 7 R2, 8 share, 9 options, 10 L3, 11 R3, 12 PS, 13 the
  // touchpad's click.
  struct TControls {
    int LeftX = 128, LeftY = 128, RightX = 128, RightY = 128, L2 = 0, R2 = 0;
    int Dpad = 8;
    unsigned Buttons = 0;
    TMotion Motion;
    TTouch Touch[2];
    int BatteryLevel = 7;  // 0..10 (10% each), 11 full
    bool Cable = false;
  };
  void Send(const TControls& controls);

  // The output reports the driver sent (report ID first), in order.
  std::vector<std::vector<unsigned char>> Outputs();
  // The feature reports the driver asked for, by report ID, in order.
  std::vector<int> Asked();
  // Input reports the driver would drop: a bad CRC over Bluetooth.
  void SendWithBadCrc(const TControls& controls);
  void Destroy();

  // The motors' strengths of an output report (weak, strong), where it is
  // one of the driver's: -1 otherwise.
  static int StrongOf(const std::vector<unsigned char>& report);
  static int WeakOf(const std::vector<unsigned char>& report);
  // The lightbar's colour of an output report: r, g, b; false where none.
  static bool ColourOf(const std::vector<unsigned char>& report, int rgb[3]);

 private:
  void Answer();
  std::vector<unsigned char> Report(const TControls& c);

  bool FBluetooth;
  int FFd = -1;
  std::atomic<bool> FStop{false};
  std::thread FResponder;
  std::mutex FMutex;
  std::vector<std::vector<unsigned char>> FOutputs;
  std::vector<int> FAsked;
  unsigned char FCounter = 0;
};
