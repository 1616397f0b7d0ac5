// The DirectInput-shaped layer: the declarations the input manager and the
// catalogue call, with DirectInput 8's names, record layouts and result
// codes. Every call returns a 32-bit result code (negative = failure) and
// never throws.
#pragma once

#include <cstddef>
#include <cstdint>

// In a namespace of their own, so that none of them meets the platform's
// real headers where a backend includes those.
namespace dinput {

using HRESULT = std::int32_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using WORD = std::uint16_t;
using BYTE = std::uint8_t;
using BOOL = int;
using HWND = std::uintptr_t;
using HINSTANCE = std::uintptr_t;

// Result codes. The casts keep the Windows bit patterns in a signed type.
constexpr HRESULT DI_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT DI_NOEFFECT = 1;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT DIERR_UNPLUGGED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);

constexpr bool FAILED(HRESULT r) { return r < 0; }
constexpr bool SUCCEEDED(HRESULT r) { return r >= 0; }

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;
constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
constexpr DWORD DIEDFL_ATTACHEDONLY = 1;
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;

constexpr DWORD DISCL_EXCLUSIVE = 0x1;
constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
constexpr DWORD DISCL_FOREGROUND = 0x4;
constexpr DWORD DISCL_BACKGROUND = 0x8;

constexpr DWORD DIDF_ABSAXIS = 1;
constexpr DWORD DIDF_RELAXIS = 2;

constexpr DWORD DI8DEVTYPE_JOYSTICK = 0x14;

struct GUID {
  std::uint32_t Data1;
  std::uint16_t Data2;
  std::uint16_t Data3;
  std::uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;
extern const GUID IID_IDirectInput8A;

// The extended joystick state, 272 bytes, in which every reading arrives.
struct DIJOYSTATE2 {
  LONG lX;
  LONG lY;
  LONG lZ;
  LONG lRx;
  LONG lRy;
  LONG lRz;
  LONG rglSlider[2];
  DWORD rgdwPOV[4];
  BYTE rgbButtons[128];
  LONG lVX, lVY, lVZ, lVRx, lVRy, lVRz;
  LONG rglVSlider[2];
  LONG lAX, lAY, lAZ, lARx, lARy, lARz;
  LONG rglASlider[2];
  LONG lFX, lFY, lFZ, lFRx, lFRy, lFRz;
  LONG rglFSlider[2];
};
static_assert(sizeof(DIJOYSTATE2) == 272);
static_assert(offsetof(DIJOYSTATE2, lX) == 0);
static_assert(offsetof(DIJOYSTATE2, lY) == 4);
static_assert(offsetof(DIJOYSTATE2, lZ) == 8);
static_assert(offsetof(DIJOYSTATE2, lRx) == 12);
static_assert(offsetof(DIJOYSTATE2, lRy) == 16);
static_assert(offsetof(DIJOYSTATE2, lRz) == 20);
static_assert(offsetof(DIJOYSTATE2, rglSlider) == 24);
static_assert(offsetof(DIJOYSTATE2, rgdwPOV) == 32);
static_assert(offsetof(DIJOYSTATE2, rgdwPOV) + sizeof(DWORD) == 36);
static_assert(offsetof(DIJOYSTATE2, rgbButtons) == 48);
static_assert(offsetof(DIJOYSTATE2, lVX) == 176);
static_assert(offsetof(DIJOYSTATE2, rglVSlider) == 200);
static_assert(offsetof(DIJOYSTATE2, lAX) == 208);
static_assert(offsetof(DIJOYSTATE2, rglASlider) == 232);
static_assert(offsetof(DIJOYSTATE2, lFX) == 240);
static_assert(offsetof(DIJOYSTATE2, rglFSlider) == 264);

// A data format. On 32-bit Windows the last field is a pointer to the object
// table, which keeps the record at 24 bytes; a 64-bit pointer would not fit
// that layout, so here it names a predefined object table by number. Our
// backends read only dwDataSize.
struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwObjSize;
  DWORD dwFlags;
  DWORD dwDataSize;
  DWORD dwNumObjs;
  DWORD rgodf;
};
static_assert(sizeof(DIDATAFORMAT) == 24);

extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;
extern const DIDATAFORMAT c_dfDIJoystick;
extern const DIDATAFORMAT c_dfDIJoystick2;

struct DIDEVICEINSTANCEA {
  DWORD dwSize;
  GUID guidInstance;
  GUID guidProduct;
  DWORD dwDevType;
  char tszInstanceName[260];
  char tszProductName[260];
  GUID guidFFDriver;
  WORD wUsagePage;
  WORD wUsage;
};
static_assert(sizeof(DIDEVICEINSTANCEA) == 580);
static_assert(offsetof(DIDEVICEINSTANCEA, guidInstance) == 4);
static_assert(offsetof(DIDEVICEINSTANCEA, guidProduct) == 20);
static_assert(offsetof(DIDEVICEINSTANCEA, dwDevType) == 36);
static_assert(offsetof(DIDEVICEINSTANCEA, tszInstanceName) == 40);
static_assert(offsetof(DIDEVICEINSTANCEA, tszProductName) == 300);
static_assert(offsetof(DIDEVICEINSTANCEA, guidFFDriver) == 560);
static_assert(offsetof(DIDEVICEINSTANCEA, wUsagePage) == 576);
static_assert(offsetof(DIDEVICEINSTANCEA, wUsage) == 578);

// Reference counting: an object frees itself when its last reference goes.
// QueryInterface asks an object for another of its interfaces by IID; the
// layer uses it for what a device can do beyond the record (its abilities,
// see platform/dinput/abilities.h), whose interfaces are not counted: they
// live as long as the device.
class IUnknown {
 public:
  // @retval DI_OK, E_NOINTERFACE (out is null then), DIERR_INVALIDPARAM
  virtual HRESULT QueryInterface(const GUID& riid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

class IDirectInputDevice8A : public IUnknown {
 public:
  // @retval DI_OK, DIERR_INVALIDPARAM (null or unknown size), DIERR_INPUTLOST
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  // @retval DI_OK, DIERR_INVALIDPARAM (neither or both of exclusive/non-exclusive)
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  // @retval DI_OK, S_FALSE (already acquired), DIERR_UNPLUGGED,
  //         DIERR_OTHERAPPHASPRIO (another program holds the device),
  //         DIERR_INVALIDPARAM (no data format)
  virtual HRESULT Acquire() = 0;
  // @retval DI_OK, DI_NOEFFECT (not acquired)
  virtual HRESULT Unacquire() = 0;
  // @retval DI_OK, DIERR_NOTACQUIRED, DIERR_INPUTLOST (device gone or taken),
  //         DIERR_INVALIDPARAM (size differs from the format's data size)
  virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
  // @retval DI_OK, DIERR_INVALIDPARAM (dwSize not 580)
  virtual HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) = 0;
};

using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* instance, void* context);

class IDirectInput8A : public IUnknown {
 public:
  // @retval DI_OK, DIERR_DEVICENOTREG (no such device), E_OUTOFMEMORY
  virtual HRESULT CreateDevice(const GUID& guid, IDirectInputDevice8A** device,
                               IUnknown* outer) = 0;
  // Calls back once per attached device of the class, on the calling thread,
  // before it returns. @retval DI_OK, DIERR_INVALIDPARAM
  virtual HRESULT EnumDevices(DWORD devClass, LPDIENUMDEVICESCALLBACKA callback, void* context,
                              DWORD flags) = 0;
};

// @retval DI_OK, DIERR_INVALIDPARAM, E_NOINTERFACE, or a backend's failure
HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, const GUID& riid, void** out,
                           IUnknown* outer);

}  // namespace dinput
