// Controllers made in the kernel: uinput devices, and uhid devices that go
// through hid-input with a real report descriptor, as a USB controller does.
// The test bed of the VM tests, the benchmark and vm_devices, not part of the
// program.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct libevdev;
struct libevdev_uinput;

// A HID joystick: 10-bit X and Y, 8-bit twist (Rz), 8-bit throttle slider,
// a hat with a null state, 12 buttons.
// Report descriptors of other controllers, for TUhidStick's second form.
// A throttle: Z and Rx (0..1023, 16 bits each), then 40 buttons (5 bytes).
extern const std::vector<unsigned char> kThrottleDescriptor;
// Rudder pedals: X, Y and Rz (0..1023, 16 bits each), no buttons.
extern const std::vector<unsigned char> kPedalsDescriptor;
// A button box: X and Y (16 bits), a hat (4 bits and 4 of padding), then
// 128 buttons (16 bytes): more buttons than the kernel maps.
extern const std::vector<unsigned char> kButtonBoxDescriptor;

class TUhidStick {
 public:
  TUhidStick(const std::string& name, std::uint16_t vendor, std::uint16_t product,
             const std::string& phys);
  // Another device with its own report descriptor.
  TUhidStick(const std::string& name, std::uint16_t vendor, std::uint16_t product,
             const std::string& phys, const std::vector<unsigned char>& descriptor);
  ~TUhidStick();
  bool Ok() const { return FFd >= 0; }
  // hat: 0..7 clockwise from north, 8 = centred
  void Send(int x, int y, int twist, int throttle, int hat, unsigned buttons);
  void SendReport(const std::vector<unsigned char>& report);
  void Destroy();

 private:
  int FFd = -1;
};

// A uinput device built from a libevdev template.
class TUinputDevice {
 public:
  explicit TUinputDevice(libevdev* templ);
  ~TUinputDevice();
  bool Ok() const { return FDevice != nullptr; }
  void Write(unsigned type, unsigned code, int value);
  void Sync();
  void Destroy();
  std::string Node() const;

 private:
  libevdev_uinput* FDevice = nullptr;
};

// A uinput pad with force feedback (rumble, constant, periodic sine, gain):
// a thread answers the kernel's upload and erase requests as a driver
// would and records them, and the play events, as text:
// "upload 0 rumble 32767 32767 300", "play 0 1", "erase 0".
class TUinputFfPad {
 public:
  explicit TUinputFfPad(const std::string& name);
  ~TUinputFfPad();
  bool Ok() const { return FFd >= 0; }
  std::vector<std::string> Journal();
  // Waits until a journal line starts with the text.
  bool WaitFor(const std::string& start, int timeoutMs = 3000);

 private:
  void Serve();
  int FFd = -1;
  std::atomic<bool> FStop{false};
  std::thread FThread;
  std::mutex FMutex;
  std::vector<std::string> FJournal;
};

// Steam Input's virtual pad as Steam makes it through uinput: "Microsoft
// X-Box 360 pad N", 28de:11ff, the controls of xpad's 360 pad. Repeat()
// copies every button of another node onto it, as Steam does for the pad
// it stands for, until it goes.
class TSteamVirtualPad {
 public:
  explicit TSteamVirtualPad(int n = 0);
  ~TSteamVirtualPad();
  bool Ok() const { return FDevice != nullptr; }
  std::string Name() const { return FName; }
  void Repeat(const std::string& node);

 private:
  std::string FName;
  libevdev_uinput* FDevice = nullptr;
  std::atomic<bool> FStop{false};
  std::thread FRepeater;
};

// The template of a plain uinput stick on USB: X and Y of 0..1023 and two
// buttons, with its name, port path and product id (vendor 1234). The
// caller's to free once TUinputDevice made it.
libevdev* StickTemplate(const std::string& name, const std::string& phys, int product);

// The times a process's threads went to sleep and were woken, all told.
long WakeUps(int pid);

// Until the condition holds (looked at every 5 ms) or the time is over.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

// The event node of a device by its name, waited for up to two seconds.
std::string WaitForNode(const std::string& name, int timeoutMs = 2000);
// Waits until `count` nodes have the name; false when they do not in time.
bool WaitForNodes(const std::string& name, int count, int timeoutMs = 2000);
// Waits until a copy of this program reads the node (holding it or beside
// its holder: the read lock it marks the node with once every event is
// read); false when none does in time.
bool WaitForHolder(const std::string& node, int timeoutMs = 5000);
// Waits until no node has the name.
bool WaitForNodeGone(const std::string& name, int timeoutMs = 2000);
