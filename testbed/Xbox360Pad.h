// A wired Xbox 360 pad (045e:028e) as a USB device on the VM's own
// emulated USB bus: a configfs gadget on dummy_hcd whose one interface (the
// pad's vendor class 0xff/0x5d/0x01, interrupt IN and OUT) is served from
// here through FunctionFS, so the kernel's xpad binds to it exactly as to
// the real pad. It sends the pad's 20-byte input reports and records what
// xpad sends back on the OUT endpoint (LED commands, rumble). Root only, in
// the test VM (modules dummy_hcd, libcomposite, usb_f_fs and xpad).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testbed/XboxGadget.h"

class TXbox360Pad {
 public:
  // The name xpad gives the pad's node; and that of a pad it does not know
  // by its ids, which it takes by its interface class (its module options
  // dpad_to_buttons and triggers_to_buttons apply only to those).
  static constexpr const char* kName = "Microsoft X-Box 360 pad";
  static constexpr const char* kUnknownName = "Generic X-Box pad";

  explicit TXbox360Pad(std::uint16_t vendor = 0x045e, std::uint16_t product = 0x028e);
  ~TXbox360Pad();
  TXbox360Pad(const TXbox360Pad&) = delete;
  TXbox360Pad& operator=(const TXbox360Pad&) = delete;
  // "" once the gadget is bound to the emulated bus, otherwise why not.
  const std::string& Error() const { return FError; }

  // The pad's controls as its report packs them. Sticks -32768..32767 (Y
  // up positive, as the pad sends it), triggers 0..255.
  struct TControls {
    int LeftX = 0, LeftY = 0, RightX = 0, RightY = 0, LeftTrigger = 0, RightTrigger = 0;
    bool Up = false, Down = false, Left = false, Right = false;
    bool Start = false, Back = false, LeftStick = false, RightStick = false;
    bool LB = false, RB = false, Guide = false, A = false, B = false, X = false, Y = false;
  };
  // Sent once xpad reads the IN endpoint (it does while the node is open);
  // the newest report waits until then.
  void Send(const TControls& controls);
  // What xpad sent on the OUT endpoint, each packet whole, in order.
  std::vector<std::vector<unsigned char>> Outputs();
  // Unbinds and removes the gadget: the pad is unplugged.
  void Unplug();

 private:
  std::unique_ptr<TXboxGadget> FGadget;
  std::string FError;
};
