/*
 * Plays the part of DirectInput over controllers held in memory, so a caller can list, open,
 * acquire and read them with no hardware. The backend and each device object it creates share one
 * TSimController, so a fault, an unplug or a new value set there shows at the device's next call.
 * A device needs an accepted data format, then Acquire, before GetDeviceState copies the state
 * out. An injected fault is checked ahead of the ordinary checks, so its code wins over theirs.
 */
#include "platform/dinput/sim_backend.h"

#include <cstring>

namespace dinput {
namespace {

void FillInstance(const TSimController& c, DIDEVICEINSTANCEA& info) {
  std::memset(&info, 0, sizeof(info));
  info.dwSize = sizeof(DIDEVICEINSTANCEA);
  info.guidInstance = c.Instance;
  info.guidProduct = MakeProductGuid(c.Vendor, c.Product);
  info.dwDevType = DI8DEVTYPE_JOYSTICK;
  CopyName(info.tszInstanceName, c.Name);
  CopyName(info.tszProductName, c.Name);
  info.wUsagePage = 1;
  info.wUsage = 4;
}

class TSimDevice final : public TRefCounted<IDirectInputDevice8A> {
 public:
  explicit TSimDevice(std::shared_ptr<TSimController> c) : FC(std::move(c)) {}
  ~TSimDevice() override { FC->Acquired = false; }

  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    Journal("SetDataFormat", FC->Name);
    if (HRESULT r = FC->Fault(EDeviceCall::SetDataFormat); r != DI_OK) return r;
    if (!ValidJoystickFormat(format)) return DIERR_INVALIDPARAM;
    FDataSize = format->dwDataSize;
    return DI_OK;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
    Journal("SetCooperativeLevel", FC->Name);
    if (HRESULT r = FC->Fault(EDeviceCall::SetCooperativeLevel); r != DI_OK) return r;
    return ValidCooperativeLevel(flags) ? DI_OK : DIERR_INVALIDPARAM;
  }
  HRESULT Acquire() override {
    Journal("Acquire", FC->Name);
    // Counted before any check, so failed attempts count too.
    ++FC->Acquires;
    if (HRESULT r = FC->Fault(EDeviceCall::Acquire); r != DI_OK) return r;
    // Zero means that no data format has been accepted yet.
    if (FDataSize == 0) return DIERR_INVALIDPARAM;
    if (!FC->Plugged()) return DIERR_UNPLUGGED;
    if (FC->HeldElsewhere) return DIERR_OTHERAPPHASPRIO;
    // Tested after the plug and hold checks: an acquired device that was unplugged gets
    // DIERR_UNPLUGGED here, not S_FALSE, and stays marked acquired until a read reports the loss.
    if (FAcquired) return S_FALSE;
    FAcquired = FC->Acquired = true;
    return DI_OK;
  }
  HRESULT Unacquire() override {
    Journal("Unacquire", FC->Name);
    if (HRESULT r = FC->Fault(EDeviceCall::Unacquire); r != DI_OK) return r;
    if (!FAcquired) return DI_NOEFFECT;
    FAcquired = FC->Acquired = false;
    return DI_OK;
  }
  HRESULT GetDeviceState(DWORD size, void* data) override {
    ++FC->Reads;
    if (HRESULT r = FC->Fault(EDeviceCall::GetDeviceState); r != DI_OK) return r;
    // The size must equal the accepted format's dwDataSize. With no format set, a size of 0 passes
    // here but stops at the next check, since Acquire refuses without a format.
    if (!data || size != FDataSize) return DIERR_INVALIDPARAM;
    if (!FAcquired) return DIERR_NOTACQUIRED;
    // Windows: the first read after an unplug or a take-over reports the loss
    // and drops the acquisition; later reads say "not acquired".
    if (!FC->Plugged() || FC->HeldElsewhere) {
      FAcquired = FC->Acquired = false;
      return DIERR_INPUTLOST;
    }
    // Runs only once the read is sure to succeed, so a failed read leaves the values unmoved.
    if (FC->Generator) FC->Generator(FC->State);
    std::memcpy(data, &FC->State, size);
    return DI_OK;
  }
  HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) override {
    if (HRESULT r = FC->Fault(EDeviceCall::GetDeviceInfo); r != DI_OK) return r;
    if (!info || info->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
    FillInstance(*FC, *info);
    return DI_OK;
  }
  ULONG Release() override {
    // Journalled first, because the base call may destroy this object along with FC.
    Journal("Release", FC->Name);
    return TRefCounted::Release();
  }

 private:
  std::shared_ptr<TSimController> FC;
  DWORD FDataSize = 0;
  // This object's own acquisition; FC->Acquired mirrors it for whoever holds the controller.
  bool FAcquired = false;
};

}  // namespace

std::shared_ptr<TSimController> TSimBackend::Add(std::string name, std::uint16_t vendor,
                                                 std::uint16_t product) {
  auto c = std::make_shared<TSimController>();
  c->Name = std::move(name);
  c->Vendor = vendor;
  c->Product = product;
  // "SIMULATD" in Data4 keeps these apart from every other backend's GUIDs.
  c->Instance = GUID{FNextId++, 0x5154, 0x414D, {'S', 'I', 'M', 'U', 'L', 'A', 'T', 'D'}};
  // A zeroed POV would read as north, not centred.
  c->State.rgdwPOV[0] = c->State.rgdwPOV[1] = c->State.rgdwPOV[2] = c->State.rgdwPOV[3] =
      0xFFFFFFFFu;
  FControllers.push_back(c);
  // A flag, not a count: two Adds before the next MayHaveArrivals give one true.
  FArrived = true;
  return c;
}

HRESULT TSimBackend::CheckSystemCall(ESystemCall call) {
  const auto it = FSystemFaults.find(call);
  return it == FSystemFaults.end() ? DI_OK : it->second;
}

void TSimBackend::Enumerate(std::vector<DIDEVICEINSTANCEA>& out) {
  for (const auto& c : FControllers) {
    // Skipped but kept in the list, so a replugged controller returns with the same GUID.
    if (!c->Plugged()) continue;
    DIDEVICEINSTANCEA info;
    FillInstance(*c, info);
    out.push_back(info);
  }
}

HRESULT TSimBackend::CreateDevice(const GUID& instance, IDirectInputDevice8A** out) {
  for (const auto& c : FControllers) {
    if (c->Instance != instance) continue;
    Journal("CreateDevice", c->Name);
    if (HRESULT r = c->Fault(EDeviceCall::CreateDevice); r != DI_OK) return r;
    if (!c->Plugged()) return DIERR_DEVICENOTREG;
    *out = new TSimDevice(c);
    return DI_OK;
  }
  return DIERR_DEVICENOTREG;
}

}  // namespace dinput
