// A Logitech Driving Force GT (046d:c29a, in its native mode) as a USB
// device on the VM's emulated bus, for hid-logitech and its lg4ff part to
// drive as the real wheel: the wheel's own report descriptor and device
// release (0x1322, by which lg4ff tells the DFGT among its multimode
// wheels), input reports built from its controls, and every 7-byte command
// lg4ff sends (forces, autocentre, range) recorded. Where the bytes come
// from: testbed/devices/SOURCES.md.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testbed/UsbHid.h"
#include "testbed/WheelModel.h"

class TDrivingForceGt {
 public:
  // The name usbhid gives it: the USB manufacturer and product strings.
  static constexpr const char* kName = "Logitech Driving Force GT";

  TDrivingForceGt();
  ~TDrivingForceGt();
  const std::string& Error() const { return FDevice->Error(); }

  // The wheel 0..16383 (14 bits), the pedals 0..255 (gas Y, brake Z, as the
  // descriptor names them), the hat 0..7 clockwise from north and 8
  // centred, buttons 1..21 as bits 0..20.
  struct TControls {
    int Wheel = 8192, Gas = 255, Brake = 255, Hat = 8;
    unsigned Buttons = 0;
  };
  void Send(const TControls& controls);
  // lg4ff's commands, each 7 bytes, in order.
  std::vector<std::vector<unsigned char>> Commands();
  // From now on the wheel turns under lg4ff's constant force (slot 1, the
  // one force lg4ff plays), and reports where it is every 2 ms; the other
  // controls stay as last sent.
  void FollowForces();
  double Position();
  void Unplug();

 private:
  void Hear(const TUsbHidDevice::TReport& report);
  void Model();
  static std::vector<unsigned char> Report(const TControls& controls);

  std::mutex FMutex;
  TControls FLast;
  double FForce = 0;
  TWheelModel FWheel;
  std::atomic<bool> FStopModel{false};
  std::thread FModel;
  std::unique_ptr<TUsbHidDevice> FDevice;
};
