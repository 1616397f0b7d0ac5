// A Sony DualSense (USB, 054c:0ce6) made through uhid, for hid-playstation
// to drive as the real pad: its own report descriptor, and a responder that
// answers the feature reports the driver asks for at probe (calibration,
// pairing, firmware), records every output report the driver sends (rumble,
// lightbar, player LEDs) and sends input reports built from the pad's
// controls. Where the bytes come from: testbed/devices/SOURCES.md.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TDualSense {
 public:
  // The name hid-playstation gives the pad's node; its motion sensors and
  // touchpad get the same with " Motion Sensors" and " Touchpad".
  static constexpr const char* kName = "Sony Interactive Entertainment Wireless Controller";

  explicit TDualSense(const std::string& phys = "usb-vm-ds/input0");
  ~TDualSense();
  TDualSense(const TDualSense&) = delete;
  TDualSense& operator=(const TDualSense&) = delete;
  bool Ok() const { return FFd >= 0; }

  // The controls of input report 1. Sticks and triggers 0..255; the d-pad
  // 0..7 clockwise from north, 8 centred; buttons as the report packs them
  // after the d-pad: bit 0 square, 1 cross, 2 circle, 3 triangle, 4 L1,
  // 5 R1, 6 L2, 7 R2, 8 create, 9 options, 10 L3, 11 R3, 12 PS, 13 touchpad,
  // 14 mute.
  // The motion sensors in physical units (the driver's ABS_X..Z and
  // ABS_RX..RZ), and the sensor's clock in microseconds (the report carries
  // thirds of one).
  struct TMotion {
    double Accel[3] = {0, 1, 0};  // g
    double Gyro[3] = {0, 0, 0};   // degrees a second
    std::uint32_t SensorUs = 0;
  };
  // A touch point: down or lifted, 0..1919 by 0..1079.
  struct TTouch {
    bool Down = false;
    int Id = 0, X = 0, Y = 0;
  };
  struct TControls {
    int LeftX = 128, LeftY = 128, RightX = 128, RightY = 128, L2 = 0, R2 = 0;
    int Dpad = 8;
    unsigned Buttons = 0;
    TMotion Motion;
    TTouch Touch[2];
    // The status byte's battery: its level 0..10 (the driver says 10 * level
    // + 5 per cent) and charging 0 (discharging), 1 (charging), 2 (full).
    int BatteryLevel = 5, Charging = 0;
  };
  void Send(const TControls& controls);

  // The output reports the driver sent (report ID first), in order.
  std::vector<std::vector<unsigned char>> Outputs();
  // The feature reports the driver asked for, by report ID, in order.
  std::vector<int> Asked();
  void Destroy();

 private:
  void Answer();

  int FFd = -1;
  std::atomic<bool> FStop{false};
  std::thread FResponder;
  std::mutex FMutex;
  std::vector<std::vector<unsigned char>> FOutputs;
  std::vector<int> FAsked;
  unsigned char FSequence = 0;
};
