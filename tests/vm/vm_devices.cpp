// Kernel devices for trying the program by hand in the VM (and for the
// README's pictures): each named one is plugged in through uhid and moved
// slowly until a signal ends it.
//   vm_devices stick|box ...
//   stick  the test stick: X, Y, twist, throttle, a hat and 12 buttons
//   box    a button box of 128 buttons with X, Y and a hat, more buttons
//          than the kernel maps
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "KernelDevices.h"

namespace {

volatile sig_atomic_t GStop = 0;

const std::vector<unsigned char> kBox = {
    0x05, 0x01, 0x09, 0x04, 0xA1, 0x01,                    // Joystick
    0x09, 0x30, 0x09, 0x31, 0x15, 0x00, 0x26, 0xFF, 0x03,  // X, Y: 0..1023
    0x75, 0x10, 0x95, 0x02, 0x81, 0x02,                    // 16 bits each
    0x09, 0x39, 0x25, 0x07, 0x35, 0x00, 0x46, 0x3B, 0x01,  // a hat, 0..7
    0x65, 0x14, 0x75, 0x04, 0x95, 0x01, 0x81, 0x42,        // 4 bits, null state
    0x65, 0x00, 0x75, 0x04, 0x95, 0x01, 0x81, 0x03,        // padding
    0x05, 0x09, 0x19, 0x01, 0x2A, 0x80, 0x00, 0x15, 0x00,  // buttons 1..128
    0x25, 0x01, 0x75, 0x01, 0x96, 0x80, 0x00, 0x81, 0x02,  // one bit each
    0xC0};

}  // namespace

int main(int argc, char** argv) {
  signal(SIGTERM, [](int) { GStop = 1; });
  signal(SIGINT, [](int) { GStop = 1; });
  std::unique_ptr<TUhidStick> stick, box;
  for (int i = 1; i < argc; ++i) {
    const std::string what = argv[i];
    if (what == "stick")
      stick = std::make_unique<TUhidStick>("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
    else if (what == "box")
      box = std::make_unique<TUhidStick>("Tamric Test Button Box", 0x1234, 0x9999,
                                         "usb-vm-2/input0", kBox);
    else
      return std::fprintf(stderr, "vm_devices: no device called %s\n", argv[i]), 2;
  }
  for (int t = 0; !GStop; ++t) {
    const double phase = t / 50.0;
    const int x = static_cast<int>(511 + 400 * std::sin(phase));
    const int y = static_cast<int>(511 + 400 * std::cos(phase));
    if (stick) stick->Send(x, y, 128, 200, 8, (t / 25) % 2 ? 1u : 0u);
    if (box) {
      std::vector<unsigned char> report(21, 0);
      report[0] = static_cast<unsigned char>(x & 0xFF);
      report[1] = static_cast<unsigned char>(x >> 8);
      report[2] = static_cast<unsigned char>(y & 0xFF);
      report[3] = static_cast<unsigned char>(y >> 8);
      report[4] = 8;  // the hat centred (its null state)
      report[5 + (t / 25) % 16] = 1;
      box->SendReport(report);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return 0;
}
