/*
 * Runs a vendor-class USB interface with one interrupt endpoint each way, whatever the packets
 * mean. Control follows the events on ep0 and opens the endpoint files, WriteIn drains FPending,
 * and ReadOut logs packets in FOutputs and hands them to the listener, each on its own thread.
 * FMutex guards the queue and the log, while FEnabled and the file descriptors tell the workers
 * when the endpoints can be used. Construction ends by plugging the device in; Unplug stops, joins
 * and closes in that order.
 */
#include "testbed/XboxGadget.h"

#include <endian.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>

namespace {

struct __attribute__((packed)) TEndpoint {
  __u8 bLength, bDescriptorType, bEndpointAddress, bmAttributes;
  __le16 wMaxPacketSize;
  __u8 bInterval;
};
struct __attribute__((packed)) TSpeed {
  usb_interface_descriptor Interface;
  TEndpoint In, Out;
};
// 66 bytes without padding: 20 of header and counts, then 23 for each speed (interface 9,
// endpoints 7 each). Header.length must equal this size.
struct __attribute__((packed)) TDescriptors {
  usb_functionfs_descs_head_v2 Header;
  __le32 FullSpeedCount, HighSpeedCount;
  TSpeed FullSpeed, HighSpeed;
};

TSpeed Speed(const TXboxGadget::TPlan& plan, __u8 inInterval, __u8 outInterval) {
  TSpeed s{};
  s.Interface.bLength = USB_DT_INTERFACE_SIZE;
  s.Interface.bDescriptorType = USB_DT_INTERFACE;
  s.Interface.bNumEndpoints = 2;
  s.Interface.bInterfaceClass = 0xff;
  s.Interface.bInterfaceSubClass = plan.SubClass;
  s.Interface.bInterfaceProtocol = plan.Protocol;
  s.In = {
      7,         USB_DT_ENDPOINT, 1 | USB_DIR_IN, USB_ENDPOINT_XFER_INT, htole16(plan.PacketSize),
      inInterval};
  s.Out = {
      7,          USB_DT_ENDPOINT, 2 | USB_DIR_OUT, USB_ENDPOINT_XFER_INT, htole16(plan.PacketSize),
      outInterval};
  return s;
}

}  // namespace

TXboxGadget::TXboxGadget(const TPlan& plan,
                         std::function<void(const std::vector<unsigned char>&)> hear)
    : FHear(std::move(hear)) {
  TDescriptors descriptors{};
  descriptors.Header.magic = htole32(FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
  descriptors.Header.length = htole32(sizeof(descriptors));
  descriptors.Header.flags = htole32(FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
  descriptors.FullSpeedCount = htole32(3);
  descriptors.HighSpeedCount = htole32(3);
  descriptors.FullSpeed = Speed(plan, 4, 8);
  // High speed counts in powers of two: 4 means 2^3 = 8 microframes, so 1 ms, where full speed's 4
  // and 8 are plain milliseconds.
  descriptors.HighSpeed = Speed(plan, 4, 4);
  FGadget = std::make_unique<TFfsGadget>(plan.Tag, plan.Ids, &descriptors, sizeof(descriptors));
  FError = FGadget->Error();
  if (!FError.empty()) return;
  // Started before Bind, because the host begins to enumerate once the gadget is bound and its
  // events need a reader.
  FControl = std::thread([this] { Control(); });
  FWriter = std::thread([this] { WriteIn(); });
  FReader = std::thread([this] { ReadOut(); });
  // Plugged in: the emulated host enumerates it and xpad binds.
  if (!FGadget->Bind()) FError = FGadget->Error();
}

TXboxGadget::~TXboxGadget() { Unplug(); }

void TXboxGadget::Control() {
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

void TXboxGadget::WriteIn() {
  while (!FStop) {
    std::vector<unsigned char> packet;
    {
      // The lock ends before the write, so Send and Outputs need not wait while a packet waits for
      // the host.
      std::lock_guard lock(FMutex);
      if (FEnabled && FIn >= 0 && !FPending.empty()) {
        packet = std::move(FPending.front());
        FPending.pop_front();
      }
    }
    if (packet.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      continue;
    }
    // Waits until xpad reads it (while its node is open); an unplug ends it.
    (void)!write(FIn, packet.data(), packet.size());
  }
}

void TXboxGadget::ReadOut() {
  unsigned char packet[64];
  while (!FStop) {
    const int fd = FOut;
    const ssize_t n = fd >= 0 && FEnabled ? read(fd, packet, sizeof(packet)) : -1;
    if (n > 0) {
      std::vector<unsigned char> p(packet, packet + n);
      {
        // Logged before FHear is told, so a listener that calls Outputs finds this packet in it;
        // the lock is released by then, or that call would deadlock.
        std::lock_guard lock(FMutex);
        FOutputs.push_back(p);
      }
      if (FHear) FHear(p);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

void TXboxGadget::Send(std::vector<unsigned char> packet) {
  std::lock_guard lock(FMutex);
  // Past 512 waiting packets the oldest go, so a host that never reads cannot make the queue grow
  // without end.
  FPending.push_back(std::move(packet));
  while (FPending.size() > 512) FPending.pop_front();
}

std::vector<std::vector<unsigned char>> TXboxGadget::Outputs() {
  std::lock_guard lock(FMutex);
  return FOutputs;
}

void TXboxGadget::Unplug() {
  if (!FGadget) return;
  FStop = true;
  // Unbound, the endpoints' waiting reads and writes end.
  FGadget->Unbind();
  for (std::thread* t : {&FControl, &FWriter, &FReader})
    if (t->joinable()) t->join();
  // The workers use these descriptors until they are joined, so closing comes after; the gadget
  // goes last, as its mount is in use while the files are open.
  for (int fd : {FIn.load(), FOut.load()})
    if (fd >= 0) close(fd);
  FIn = FOut = -1;
  FGadget.reset();
}
