#include "platform/dinput/evdev_backend.h"

namespace dinput {

struct TEvdevBackend::TImpl {};

TEvdevBackend::TEvdevBackend(const char*) : FImpl(std::make_shared<TImpl>()) {}
TEvdevBackend::~TEvdevBackend() = default;
void TEvdevBackend::Enumerate(std::vector<DIDEVICEINSTANCEA>&) {}
HRESULT TEvdevBackend::CreateDevice(const GUID&, IDirectInputDevice8A**) { return DIERR_DEVICENOTREG; }

}  // namespace dinput
