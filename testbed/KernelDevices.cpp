/*
 * Makes input devices in the kernel and waits for what becomes of them. Joysticks given by a HID
 * descriptor go through uhid, with Send() and PutBits() laying out the reports. Devices given by
 * event codes go through uinput: two classes by way of libevdev, the force-feedback pad by raw
 * ioctls, since its Serve() thread answers effect requests itself. The free WaitFor functions all
 * poll through WaitUntil() until a state is seen or the time is up. Classes with a thread join it
 * in the destructor before they destroy the device it uses.
 */
#include "testbed/KernelDevices.h"

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#include <linux/uhid.h>
#include <linux/uinput.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "testbed/Uhid.h"

namespace {

// Send() fills this layout by bit number: X from 0, Y from 10, twist from 20, throttle from 28,
// hat from 36, buttons from 40. Change both together. There is no report ID, so byte 0 already
// holds data.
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

}  // namespace

// A report is 9 bytes: two axes of 2 bytes, then 40 buttons in 5. Send() packs only the built-in
// stick's layout, so reports for this descriptor go through SendReport().
const std::vector<unsigned char> kThrottleDescriptor = {
    0x05, 0x01, 0x09, 0x04, 0xA1, 0x01,                    // Joystick
    0x09, 0x32, 0x09, 0x33, 0x15, 0x00, 0x26, 0xFF, 0x03,  // Z, Rx: 0..1023
    0x75, 0x10, 0x95, 0x02, 0x81, 0x02,                    // 16 bits each
    0x05, 0x09, 0x19, 0x01, 0x29, 0x28, 0x25, 0x01,        // buttons 1..40
    0x75, 0x01, 0x95, 0x28, 0x81, 0x02, 0xC0};

const std::vector<unsigned char> kPedalsDescriptor = {
    0x05, 0x01, 0x09, 0x04, 0xA1, 0x01,                    // Joystick
    0x09, 0x30, 0x09, 0x31, 0x09, 0x35, 0x15, 0x00,        // X, Y, Rz
    0x26, 0xFF, 0x03, 0x75, 0x10, 0x95, 0x03, 0x81, 0x02,  // 0..1023, 16 bits
    0xC0};

// A report is 21 bytes: axes in 0 to 3, the hat in the low half of byte 4, buttons from byte 5, so
// button 128 is the top bit of byte 20.
const std::vector<unsigned char> kButtonBoxDescriptor = {
    0x05, 0x01, 0x09, 0x04, 0xA1, 0x01,                    // Joystick
    0x09, 0x30, 0x09, 0x31, 0x15, 0x00, 0x26, 0xFF, 0x03,  // X, Y: 0..1023
    0x75, 0x10, 0x95, 0x02, 0x81, 0x02,                    // 16 bits each
    0x09, 0x39, 0x25, 0x07, 0x35, 0x00, 0x46, 0x3B, 0x01,  // a hat, 0..7
    0x65, 0x14, 0x75, 0x04, 0x95, 0x01, 0x81, 0x42,        // 4 bits, null state
    0x65, 0x00, 0x75, 0x04, 0x95, 0x01, 0x81, 0x03,        // padding
    0x05, 0x09, 0x19, 0x01, 0x2A, 0x80, 0x00, 0x15, 0x00,  // buttons 1..128
    0x25, 0x01, 0x75, 0x01, 0x96, 0x80, 0x00, 0x81, 0x02,  // one bit each
    0xC0};

namespace {

// Writes the low width bits of value, lowest first, as HID packs its fields; higher bits are
// dropped. It only sets bits, so the report must start zeroed. Y 1023 at bit 10 gives FC in byte 1
// and 0F in byte 2.
void PutBits(unsigned char* report, int at, int width, unsigned value) {
  for (int i = 0; i < width; ++i)
    if (value & (1u << i)) report[(at + i) / 8] |= static_cast<unsigned char>(1u << ((at + i) % 8));
}

// Gives an empty string for a node that cannot be opened, such as one that went away after the
// directory was listed.
std::string NameOf(const std::string& node) {
  const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) return {};
  char name[256] = {};
  ioctl(fd, EVIOCGNAME(sizeof(name) - 1), name);
  close(fd);
  return name;
}

// The name must match whole and must not be empty, since a node that cannot be opened has an empty
// name here too. The order is the directory's, so FindNode()'s last one need not be the newest.
std::vector<std::string> NodesOf(const std::string& name) {
  std::vector<std::string> found;
  if (DIR* d = opendir("/dev/input")) {
    while (dirent* e = readdir(d)) {
      if (std::strncmp(e->d_name, "event", 5) != 0) continue;
      const std::string node = std::string("/dev/input/") + e->d_name;
      if (NameOf(node) == name) found.push_back(node);
    }
    closedir(d);
  }
  return found;
}

std::string FindNode(const std::string& name) {
  const std::vector<std::string> found = NodesOf(name);
  return found.empty() ? std::string() : found.back();
}

}  // namespace

TUhidStick::TUhidStick(const std::string& name, std::uint16_t vendor, std::uint16_t product,
                       const std::string& phys)
    : TUhidStick(
          name, vendor, product, phys,
          std::vector<unsigned char>(std::begin(kStickDescriptor), std::end(kStickDescriptor))) {}

TUhidStick::TUhidStick(const std::string& name, std::uint16_t vendor, std::uint16_t product,
                       const std::string& phys, const std::vector<unsigned char>& descriptor) {
  TUhidIdentity id;
  id.Name = name;
  id.Phys = phys;
  id.Vendor = vendor;
  id.Product = product;
  id.Descriptor = descriptor.data();
  id.DescriptorSize = descriptor.size();
  FFd = UhidCreate(id);
}

TUhidStick::~TUhidStick() { Destroy(); }

// A hat outside 0 to 7, such as 8, is the null state: centred. Bit 0 of buttons is button 1;
// button 12 (0x800) lands in bit 3 of byte 6.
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

void TUhidStick::SendReport(const std::vector<unsigned char>& report) {
  UhidInput(FFd, report.data(), report.size());
}

void TUhidStick::Destroy() {
  std::atomic<bool> stop{false};
  std::thread none;  // it answers nothing
  UhidDestroy(FFd, stop, none);
}

// The template stays the caller's to free. On failure FDevice is null and Node() returns an empty
// string; Write() needs a device that was created.
TUinputDevice::TUinputDevice(libevdev* templ) {
  if (libevdev_uinput_create_from_device(templ, LIBEVDEV_UINPUT_OPEN_MANAGED, &FDevice) != 0)
    FDevice = nullptr;
}
TUinputDevice::~TUinputDevice() { Destroy(); }
void TUinputDevice::Write(unsigned type, unsigned code, int value) {
  libevdev_uinput_write_event(FDevice, type, code, value);
}
// Readers of the node get the events written since the last sync as one packet, and not before
// this.
void TUinputDevice::Sync() { Write(EV_SYN, SYN_REPORT, 0); }
void TUinputDevice::Destroy() {
  if (FDevice) libevdev_uinput_destroy(FDevice);
  FDevice = nullptr;
}
std::string TUinputDevice::Node() const {
  const char* node = FDevice ? libevdev_uinput_get_devnode(FDevice) : nullptr;
  return node ? node : "";
}

TSteamVirtualPad::TSteamVirtualPad(int n) : FName("Microsoft X-Box 360 pad " + std::to_string(n)) {
  libevdev* t = libevdev_new();
  libevdev_set_name(t, FName.c_str());
  libevdev_set_id_bustype(t, BUS_USB);
  libevdev_set_id_vendor(t, 0x28de);
  libevdev_set_id_product(t, 0x11ff);
  libevdev_set_id_version(t, 1);
  // The fields are value, minimum, maximum, fuzz, flat and resolution. Repeat() passes on keys
  // only, so these axes stay where they start.
  input_absinfo stick{0, -32768, 32767, 16, 128, 0}, trigger{0, 0, 255, 0, 0, 0},
      hat{0, -1, 1, 0, 0, 0};
  for (unsigned code : {ABS_X, ABS_Y, ABS_RX, ABS_RY})
    libevdev_enable_event_code(t, EV_ABS, code, &stick);
  for (unsigned code : {ABS_Z, ABS_RZ}) libevdev_enable_event_code(t, EV_ABS, code, &trigger);
  for (unsigned code : {ABS_HAT0X, ABS_HAT0Y}) libevdev_enable_event_code(t, EV_ABS, code, &hat);
  for (unsigned code : {BTN_SOUTH, BTN_EAST, BTN_NORTH, BTN_WEST, BTN_TL, BTN_TR, BTN_SELECT,
                        BTN_START, BTN_MODE, BTN_THUMBL, BTN_THUMBR})
    libevdev_enable_event_code(t, EV_KEY, code, nullptr);
  if (libevdev_uinput_create_from_device(t, LIBEVDEV_UINPUT_OPEN_MANAGED, &FDevice) != 0)
    FDevice = nullptr;
  libevdev_free(t);
}

TSteamVirtualPad::~TSteamVirtualPad() {
  // The repeater writes to FDevice, so it has to end before the device is destroyed; its 20 ms
  // poll limit keeps the wait short.
  FStop = true;
  if (FRepeater.joinable()) FRepeater.join();
  if (FDevice) libevdev_uinput_destroy(FDevice);
}

// Copies button events from node on a thread of its own. One pad repeats one node: later calls do
// nothing, even if the loop has ended, because the thread stays joinable until the destructor.
void TSteamVirtualPad::Repeat(const std::string& node) {
  if (!FDevice || FRepeater.joinable()) return;
  FRepeater = std::thread([this, node] {
    const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    while (!FStop) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      input_event e[16];
      const ssize_t got = read(fd, e, sizeof(e));
      if (got < 0 && errno != EAGAIN) break;  // the pad is gone
      // The buttons the virtual pad lacks (the triggers' clicks) the kernel drops.
      bool any = false;
      // After EAGAIN got is -1, which the signed division turns into 0 events. Without the cast,
      // sizeof would make the division unsigned and the count huge.
      for (ssize_t i = 0; i < got / static_cast<ssize_t>(sizeof(input_event)); ++i)
        if (e[i].type == EV_KEY) {
          libevdev_uinput_write_event(FDevice, EV_KEY, e[i].code, e[i].value);
          any = true;
        }
      if (any) libevdev_uinput_write_event(FDevice, EV_SYN, SYN_REPORT, 0);
    }
    close(fd);
  });
}

TUinputFfPad::TUinputFfPad(const std::string& name) {
  // Opened for reading too, because effect requests arrive through this descriptor, and
  // non-blocking, because Serve() reads until nothing is left and must then look at FStop.
  FFd = open("/dev/uinput", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (FFd < 0) return;
  ioctl(FFd, UI_SET_EVBIT, EV_KEY);
  ioctl(FFd, UI_SET_KEYBIT, BTN_TRIGGER);
  ioctl(FFd, UI_SET_KEYBIT, BTN_THUMB);
  ioctl(FFd, UI_SET_EVBIT, EV_ABS);
  for (unsigned code : {ABS_X, ABS_Y}) {
    ioctl(FFd, UI_SET_ABSBIT, code);
    uinput_abs_setup abs{};
    abs.code = static_cast<std::uint16_t>(code);
    abs.absinfo.maximum = 1023;
    ioctl(FFd, UI_ABS_SETUP, &abs);
  }
  ioctl(FFd, UI_SET_EVBIT, EV_FF);
  for (unsigned code : {FF_RUMBLE, FF_PERIODIC, FF_SINE, FF_CONSTANT, FF_GAIN})
    ioctl(FFd, UI_SET_FFBIT, code);
  uinput_setup setup{};
  setup.id.bustype = BUS_USB;
  setup.id.vendor = 0x1234;
  setup.id.product = 0xFF01;
  std::strncpy(setup.name, name.c_str(), sizeof(setup.name) - 1);
  // uinput refuses a force-feedback device without effect slots; with 4, effect IDs run from 0 to
  // 3.
  setup.ff_effects_max = 4;
  if (ioctl(FFd, UI_DEV_SETUP, &setup) < 0 || ioctl(FFd, UI_DEV_CREATE) < 0) {
    close(FFd);
    FFd = -1;
    return;
  }
  FThread = std::thread([this] { Serve(); });
}

TUinputFfPad::~TUinputFfPad() {
  FStop = true;
  if (FThread.joinable()) FThread.join();
  if (FFd >= 0) {
    ioctl(FFd, UI_DEV_DESTROY);
    close(FFd);
  }
}

std::vector<std::string> TUinputFfPad::Journal() {
  std::lock_guard<std::mutex> lock(FMutex);
  return FJournal;
}

// Searches the whole journal each time, so a line from before the call counts. start is a prefix:
// "play 0 1" also matches "play 0 10".
bool TUinputFfPad::WaitFor(const std::string& start, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    for (const auto& line : Journal())
      if (line.rfind(start, 0) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// A program's upload or erase call waits in the kernel until the matching UI_END ioctl with the
// same request_id, so both branches must reach theirs.
void TUinputFfPad::Serve() {
  while (!FStop) {
    pollfd p{FFd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    input_event ev;
    while (read(FFd, &ev, sizeof(ev)) == static_cast<ssize_t>(sizeof(ev))) {
      std::string line;
      if (ev.type == EV_UINPUT && ev.code == UI_FF_UPLOAD) {
        uinput_ff_upload up{};
        up.request_id = static_cast<std::uint32_t>(ev.value);
        ioctl(FFd, UI_BEGIN_FF_UPLOAD, &up);
        const ff_effect& e = up.effect;
        line = "upload " + std::to_string(e.id);
        if (e.type == FF_RUMBLE)
          line += " rumble " + std::to_string(e.u.rumble.strong_magnitude) + " " +
                  std::to_string(e.u.rumble.weak_magnitude);
        else if (e.type == FF_CONSTANT)
          line += " constant " + std::to_string(e.u.constant.level);
        else if (e.type == FF_PERIODIC)
          line += std::string(" periodic ") +
                  (e.u.periodic.waveform == FF_SINE ? "sine " : "other ") +
                  std::to_string(e.u.periodic.magnitude);
        // Rumble of 40000 and 20000 for 500 ms in slot 0 reads "upload 0 rumble 40000 20000 500".
        // Types not named above show only ID and length.
        line += " " + std::to_string(e.replay.length);
        up.retval = 0;
        ioctl(FFd, UI_END_FF_UPLOAD, &up);
      } else if (ev.type == EV_UINPUT && ev.code == UI_FF_ERASE) {
        uinput_ff_erase erase{};
        erase.request_id = static_cast<std::uint32_t>(ev.value);
        ioctl(FFd, UI_BEGIN_FF_ERASE, &erase);
        line = "erase " + std::to_string(erase.effect_id);
        erase.retval = 0;
        ioctl(FFd, UI_END_FF_ERASE, &erase);
      } else if (ev.type == EV_FF) {
        // The gain comes this way too, with FF_GAIN as its code: "play 96" and the gain. For an
        // effect, value 0 means stop.
        line = "play " + std::to_string(ev.code) + " " + std::to_string(ev.value);
      }
      // Added after the reply, so the program's call can return before its line is here: use
      // WaitFor(), not a single look at Journal().
      if (!line.empty()) {
        std::lock_guard<std::mutex> lock(FMutex);
        FJournal.push_back(line);
      }
    }
  }
}

// Asks done at once, then about every 5 ms, so it runs once even with a timeout of 0. A slow done
// can overrun the time.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  do {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// A node already there under this name ends the wait at once, so let an old device go with
// WaitForNodeGone() first. Returns an empty string on timeout.
std::string WaitForNode(const std::string& name, int timeoutMs) {
  std::string node;
  WaitUntil([&] { return !(node = FindNode(name)).empty(); }, timeoutMs);
  return node;
}

bool WaitForNodes(const std::string& name, int count, int timeoutMs) {
  return WaitUntil([&] { return static_cast<int>(NodesOf(name).size()) >= count; }, timeoutMs);
}

// Waits until a lock covers byte 1 of node. The probe asks about a write lock, which conflicts
// with read and write locks alike.
bool WaitForHolder(const std::string& node, int timeoutMs) {
  return WaitUntil(
      [&] {
        const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 1;
        probe.l_len = 1;
        // F_OFD_GETLK places no lock; it sets l_type to F_UNLCK if nothing is in the way. The
        // fresh open owns no lock, so one held by this same process through another open shows up
        // too.
        const bool read = fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        close(fd);
        return read;
      },
      timeoutMs);
}

// The caller owns the result and frees it with libevdev_free(), also after making a TUinputDevice
// from it.
libevdev* StickTemplate(const std::string& name, const std::string& phys, int product) {
  libevdev* t = libevdev_new();
  libevdev_set_name(t, name.c_str());
  libevdev_set_phys(t, phys.c_str());
  libevdev_set_id_bustype(t, BUS_USB);
  libevdev_set_id_vendor(t, 0x1234);
  libevdev_set_id_product(t, product);
  input_absinfo abs{};
  abs.maximum = 1023;
  libevdev_enable_event_code(t, EV_ABS, ABS_X, &abs);
  libevdev_enable_event_code(t, EV_ABS, ABS_Y, &abs);
  libevdev_enable_event_code(t, EV_KEY, BTN_TRIGGER, nullptr);
  libevdev_enable_event_code(t, EV_KEY, BTN_THUMB, nullptr);
  return t;
}

// Sums how often the process's present threads gave up the CPU by themselves since they started,
// so compare two readings. A thread that ends takes its count with it. An unknown pid gives 0.
long WakeUps(int pid) {
  long total = 0;
  std::error_code error;
  for (const auto& t :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream status(t.path() / "status");
    // The match at the start of the line leaves out nonvoluntary_ctxt_switches. The prefix is 24
    // characters long, and stol() skips the tab after it.
    for (std::string line; std::getline(status, line);)
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
  }
  return total;
}

// All nodes of this name must be gone; one that cannot be opened counts as gone.
bool WaitForNodeGone(const std::string& name, int timeoutMs) {
  return WaitUntil([&] { return FindNode(name).empty(); }, timeoutMs);
}
