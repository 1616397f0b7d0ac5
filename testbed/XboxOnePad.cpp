/*
 * Turns a set of controls into GIP packets and queues them on an emulated USB gadget. The callback
 * given to the gadget runs on its reader thread and raises the atomic FPoweredOn when the host's
 * power-on packet arrives; Send polls that flag before it queues anything. Guide and input packets
 * draw their sequence numbers from the same counter, so the order of the calls in Send is also the
 * order of the numbers.
 */
#include "testbed/XboxOnePad.h"

#include <chrono>
#include <thread>

TXboxOnePad::TXboxOnePad() {
  TXboxGadget::TPlan plan;
  plan.Tag = "xone";
  plan.Ids.Vendor = 0x045e;
  plan.Ids.Product = 0x0b12;
  plan.Ids.Device = 0x0507;
  plan.Ids.Class = plan.Ids.SubClass = plan.Ids.Protocol = 0xff;
  plan.Ids.Manufacturer = "Microsoft";
  plan.Ids.ProductName = "Controller";
  plan.Ids.Serial = "3039363431313730383530373135";
  plan.SubClass = 0x47;  // GIP
  plan.Protocol = 0xd0;
  plan.PacketSize = 64;
  FGadget = std::make_unique<TXboxGadget>(plan, [this](const std::vector<unsigned char>& p) {
    // The host's power-on packet: GIP command 0x05, power on (0x00).
    if (p.size() >= 5 && p[0] == 0x05 && p[3] == 0x01 && p[4] == 0x00) FPoweredOn = true;
  });
  FError = FGadget->Error();
}

TXboxOnePad::~TXboxOnePad() { Unplug(); }

void TXboxOnePad::Send(const TControls& c) {
  // Nothing before the power-on: the pad waits for it.
  for (int i = 0; i < 2000 && !FPoweredOn; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // The guide button is sent on a change alone: held over three calls, it goes out once.
  if (c.Guide != FGuide) {
    FGuide = c.Guide;
    FGadget->Send(
        {0x07, 0x20, FSequence++, 0x02, static_cast<unsigned char>(c.Guide ? 1 : 0), 0x5b});
  }
  std::vector<unsigned char> r(64, 0);
  r[0] = 0x20;
  r[1] = 0x00;
  r[2] = FSequence++;
  r[3] = 0x0e;
  r[4] = static_cast<unsigned char>(c.Menu << 2 | c.View << 3 | c.A << 4 | c.B << 5 | c.X << 6 |
                                    c.Y << 7);
  r[5] = static_cast<unsigned char>(c.Up | c.Down << 1 | c.Left << 2 | c.Right << 3 | c.LB << 4 |
                                    c.RB << 5 | c.LeftStick << 6 | c.RightStick << 7);
  // Low byte first; a negative stick value keeps its two's complement, so -2 is stored as fe ff.
  const auto put16 = [&](std::size_t at, int v) {
    r[at] = static_cast<unsigned char>(v & 0xff);
    r[at + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
  };
  // Ten bits are kept: 1023 goes out as ff 03.
  put16(6, c.LeftTrigger & 0x3ff);
  put16(8, c.RightTrigger & 0x3ff);
  put16(10, c.LeftX);
  put16(12, c.LeftY);
  put16(14, c.RightX);
  put16(16, c.RightY);
  FGadget->Send(std::move(r));
}

std::vector<std::vector<unsigned char>> TXboxOnePad::Outputs() {
  return FGadget ? FGadget->Outputs() : std::vector<std::vector<unsigned char>>{};
}

// xpad's GIP rumble: 09 00 seq 09 00 0f, the triggers' motors, then the
// strong and the weak one.
int TXboxOnePad::StrongOf(const std::vector<unsigned char>& p) {
  // Ten bytes are asked for so that a shorter packet gives -1 and is never read past its end.
  return p.size() >= 10 && p[0] == 0x09 ? p[8] : -1;
}

int TXboxOnePad::WeakOf(const std::vector<unsigned char>& p) {
  return p.size() >= 10 && p[0] == 0x09 ? p[9] : -1;
}

void TXboxOnePad::Unplug() {
  if (FGadget) FGadget->Unplug();
}
