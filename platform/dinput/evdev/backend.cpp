#include "platform/dinput/evdev/backend.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>

#include "platform/dinput/evdev/context.h"
#include "platform/dinput/evdev/device.h"
#include "platform/dinput/evdev/ff_settings.h"
#include "platform/dinput/evdev/fuzz_keeper.h"
#include "platform/dinput/evdev/led_settings.h"
#include "platform/dinput/evdev/wheel_settings.h"

namespace dinput {
namespace {

// A copy that starts puts back what a holder that is gone (killed, crashed)
// left at fuzz 0, when nobody holds the device now.
void RecoverLeftFuzz(const evdev::TNodeInfo& node) {
  evdev::TJournalEntry entry;
  if (!evdev::ReadJournal(node.Path, entry)) return;
  const int fd = open(node.Path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  libevdev* dev = nullptr;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0 && libevdev_new_from_fd(fd, &dev) == 0)
    evdev::RecoverFuzz(fd, dev, node);
  if (dev) libevdev_free(dev);
  close(fd);  // the lock goes with it
}

}  // namespace

TEvdevBackend::TEvdevBackend(const char* inputDir)
    : FContext(std::make_shared<evdev::TContext>(inputDir)) {}
TEvdevBackend::~TEvdevBackend() = default;

// Without change notifications no folder is rescanned on a guess.
bool TEvdevBackend::MayHaveArrivals() {
  return FContext->Arrivals.Watching() && FContext->Arrivals.RescanDue(FContext->ArrivalsLooker);
}

void TEvdevBackend::Enumerate(std::vector<DIDEVICEINSTANCEA>& out) {
  // The change notifications are left to the devices looking for their own
  // nodes: an enumeration for controllers plugged in must not take them, or
  // a device unplugged and plugged back meanwhile would never look again.
  FContext->Found = FContext->Nodes.Scan();
  for (const evdev::TNodeInfo& node : FContext->Found) {
    // A node this program holds has no other holder's fuzz to recover.
    if (!FContext->Nodes.Held(node.Path)) {
      RecoverLeftFuzz(node);
      evdev::RecoverWheelSettings(node.Path);
      evdev::RecoverLeds(node.Path);
      evdev::RecoverFfSettings(node);
    }
    out.push_back(node.Instance);
  }
}

HRESULT TEvdevBackend::CreateDevice(const GUID& instance, IDirectInputDevice8A** out) {
  // The devices just enumerated are created without opening every node
  // again; a GUID not among them is looked for afresh.
  auto& found = FContext->Found;
  const auto find = [&] {
    return std::find_if(found.begin(), found.end(), [&](const evdev::TNodeInfo& n) {
      return n.Instance.guidInstance == instance;
    });
  };
  auto it = find();
  if (it == found.end()) {
    found = FContext->Nodes.Scan();
    it = find();
    if (it == found.end()) return DIERR_DEVICENOTREG;
  }
  // Without the reading thread no device could be read.
  if (FContext->Reader.Error()) return E_OUTOFMEMORY;
  *out = evdev::NewDevice(FContext, *it);
  return *out ? DI_OK : E_OUTOFMEMORY;
}

}  // namespace dinput
