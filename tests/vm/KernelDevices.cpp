/*
 * Makes input devices that the real kernel serves, so that tests can drive them like hardware. A
 * uhid device hands the kernel a HID descriptor and raw reports, which pass through its HID
 * drivers; a uinput device is built from a libevdev template and sends evdev events directly.
 * Event nodes are looked up by device name under /dev/input. They can appear after the constructor
 * has returned and outlast a destroy for a moment, so callers wait for a node to come or go before
 * relying on it.
 */
#include "KernelDevices.h"

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/uhid.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iterator>
#include <thread>

namespace {

// The fields add up to 10 + 10 + 8 + 8 + 4 + 12 + 4 = 56 bits, the 7 bytes that Send fills, so a
// change here must be made there too. The maximum of 255 takes two bytes because a single 0xFF
// would be read as -1.
const unsigned char kStickDescriptor[] = {
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x04,        // Usage (Joystick)
    0xA1, 0x01,        // Collection (Application)
    0x09, 0x01,        //   Usage (Pointer)
    0xA1, 0x00,        //   Collection (Physical)
    0x09, 0x30,        //     Usage (X)
    0x09, 0x31,        //     Usage (Y)
    0x15, 0x00,        //     Logical Minimum (0)
    0x26, 0xFF, 0x03,  //     Logical Maximum (1023)
    0x75, 0x0A,        //     Report Size (10)
    0x95, 0x02,        //     Report Count (2)
    0x81, 0x02,        //     Input (Data, Variable, Absolute)
    0xC0,              //   End Collection
    0x09, 0x35,        //   Usage (Rz): the twist
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x01,        //   Report Count (1)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x09, 0x36,        //   Usage (Slider): the throttle
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x09, 0x39,        //   Usage (Hat switch)
    0x25, 0x07,        //   Logical Maximum (7)
    0x35, 0x00,        //   Physical Minimum (0)
    0x46, 0x3B, 0x01,  //   Physical Maximum (315)
    0x65, 0x14,        //   Unit (Degrees)
    0x75, 0x04,        //   Report Size (4)
    0x81, 0x42,        //   Input (Data, Variable, Absolute, Null State)
    0x65, 0x00,        //   Unit (None)
    0x05, 0x09,        //   Usage Page (Button)
    0x19, 0x01,        //   Usage Minimum (1)
    0x29, 0x0C,        //   Usage Maximum (12)
    0x25, 0x01,        //   Logical Maximum (1)
    0x75, 0x01,        //   Report Size (1)
    0x95, 0x0C,        //   Report Count (12)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x75, 0x04,        //   Report Size (4)
    0x95, 0x01,        //   Report Count (1)
    0x81, 0x03,        //   Input (Constant): padding to 7 bytes
    0xC0,              // End Collection
};

// Bits go in lowest first, as HID packs them, and bits of the value above the width are dropped.
// They are only ever set, so the report must start zeroed. Example: at 10, width 10, value 1023
// fills bits 2 to 7 of byte 1 and bits 0 to 3 of byte 2.
void PutBits(unsigned char* report, int at, int width, unsigned value) {
  for (int i = 0; i < width; ++i)
    if (value & (1u << i)) report[(at + i) / 8] |= static_cast<unsigned char>(1u << ((at + i) % 8));
}

std::string NameOf(const std::string& node) {
  const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return {};
  // Zeroed and read one byte short, the name stays terminated, and is empty if the ioctl fails.
  char name[256] = {};
  ioctl(fd, EVIOCGNAME(sizeof(name) - 1), name);
  close(fd);
  return name;
}

// When several nodes carry the name, the last one the directory lists is returned, and that order
// is not fixed. A node that cannot be opened has an empty name and is passed over.
std::string FindNode(const std::string& name) {
  std::string found;
  if (DIR* d = opendir("/dev/input")) {
    while (dirent* e = readdir(d)) {
      if (std::strncmp(e->d_name, "event", 5) != 0) continue;
      const std::string node = std::string("/dev/input/") + e->d_name;
      if (NameOf(node) == name) found = node;
    }
    closedir(d);
  }
  return found;
}

}  // namespace

TUhidStick::TUhidStick(const std::string& name, std::uint16_t vendor, std::uint16_t product,
                       const std::string& phys)
    : TUhidStick(
          name, vendor, product, phys,
          std::vector<unsigned char>(std::begin(kStickDescriptor), std::end(kStickDescriptor))) {}

TUhidStick::TUhidStick(const std::string& name, std::uint16_t vendor, std::uint16_t product,
                       const std::string& phys, const std::vector<unsigned char>& descriptor) {
  // The device lives as long as this descriptor is open; O_CLOEXEC keeps programs a test starts
  // from inheriting it.
  FFd = open("/dev/uhid", O_RDWR | O_CLOEXEC);
  if (FFd < 0) return;
  uhid_event ev{};
  ev.type = UHID_CREATE2;
  std::strncpy(reinterpret_cast<char*>(ev.u.create2.name), name.c_str(),
               sizeof(ev.u.create2.name) - 1);
  std::strncpy(reinterpret_cast<char*>(ev.u.create2.phys), phys.c_str(),
               sizeof(ev.u.create2.phys) - 1);
  ev.u.create2.rd_size = static_cast<std::uint16_t>(descriptor.size());
  ev.u.create2.bus = 0x03;  // BUS_USB
  ev.u.create2.vendor = vendor;
  ev.u.create2.product = product;
  std::memcpy(ev.u.create2.rd_data, descriptor.data(), descriptor.size());
  // Unless the whole event is taken there is no device, and -1 marks that for Destroy.
  if (write(FFd, &ev, sizeof(ev)) != static_cast<ssize_t>(sizeof(ev))) {
    close(FFd);
    FFd = -1;
  }
}

TUhidStick::~TUhidStick() { Destroy(); }

// A hat of 0 is north and 2 east; 8 lies outside the declared 0..7 and so means centred. Bit 0 of
// buttons is button 1, bit 11 button 12. The top four bits of the last byte are padding and stay
// 0.
void TUhidStick::Send(int x, int y, int twist, int throttle, int hat, unsigned buttons) {
  unsigned char report[7] = {};
  PutBits(report, 0, 10, static_cast<unsigned>(x));
  PutBits(report, 10, 10, static_cast<unsigned>(y));
  PutBits(report, 20, 8, static_cast<unsigned>(twist));
  PutBits(report, 28, 8, static_cast<unsigned>(throttle));
  PutBits(report, 36, 4, static_cast<unsigned>(hat));
  PutBits(report, 40, 12, buttons);
  SendReport(std::vector<unsigned char>(std::begin(report), std::end(report)));
}

// The built-in descriptor has no report IDs, so its reports start directly with data.
void TUhidStick::SendReport(const std::vector<unsigned char>& report) {
  uhid_event ev{};
  ev.type = UHID_INPUT2;
  ev.u.input2.size = static_cast<std::uint16_t>(report.size());
  std::memcpy(ev.u.input2.data, report.data(), report.size());
  (void)!write(FFd, &ev, sizeof(ev));
}

void TUhidStick::Destroy() {
  if (FFd < 0) return;
  uhid_event ev{};
  ev.type = UHID_DESTROY;
  (void)!write(FFd, &ev, sizeof(ev));
  close(FFd);
  // Makes a second call do nothing, such as the destructor's after an explicit Destroy.
  FFd = -1;
}

TUinputDevice::TUinputDevice(libevdev* templ) {
  // In managed mode libevdev opens and closes the uinput descriptor itself. The template stays the
  // caller's, who may free it or build another device from it.
  if (libevdev_uinput_create_from_device(templ, LIBEVDEV_UINPUT_OPEN_MANAGED, &FDevice) != 0)
    FDevice = nullptr;
}
TUinputDevice::~TUinputDevice() { Destroy(); }
void TUinputDevice::Write(unsigned type, unsigned code, int value) {
  libevdev_uinput_write_event(FDevice, type, code, value);
}
// Readers take the events written since the last SYN_REPORT as one frame, so a change is complete
// only after this.
void TUinputDevice::Sync() { Write(EV_SYN, SYN_REPORT, 0); }
void TUinputDevice::Destroy() {
  if (FDevice) libevdev_uinput_destroy(FDevice);
  FDevice = nullptr;
}
std::string TUinputDevice::Node() const {
  const char* node = FDevice ? libevdev_uinput_get_devnode(FDevice) : nullptr;
  return node ? node : "";
}

std::string WaitForNode(const std::string& name, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The check comes before the clock, so even a timeout of 0 looks once.
  do {
    const std::string node = FindNode(name);
    if (!node.empty()) return node;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
  return {};
}

// True only once no node at all has the name: a twin still plugged in keeps this waiting until the
// timeout.
bool WaitForNodeGone(const std::string& name, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    if (FindNode(name).empty()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}
