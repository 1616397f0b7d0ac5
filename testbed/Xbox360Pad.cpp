#include "testbed/Xbox360Pad.h"

#include <endian.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace {

// The pad's one interface as a wired Xbox 360 pad has it (vendor class 0xff,
// subclass 0x5d, protocol 0x01): interrupt IN 0x81 and OUT 0x02 of 32 bytes.
struct __attribute__((packed)) TEndpoint {
  __u8 bLength, bDescriptorType, bEndpointAddress, bmAttributes;
  __le16 wMaxPacketSize;
  __u8 bInterval;
};
struct __attribute__((packed)) TSpeed {
  usb_interface_descriptor Interface;
  TEndpoint In, Out;
};
struct __attribute__((packed)) TDescriptors {
  usb_functionfs_descs_head_v2 Header;
  __le32 FullSpeedCount, HighSpeedCount;
  TSpeed FullSpeed, HighSpeed;
};

TSpeed Speed(__u8 inInterval, __u8 outInterval) {
  TSpeed s{};
  s.Interface.bLength = USB_DT_INTERFACE_SIZE;
  s.Interface.bDescriptorType = USB_DT_INTERFACE;
  s.Interface.bNumEndpoints = 2;
  s.Interface.bInterfaceClass = 0xff;
  s.Interface.bInterfaceSubClass = 0x5d;
  s.Interface.bInterfaceProtocol = 0x01;
  s.In = {7, USB_DT_ENDPOINT, 1 | USB_DIR_IN, USB_ENDPOINT_XFER_INT, htole16(32), inInterval};
  s.Out = {7, USB_DT_ENDPOINT, 2 | USB_DIR_OUT, USB_ENDPOINT_XFER_INT, htole16(32), outInterval};
  return s;
}

}  // namespace

TXbox360Pad::TXbox360Pad(std::uint16_t vendor, std::uint16_t product) {
  TDescriptors descriptors{};
  descriptors.Header.magic = htole32(FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
  descriptors.Header.length = htole32(sizeof(descriptors));
  descriptors.Header.flags = htole32(FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
  descriptors.FullSpeedCount = htole32(3);
  descriptors.HighSpeedCount = htole32(3);
  descriptors.FullSpeed = Speed(4, 8);
  descriptors.HighSpeed = Speed(4, 4);
  TGadgetIds ids;
  ids.Vendor = vendor;
  ids.Product = product;
  ids.Device = 0x0114;
  ids.Class = ids.SubClass = ids.Protocol = 0xff;
  ids.Manufacturer = "\xC2\xA9Microsoft Corporation";
  ids.ProductName = "Controller";
  ids.Serial = "0A1B2C3D";
  FGadget = std::make_unique<TFfsGadget>("x360", ids, &descriptors, sizeof(descriptors));
  FError = FGadget->Error();
  if (!FError.empty()) return;
  FControl = std::thread([this] { Control(); });
  FWriter = std::thread([this] { WriteIn(); });
  FReader = std::thread([this] { ReadOut(); });
  // Plugged in: the emulated host enumerates it and xpad binds.
  if (!FGadget->Bind()) FError = FGadget->Error();
}

TXbox360Pad::~TXbox360Pad() { Unplug(); }

void TXbox360Pad::Control() {
  while (!FStop) {
    const int ep0 = FGadget->Ep0();
    pollfd p{ep0, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) continue;
    usb_functionfs_event ev{};
    if (read(ep0, &ev, sizeof(ev)) != sizeof(ev)) continue;
    if (ev.type == FUNCTIONFS_ENABLE && FIn < 0) {
      FIn = open(FGadget->Endpoint(1).c_str(), O_WRONLY | O_CLOEXEC);
      FOut = open(FGadget->Endpoint(2).c_str(), O_RDONLY | O_CLOEXEC);
      FEnabled = true;
    } else if (ev.type == FUNCTIONFS_DISABLE) {
      FEnabled = false;
    } else if (ev.type == FUNCTIONFS_SETUP) {
      // No request of its own: each is acknowledged, as the pad does.
      if (ev.u.setup.bRequestType & USB_DIR_IN)
        (void)!write(ep0, nullptr, 0);
      else
        (void)!read(ep0, nullptr, 0);
    }
  }
}

void TXbox360Pad::WriteIn() {
  while (!FStop) {
    std::vector<unsigned char> report;
    {
      std::lock_guard lock(FMutex);
      if (FEnabled && FIn >= 0 && !FPending.empty()) {
        report = std::move(FPending.front());
        FPending.pop_front();
      }
    }
    if (report.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    // Waits until xpad reads it (while its node is open); an unplug ends it.
    (void)!write(FIn, report.data(), report.size());
  }
}

void TXbox360Pad::ReadOut() {
  unsigned char packet[64];
  while (!FStop) {
    const int fd = FOut;
    const ssize_t n = fd >= 0 && FEnabled ? read(fd, packet, sizeof(packet)) : -1;
    if (n > 0) {
      std::lock_guard lock(FMutex);
      FOutputs.emplace_back(packet, packet + n);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

void TXbox360Pad::Send(const TControls& c) {
  std::vector<unsigned char> r(20, 0);
  r[0] = 0x00;
  r[1] = 0x14;
  r[2] = static_cast<unsigned char>(c.Up | c.Down << 1 | c.Left << 2 | c.Right << 3 | c.Start << 4 |
                                    c.Back << 5 | c.LeftStick << 6 | c.RightStick << 7);
  r[3] = static_cast<unsigned char>(c.LB | c.RB << 1 | c.Guide << 2 | c.A << 4 | c.B << 5 |
                                    c.X << 6 | c.Y << 7);
  r[4] = static_cast<unsigned char>(c.LeftTrigger);
  r[5] = static_cast<unsigned char>(c.RightTrigger);
  const auto put16 = [&](std::size_t at, int v) {
    r[at] = static_cast<unsigned char>(v & 0xff);
    r[at + 1] = static_cast<unsigned char>((v >> 8) & 0xff);
  };
  put16(6, c.LeftX);
  put16(8, c.LeftY);
  put16(10, c.RightX);
  put16(12, c.RightY);
  std::lock_guard lock(FMutex);
  FPending.push_back(std::move(r));
  while (FPending.size() > 512) FPending.pop_front();
}

std::vector<std::vector<unsigned char>> TXbox360Pad::Outputs() {
  std::lock_guard lock(FMutex);
  return FOutputs;
}

void TXbox360Pad::Unplug() {
  if (!FGadget) return;
  FStop = true;
  // Unbound, the endpoints' waiting reads and writes end.
  FGadget->Unbind();
  for (std::thread* t : {&FControl, &FWriter, &FReader})
    if (t->joinable()) t->join();
  for (int fd : {FIn.load(), FOut.load()})
    if (fd >= 0) close(fd);
  FIn = FOut = -1;
  FGadget.reset();
}
