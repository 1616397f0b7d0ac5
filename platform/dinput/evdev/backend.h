// Real controllers: the game controllers among /dev/input/event*, read
// through libevdev. The backend enumerates and creates; the rest of this
// folder holds what a node is (classify, nodes), the folder watch, the fuzz
// keeper, the state map, force feedback and the device itself.
#pragma once

#include <memory>

#include "platform/dinput/backend.h"

namespace dinput {

namespace evdev {
struct TContext;
}

class TEvdevBackend final : public TBackend {
 public:
  explicit TEvdevBackend(const char* inputDir = "/dev/input");
  ~TEvdevBackend() override;
  void Enumerate(std::vector<DIDEVICEINSTANCEA>& out) override;
  HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8A** out) override;
  bool MayHaveArrivals() override;

 private:
  std::shared_ptr<evdev::TContext> FContext;
};

}  // namespace dinput
