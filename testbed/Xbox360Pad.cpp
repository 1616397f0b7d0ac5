/*
 * Fills in a TXboxGadget plan with an Xbox 360 pad's ids and interface numbers, and packs controls
 * into its 20-byte input report. The gadget does the USB work; FError is copied from it once, at
 * construction.
 */
#include "testbed/Xbox360Pad.h"

TXbox360Pad::TXbox360Pad(std::uint16_t vendor, std::uint16_t product) {
  TXboxGadget::TPlan plan;
  plan.Tag = "x360";
  plan.Ids.Vendor = vendor;
  plan.Ids.Product = product;
  plan.Ids.Device = 0x0114;
  plan.Ids.Class = plan.Ids.SubClass = plan.Ids.Protocol = 0xff;
  plan.Ids.Manufacturer = "\xC2\xA9Microsoft Corporation";
  plan.Ids.ProductName = "Controller";
  plan.Ids.Serial = "0A1B2C3D";
  plan.SubClass = 0x5d;  // the Xbox 360 pad's interface
  plan.Protocol = 0x01;
  plan.PacketSize = 32;
  FGadget = std::make_unique<TXboxGadget>(plan);
  FError = FGadget->Error();
}

TXbox360Pad::~TXbox360Pad() { Unplug(); }

void TXbox360Pad::Send(const TControls& c) {
  std::vector<unsigned char> r(20, 0);
  r[0] = 0x00;
  r[1] = 0x14;
  // One bit per button: Up with Start gives 0x11 here, and A alone gives 0x10 in the next byte,
  // whose bit 3 stays 0.
  r[2] = static_cast<unsigned char>(c.Up | c.Down << 1 | c.Left << 2 | c.Right << 3 | c.Start << 4 |
                                    c.Back << 5 | c.LeftStick << 6 | c.RightStick << 7);
  r[3] = static_cast<unsigned char>(c.LB | c.RB << 1 | c.Guide << 2 | c.A << 4 | c.B << 5 |
                                    c.X << 6 | c.Y << 7);
  r[4] = static_cast<unsigned char>(c.LeftTrigger);
  r[5] = static_cast<unsigned char>(c.RightTrigger);
  // Low byte first, negatives in two's complement: -2 is stored as fe ff.
  const auto put16 = [&](std::size_t at, int v) {
    r[at] = static_cast<unsigned char>(v & 0xff);
    r[at + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
  };
  put16(6, c.LeftX);
  put16(8, c.LeftY);
  put16(10, c.RightX);
  put16(12, c.RightY);
  FGadget->Send(std::move(r));
}

std::vector<std::vector<unsigned char>> TXbox360Pad::Outputs() { return FGadget->Outputs(); }

void TXbox360Pad::Unplug() {
  if (FGadget) FGadget->Unplug();
}
