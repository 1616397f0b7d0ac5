// Real controllers: the game controllers among /dev/input/event*, read
// through libevdev.
#pragma once

#include "platform/dinput/backend.h"

namespace dinput {

class TEvdevBackend final : public TBackend {
 public:
  explicit TEvdevBackend(const char* inputDir = "/dev/input");
  ~TEvdevBackend() override;
  void Enumerate(std::vector<DIDEVICEINSTANCEA>& out) override;
  HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8A** out) override;
  bool MayHaveArrivals() override;

  // Shared with the devices, which rescan through it when reopening.
  struct TImpl;

 private:
  std::shared_ptr<TImpl> FImpl;
};

}  // namespace dinput
