// A direct-drive wheel of the USB PID class (OpenFFBoard's firmware, ids
// 1209:ffb0) as a USB device on the VM's emulated bus, for usbhid's own
// force feedback, hid-pidff, to drive as the real wheel: the firmware's
// report descriptor for its one-axis wheel (the wheel and seven more axes,
// 64 buttons, and the PID reports), and a responder that keeps the effects as the firmware's
// device-managed pool does: a Create New Effect report gets a block index,
// the Block Load report says where it went, the Pool report says how many
// fit, effect reports fill the block, Effect Operation starts and stops it,
// Block Free frees it. Where the bytes come from: testbed/devices/SOURCES.md.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testbed/UsbHid.h"
#include "testbed/WheelModel.h"

class TPidWheel {
 public:
  // The name usbhid gives it: the USB manufacturer and product strings.
  static constexpr const char* kName = "Open FFBoard FFBoard";
  // The PID effect types of the descriptor's Effect Type arrays, 1..11.
  enum EType {
    kConstant = 1,
    kRamp,
    kSquare,
    kSine,
    kTriangle,
    kSawUp,
    kSawDown,
    kSpring,
    kDamper,
    kInertia,
    kFriction
  };

  // Without springs the wheel takes a spring effect (its block, its
  // reports) and never plays it, as some firmware does.
  explicit TPidWheel(bool springs = true);
  ~TPidWheel();
  const std::string& Error() const { return FDevice->Error(); }

  // Axes -32767..32767 (X the wheel, then Y, Z, Rx, Ry, Rz, dial,
  // slider), buttons 1..64 as bits 0..63.
  struct TControls {
    int Axes[8] = {};
    unsigned long long Buttons = 0;
  };
  void Send(const TControls& controls);

  struct TEffect {
    int Type = 0;
    int Magnitude = 0;     // a constant force's or a waveform's; a ramp's start
    int Direction = 9000;  // hundredths of a degree, from the Set Effect report
    int PeriodMs = 0;      // a waveform's
    int Coefficient = 0;   // a condition's on X (-32767..32767) and its centre
    int Centre = 0;
    bool Playing = false;
  };
  // The effects in the pool by block index.
  std::map<int, TEffect> Effects();
  // The sum of the playing constant forces' magnitudes: what the motor
  // would push with.
  int Force();
  // Every report the host sent, in order (report ID first).
  std::vector<TUsbHidDevice::TReport> Received() { return FDevice->Received(); }
  // From now on the wheel turns under the effects playing (constant, ramp,
  // waveforms, spring, damper, friction, inertia, as the firmware makes
  // them) and reports where it is every 2 ms; the other controls stay as
  // last sent.
  void FollowForces();
  double Position();
  void Unplug();

 private:
  std::vector<unsigned char> Answer(int type, int id);
  void Hear(const TUsbHidDevice::TReport& report);
  void Model();
  static std::vector<unsigned char> Report(const TControls& controls);

  const bool FSprings;
  std::mutex FMutex;
  std::map<int, TEffect> FEffects;
  int FLoaded = 0;      // the block the last Create New Effect got, 0 for none
  int FLoadStatus = 3;  // 1 loaded, 2 full, 3 error
  TControls FLast;
  TWheelModel FWheel;
  std::atomic<bool> FStopModel{false};
  std::thread FModel;
  std::unique_ptr<TUsbHidDevice> FDevice;
};
