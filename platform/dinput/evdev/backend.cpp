#include "platform/dinput/evdev/backend.h"

#include <algorithm>

#include "platform/dinput/evdev/context.h"
#include "platform/dinput/evdev/device.h"

namespace dinput {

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
  for (const evdev::TNodeInfo& node : FContext->Found) out.push_back(node.Instance);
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
  *out = evdev::NewDevice(FContext, *it);
  return DI_OK;
}

}  // namespace dinput
