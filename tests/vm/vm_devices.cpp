// Kernel devices for trying the program by hand in the VM (and for the
// README's pictures): each named one is plugged in through uhid and moved
// slowly until a signal ends it.
//   vm_devices
//   stick|throttle|pedals|box|dualsense|ds4|ds4-bt|switchpro|switchpro-usb|xboxone|xbox-bt|steampad|xbox360|dfgt|pidwheel|pidwheel-nospring
//   ... stick     the test stick: X, Y, twist, throttle, a hat and 12 buttons throttle  two levers
//   (Z, Rx) and 40 buttons pedals    X, Y and Rz, no buttons box       128 buttons with X, Y and a
//   hat, more than the kernel maps dualsense a Sony DualSense on its own driver (hid-playstation):
//   both
//             sticks, both triggers, the d-pad and each button in turn,
//             rocked and turning, two fingers on its touchpad
//   ds4, ds4-bt  a Sony DualShock 4 on its own driver (hid-sony), over USB
//             and over Bluetooth (uhid with the Bluetooth bus): the same
//   switchpro, switchpro-usb  a Nintendo Switch Pro Controller on its own
//             driver (hid-nintendo), over Bluetooth and over USB: its sticks
//             and buttons in turn
//   xboxone   a wired Xbox Series X|S pad on xpad over its own protocol
//             (GIP), over the VM's emulated USB: the same
//   xbox-bt   an Xbox Wireless Controller over Bluetooth on its own driver
//             (hid-microsoft): the same
//   steampad  Steam Input's virtual pad (uinput, 28de:11ff) repeating the
//             dualsense's buttons, as Steam does while a game runs
//   xbox360   a wired Xbox 360 pad on its own driver (xpad), over the VM's
//             emulated USB: the same
//   dfgt      a Logitech Driving Force GT on its own driver (hid-logitech
//             with lg4ff), over the VM's emulated USB: its rim turned by the
//             forces played on it (a wheel model), the pedals, the hat and
//             each button in turn
//   pidwheel  a direct-drive wheel of the USB PID class (OpenFFBoard) on
//             usbhid's own force feedback (hid-pidff): its rim turned by the
//             effects played on it, the other axes and each button in turn;
//             effects kept as the firmware keeps them
//   pidwheel-nospring  the same wheel, taking spring effects and ignoring
//             them
#include <signal.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testbed/DrivingForceGt.h"
#include "testbed/DualSense.h"
#include "testbed/DualShock4.h"
#include "testbed/KernelDevices.h"
#include "testbed/PidWheel.h"
#include "testbed/SwitchPro.h"
#include "testbed/Xbox360Pad.h"
#include "testbed/XboxBluetooth.h"
#include "testbed/XboxOnePad.h"

namespace {

volatile sig_atomic_t gStop = 0;

void Put16(std::vector<unsigned char>& report, std::size_t at, int value) {
  report[at] = static_cast<unsigned char>(value & 0xFF);
  report[at + 1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

}  // namespace

int main(int argc, char** argv) {
  signal(SIGTERM, [](int) { gStop = 1; });
  signal(SIGINT, [](int) { gStop = 1; });
  std::unique_ptr<TUhidStick> stick, throttle, pedals, box;
  std::unique_ptr<TDualSense> dualsense;
  std::vector<std::unique_ptr<TDualShock4>> ds4;
  std::vector<std::unique_ptr<TSwitchPro>> switchpro;
  std::unique_ptr<TXboxBluetooth> xboxbt;
  std::unique_ptr<TXboxOnePad> xboxone;
  std::unique_ptr<TSteamVirtualPad> steampad;
  std::unique_ptr<TXbox360Pad> xbox360;
  std::unique_ptr<TDrivingForceGt> dfgt;
  std::unique_ptr<TPidWheel> pidwheel;
  for (int i = 1; i < argc; ++i) {
    const std::string what = argv[i];
    if (what == "stick")
      stick = std::make_unique<TUhidStick>("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
    else if (what == "throttle")
      throttle = std::make_unique<TUhidStick>("Tamric Test Throttle", 0x1234, 0x5679,
                                              "usb-vm-2/input0", kThrottleDescriptor);
    else if (what == "pedals")
      pedals = std::make_unique<TUhidStick>("Tamric Test Pedals", 0x1234, 0x567A, "usb-vm-3/input0",
                                            kPedalsDescriptor);
    else if (what == "box")
      box = std::make_unique<TUhidStick>("Tamric Test Button Box", 0x1234, 0x9999,
                                         "usb-vm-4/input0", kButtonBoxDescriptor);
    else if (what == "dualsense")
      dualsense = std::make_unique<TDualSense>();
    else if (what == "ds4" || what == "ds4-bt")
      ds4.push_back(std::make_unique<TDualShock4>(what == "ds4-bt"));
    else if (what == "switchpro" || what == "switchpro-usb")
      switchpro.push_back(
          std::make_unique<TSwitchPro>(TSwitchPro::TOptions{what == "switchpro", true}));
    else if (what == "xbox-bt")
      xboxbt = std::make_unique<TXboxBluetooth>();
    else if (what == "xboxone")
      xboxone = std::make_unique<TXboxOnePad>();
    else if (what == "steampad") {
      const std::string node = dualsense ? WaitForNode(TDualSense::kName, 20000) : std::string();
      if (node.empty())
        return std::fprintf(stderr, "vm_devices: steampad repeats a dualsense named before it\n"),
               2;
      steampad = std::make_unique<TSteamVirtualPad>();
      steampad->Repeat(node);
    } else if (what == "dfgt") {
      dfgt = std::make_unique<TDrivingForceGt>();
      if (!dfgt->Error().empty())
        return std::fprintf(stderr, "vm_devices: dfgt: %s\n", dfgt->Error().c_str()), 1;
      dfgt->FollowForces();
    } else if (what == "pidwheel" || what == "pidwheel-nospring") {
      if (pidwheel) return std::fprintf(stderr, "vm_devices: one PID wheel at a time\n"), 2;
      pidwheel = std::make_unique<TPidWheel>(what == "pidwheel");
      if (!pidwheel->Error().empty())
        return std::fprintf(stderr, "vm_devices: %s: %s\n", what.c_str(),
                            pidwheel->Error().c_str()),
               1;
      pidwheel->FollowForces();
    } else if (what == "xbox360") {
      xbox360 = std::make_unique<TXbox360Pad>();
      if (!xbox360->Error().empty())
        return std::fprintf(stderr, "vm_devices: xbox360: %s\n", xbox360->Error().c_str()), 1;
    } else
      return std::fprintf(stderr, "vm_devices: no device called %s\n", argv[i]), 2;
  }
  for (int t = 0; !gStop; ++t) {
    const double phase = t / 50.0;
    const int x = static_cast<int>(511 + 400 * std::sin(phase));
    const int y = static_cast<int>(511 + 400 * std::cos(phase));
    const int beat = t / 25;
    // The stick through its whole range: X and Y 0..1023, the twist and
    // the throttle 0..255, the hat round its eight directions and centre,
    // each button in turn.
    if (stick)
      stick->Send(static_cast<int>(std::lround(511.5 + 511.5 * std::sin(phase))),
                  static_cast<int>(std::lround(511.5 + 511.5 * std::cos(phase))),
                  static_cast<int>(std::lround(127.5 + 127.5 * std::sin(phase / 2))),
                  static_cast<int>(std::lround(127.5 - 127.5 * std::cos(phase / 3))), beat % 9,
                  beat % 2 ? 1u << (beat / 2 % 12) : 0u);
    if (throttle) {
      std::vector<unsigned char> report(9, 0);
      Put16(report, 0, 300 + static_cast<int>(300 * std::sin(phase / 3)));
      Put16(report, 2, 700);
      report[4 + (beat % 40) / 8] = static_cast<unsigned char>(1u << (beat % 8));
      throttle->SendReport(report);
    }
    if (pedals) {
      std::vector<unsigned char> report(6, 0);
      Put16(report, 0, 100 + static_cast<int>(80 * (1 + std::sin(phase / 2))));
      Put16(report, 2, 900 - static_cast<int>(80 * (1 + std::sin(phase / 2))));
      Put16(report, 4, x);
      pedals->SendReport(report);
    }
    if (box) {
      std::vector<unsigned char> report(21, 0);
      Put16(report, 0, x);
      Put16(report, 2, y);
      report[4] = 8;  // the hat centred (its null state)
      report[5 + beat % 16] = 1;
      box->SendReport(report);
    }
    if (dualsense) {
      TDualSense::TControls c;
      c.LeftX = static_cast<int>(std::lround(127.5 + 127.5 * std::sin(phase)));
      c.LeftY = static_cast<int>(std::lround(127.5 + 127.5 * std::cos(phase)));
      c.RightX = static_cast<int>(std::lround(127.5 - 127.5 * std::sin(phase / 2)));
      c.RightY = static_cast<int>(std::lround(127.5 - 127.5 * std::cos(phase / 2)));
      c.L2 = static_cast<int>(std::lround(127.5 + 127.5 * std::sin(phase / 3)));
      c.R2 = static_cast<int>(std::lround(127.5 - 127.5 * std::sin(phase / 3)));
      c.Dpad = beat % 9;
      c.Buttons = beat % 2 ? 1u << (beat / 2 % 15) : 0u;
      // Rocked gently and turning slowly; two fingers circling on the
      // touchpad; the sensor's clock in step with the reports (every 20 ms).
      const double tilt = 0.35 * std::sin(phase / 2);
      c.Motion.Accel[0] = std::sin(tilt);
      c.Motion.Accel[1] = std::cos(tilt);
      c.Motion.Gyro[0] = 0.4;
      c.Motion.Gyro[1] = 25;
      c.Motion.Gyro[2] = 0.35 / 2 * std::cos(phase / 2) * 180 /
                         3.14159265;  // the tilt's rate: phase runs 1 a second
      c.Motion.SensorUs = static_cast<std::uint32_t>(t) * 20000u;
      for (int f = 0; f < 2; ++f) {
        c.Touch[f].Down = true;
        c.Touch[f].Id = f;
        c.Touch[f].X = static_cast<int>(960 + (f ? -1 : 1) * 600 * std::cos(phase));
        c.Touch[f].Y = static_cast<int>(540 + (f ? -1 : 1) * 300 * std::sin(phase));
      }
      dualsense->Send(c);
    }
    for (const auto& pad : switchpro) {
      TSwitchPro::TControls c;
      c.LeftX =
          static_cast<int>(std::lround(TSwitchPro::kCentre + TSwitchPro::kReach * std::sin(phase)));
      c.LeftY =
          static_cast<int>(std::lround(TSwitchPro::kCentre + TSwitchPro::kReach * std::cos(phase)));
      c.RightX = static_cast<int>(
          std::lround(TSwitchPro::kCentre - TSwitchPro::kReach * std::sin(phase / 2)));
      c.Buttons = beat % 2 ? 1u << (beat / 2 % 14) : 0u;
      pad->Set(c);
    }
    if (xboxone && xboxone->PoweredOn()) {
      TXboxOnePad::TControls c;
      c.LeftX = static_cast<int>(std::lround(32767 * std::sin(phase)));
      c.LeftY = static_cast<int>(std::lround(32767 * std::cos(phase)));
      c.LeftTrigger = static_cast<int>(std::lround(511.5 + 511.5 * std::sin(phase / 3)));
      c.A = beat % 2;
      xboxone->Send(c);
    }
    if (xboxbt) {
      TXboxBluetooth::TControls c;
      c.LeftX = static_cast<int>(std::lround(32767.5 + 32767 * std::sin(phase)));
      c.LeftY = static_cast<int>(std::lround(32767.5 + 32767 * std::cos(phase)));
      c.LeftTrigger = static_cast<int>(std::lround(511.5 + 511.5 * std::sin(phase / 3)));
      c.Hat = beat % 9;
      c.Buttons = beat % 2 ? 1u << (beat / 2 % 15) : 0u;
      xboxbt->Send(c);
    }
    for (const auto& pad : ds4) {
      TDualShock4::TControls c;
      c.LeftX = static_cast<int>(std::lround(127.5 + 127.5 * std::sin(phase)));
      c.LeftY = static_cast<int>(std::lround(127.5 + 127.5 * std::cos(phase)));
      c.RightX = static_cast<int>(std::lround(127.5 - 127.5 * std::sin(phase / 2)));
      c.RightY = static_cast<int>(std::lround(127.5 - 127.5 * std::cos(phase / 2)));
      c.L2 = static_cast<int>(std::lround(127.5 + 127.5 * std::sin(phase / 3)));
      c.R2 = static_cast<int>(std::lround(127.5 - 127.5 * std::sin(phase / 3)));
      c.Dpad = beat % 9;
      c.Buttons = beat % 2 ? 1u << (beat / 2 % 14) : 0u;
      c.Motion.Accel[0] = std::sin(0.35 * std::sin(phase / 2));
      c.Motion.Accel[1] = std::cos(0.35 * std::sin(phase / 2));
      c.Motion.Gyro[1] = 25;
      c.Motion.SensorUs = static_cast<std::uint32_t>(t) * 20000u;
      c.Touch[0].Down = true;
      c.Touch[0].X = static_cast<int>(960 + 600 * std::cos(phase));
      c.Touch[0].Y = static_cast<int>(470 + 300 * std::sin(phase));
      pad->Send(c);
    }
    if (xbox360) {
      TXbox360Pad::TControls c;
      c.LeftX = static_cast<int>(std::lround(32767 * std::sin(phase)));
      c.LeftY = static_cast<int>(std::lround(32767 * std::cos(phase)));
      c.RightX = static_cast<int>(std::lround(-32767 * std::sin(phase / 2)));
      c.RightY = static_cast<int>(std::lround(-32767 * std::cos(phase / 2)));
      c.LeftTrigger = static_cast<int>(std::lround(127.5 + 127.5 * std::sin(phase / 3)));
      c.RightTrigger = static_cast<int>(std::lround(127.5 - 127.5 * std::sin(phase / 3)));
      bool* const buttons[] = {&c.Up,   &c.Right, &c.Down,  &c.Left,      &c.A,
                               &c.B,    &c.X,     &c.Y,     &c.LB,        &c.RB,
                               &c.Back, &c.Start, &c.Guide, &c.LeftStick, &c.RightStick};
      if (beat % 2) *buttons[beat / 2 % 15] = true;
      xbox360->Send(c);
    }
    if (dfgt) {
      TDrivingForceGt::TControls c;
      c.Wheel = static_cast<int>(std::lround(8191.5 + 8191.5 * std::sin(phase)));
      c.Gas = static_cast<int>(std::lround(127.5 + 127.5 * std::cos(phase / 2)));
      c.Brake = static_cast<int>(std::lround(127.5 - 127.5 * std::cos(phase / 3)));
      c.Hat = beat % 9;
      c.Buttons = beat % 2 ? 1u << (beat / 2 % 21) : 0u;
      dfgt->Send(c);
    }
    if (pidwheel) {
      TPidWheel::TControls c;
      for (int a = 0; a < 8; ++a)
        c.Axes[a] = static_cast<int>(std::lround(32767 * std::sin(phase / (a + 1))));
      c.Buttons = beat % 2 ? 1ull << (beat / 2 % 64) : 0ull;
      pidwheel->Send(c);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}
