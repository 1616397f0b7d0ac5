#include "testbed/Xbox360Pad.h"

#include <dirent.h>
#include <endian.h>
#include <fcntl.h>
#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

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
struct __attribute__((packed)) TStrings {
  usb_functionfs_strings_head Header;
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

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

std::string FirstUdc() {
  DIR* d = opendir("/sys/class/udc");
  if (!d) return {};
  std::string name;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') {
      name = e->d_name;
      break;
    }
  closedir(d);
  return name;
}

}  // namespace

TXbox360Pad::TXbox360Pad(std::uint16_t vendor, std::uint16_t product) {
  mkdir("/sys/kernel/config", 0755);
  mount("none", "/sys/kernel/config", "configfs", 0, nullptr);  // once per boot
  const std::string udc = FirstUdc();
  if (udc.empty()) {
    FError = "no USB device controller (load dummy_hcd)";
    return;
  }
  FGadget = "/sys/kernel/config/usb_gadget/x360";
  if (mkdir(FGadget.c_str(), 0755) != 0) {
    FError = FGadget + ": " + std::strerror(errno) + " (configfs and libcomposite loaded?)";
    return;
  }
  const bool made =
      WriteText(FGadget + "/idVendor", std::to_string(vendor)) &&
      WriteText(FGadget + "/idProduct", std::to_string(product)) &&
      WriteText(FGadget + "/bcdDevice", "0x0114") && WriteText(FGadget + "/bcdUSB", "0x0200") &&
      WriteText(FGadget + "/bDeviceClass", "0xff") && WriteText(FGadget + "/bDeviceSubClass", "0xff") &&
      WriteText(FGadget + "/bDeviceProtocol", "0xff") && mkdir((FGadget + "/strings/0x409").c_str(), 0755) == 0 &&
      WriteText(FGadget + "/strings/0x409/manufacturer", "\xC2\xA9Microsoft Corporation") &&
      WriteText(FGadget + "/strings/0x409/product", "Controller") &&
      WriteText(FGadget + "/strings/0x409/serialnumber", "0A1B2C3D") &&
      mkdir((FGadget + "/configs/c.1").c_str(), 0755) == 0 &&
      WriteText(FGadget + "/configs/c.1/MaxPower", "500") &&
      mkdir((FGadget + "/functions/ffs.x360").c_str(), 0755) == 0 &&
      symlink((FGadget + "/functions/ffs.x360").c_str(), (FGadget + "/configs/c.1/ffs.x360").c_str()) == 0;
  if (!made) {
    FError = "the gadget could not be made in configfs (usb_f_fs loaded?)";
    return;
  }
  FFfs = "/dev/ffs-x360";
  mkdir(FFfs.c_str(), 0755);
  if (mount("x360", FFfs.c_str(), "functionfs", 0, nullptr) != 0) {
    FError = std::string("functionfs: ") + std::strerror(errno);
    return;
  }
  FEp0 = open((FFfs + "/ep0").c_str(), O_RDWR | O_CLOEXEC);
  TDescriptors descriptors{};
  descriptors.Header.magic = htole32(FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
  descriptors.Header.length = htole32(sizeof(descriptors));
  descriptors.Header.flags = htole32(FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC);
  descriptors.FullSpeedCount = htole32(3);
  descriptors.HighSpeedCount = htole32(3);
  descriptors.FullSpeed = Speed(4, 8);
  descriptors.HighSpeed = Speed(4, 4);
  TStrings strings{};
  strings.Header.magic = htole32(FUNCTIONFS_STRINGS_MAGIC);
  strings.Header.length = htole32(sizeof(strings));
  if (FEp0 < 0 || write(FEp0, &descriptors, sizeof(descriptors)) != sizeof(descriptors) ||
      write(FEp0, &strings, sizeof(strings)) != sizeof(strings)) {
    FError = std::string("functionfs ep0: ") + std::strerror(errno);
    return;
  }
  FControl = std::thread([this] { Control(); });
  FWriter = std::thread([this] { WriteIn(); });
  FReader = std::thread([this] { ReadOut(); });
  // Plugged in: the emulated host enumerates it and xpad binds.
  if (!WriteText(FGadget + "/UDC", udc)) FError = "the gadget could not be bound to " + udc;
}

TXbox360Pad::~TXbox360Pad() { Unplug(); }

void TXbox360Pad::Control() {
  while (!FStop) {
    pollfd p{FEp0, POLLIN, 0};
    if (poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN)) continue;
    usb_functionfs_event ev{};
    if (read(FEp0, &ev, sizeof(ev)) != sizeof(ev)) continue;
    if (ev.type == FUNCTIONFS_ENABLE && FIn < 0) {
      FIn = open((FFfs + "/ep1").c_str(), O_WRONLY | O_CLOEXEC);
      FOut = open((FFfs + "/ep2").c_str(), O_RDONLY | O_CLOEXEC);
      FEnabled = true;
    } else if (ev.type == FUNCTIONFS_DISABLE) {
      FEnabled = false;
    } else if (ev.type == FUNCTIONFS_SETUP) {
      // No request of its own: each is acknowledged, as the pad does.
      if (ev.u.setup.bRequestType & USB_DIR_IN)
        (void)!write(FEp0, nullptr, 0);
      else
        (void)!read(FEp0, nullptr, 0);
    }
  }
}

void TXbox360Pad::WriteIn() {
  while (!FStop) {
    std::vector<unsigned char> report;
    {
      std::lock_guard lock(FMutex);
      if (FEnabled && FIn >= 0) report.swap(FPending);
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
  r[3] = static_cast<unsigned char>(c.LB | c.RB << 1 | c.Guide << 2 | c.A << 4 | c.B << 5 | c.X << 6 |
                                    c.Y << 7);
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
  FPending = std::move(r);
}

std::vector<std::vector<unsigned char>> TXbox360Pad::Outputs() {
  std::lock_guard lock(FMutex);
  return FOutputs;
}

void TXbox360Pad::Unplug() {
  if (FGadget.empty()) return;
  FStop = true;
  // Unbound, the endpoints' waiting reads and writes end.
  WriteText(FGadget + "/UDC", "\n");
  for (std::thread* t : {&FControl, &FWriter, &FReader})
    if (t->joinable()) t->join();
  for (int fd : {FIn.load(), FOut.load(), FEp0})
    if (fd >= 0) close(fd);
  FIn = FOut = -1;
  FEp0 = -1;
  if (!FFfs.empty()) {
    umount(FFfs.c_str());
    rmdir(FFfs.c_str());
  }
  unlink((FGadget + "/configs/c.1/ffs.x360").c_str());
  rmdir((FGadget + "/configs/c.1/strings/0x409").c_str());
  rmdir((FGadget + "/configs/c.1").c_str());
  rmdir((FGadget + "/functions/ffs.x360").c_str());
  rmdir((FGadget + "/strings/0x409").c_str());
  rmdir(FGadget.c_str());
  FGadget.clear();
}
