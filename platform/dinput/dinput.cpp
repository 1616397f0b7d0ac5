#include "platform/dinput/dinput.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dinput/abilities.h"
#include "platform/dinput/backend.h"
#include "platform/dinput/native.h"

namespace dinput {

// Compares raw bytes, so it relies on GUID having no padding between its fields.
bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

const GUID GUID_SysKeyboard = {
    0x6F1D2B61, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID GUID_SysMouse = {
    0x6F1D2B60, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const GUID IID_IDirectInput8A = {
    0xBF798030, 0x483A, 0x4DA2, {0xAA, 0x99, 0x5D, 0x64, 0xED, 0x36, 0x97, 0x00}};

// Object tables are numbered, see DIDATAFORMAT.
const DIDATAFORMAT c_dfDIKeyboard = {24, 16, DIDF_RELAXIS, 256, 256, 1};
// The first number must equal sizeof(DIDATAFORMAT), which SetDataFormat and ValidJoystickFormat
// test. The fourth is the size of the state in bytes, here 16, and GetDeviceState must be called
// with exactly that size.
const DIDATAFORMAT c_dfDIMouse = {24, 16, DIDF_RELAXIS, 16, 7, 2};
const DIDATAFORMAT c_dfDIJoystick = {24, 16, DIDF_ABSAXIS, 80, 44, 3};
const DIDATAFORMAT c_dfDIJoystick2 = {24, 16, DIDF_ABSAXIS, 272, 164, 4};

namespace {

// A static inside a function is built on first use, so a backend can be registered even while
// other files' globals are still being constructed.
std::vector<std::shared_ptr<TBackend>>& Table() {
  static std::vector<std::shared_ptr<TBackend>> table;
  return table;
}

// Borrowed, not owned: the vector has to outlive its use here, or be detached with
// SetJournal(nullptr) first.
std::vector<std::string>* gJournal = nullptr;

// The system keyboard and mouse: created and configured, never read by this
// program, so the least that answers those calls.
class TSystemDevice final : public TRefCounted<IDirectInputDevice8A> {
 public:
  explicit TSystemDevice(bool keyboard) : FKeyboard(keyboard) {}

  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    // Journalled and put to the backends before the arguments are checked, so a simulated failure
    // wins over DIERR_INVALIDPARAM.
    Journal("SetDataFormat", Name());
    const HRESULT r = CheckSystemCall(FKeyboard ? ESystemCall::KeyboardSetDataFormat
                                                : ESystemCall::MouseSetDataFormat);
    if (FAILED(r)) return r;
    if (!format || format->dwSize != sizeof(DIDATAFORMAT)) return DIERR_INVALIDPARAM;
    // The size is all that is kept of the format. Acquire refuses while it is 0, and
    // GetDeviceState measures the caller's buffer against it.
    FDataSize = format->dwDataSize;
    return DI_OK;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
    Journal("SetCooperativeLevel", Name());
    const HRESULT r = CheckSystemCall(FKeyboard ? ESystemCall::KeyboardSetCooperativeLevel
                                                : ESystemCall::MouseSetCooperativeLevel);
    if (FAILED(r)) return r;
    // The level is checked but not stored, and the window is ignored.
    return ValidCooperativeLevel(flags) ? DI_OK : DIERR_INVALIDPARAM;
  }
  HRESULT Acquire() override {
    Journal("Acquire", Name());
    if (FDataSize == 0) return DIERR_INVALIDPARAM;
    // A repeated Acquire gives S_FALSE, which passes SUCCEEDED; acquiring is a flag, not a count,
    // so one Unacquire undoes it.
    if (FAcquired) return S_FALSE;
    FAcquired = true;
    return DI_OK;
  }
  HRESULT Unacquire() override {
    Journal("Unacquire", Name());
    if (!FAcquired) return DI_NOEFFECT;
    FAcquired = false;
    return DI_OK;
  }
  HRESULT GetDeviceState(DWORD size, void* data) override {
    if (!data || size != FDataSize) return DIERR_INVALIDPARAM;
    if (!FAcquired) return DIERR_NOTACQUIRED;
    // No input is read: an acquired keyboard or mouse reports everything as zero.
    std::memset(data, 0, size);
    return DI_OK;
  }
  HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) override {
    if (!info || info->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
    // Clears everything after the leading dwSize, which the caller filled in and which must
    // survive.
    std::memset(reinterpret_cast<char*>(info) + sizeof(DWORD), 0, sizeof(*info) - sizeof(DWORD));
    info->guidInstance = FKeyboard ? GUID_SysKeyboard : GUID_SysMouse;
    info->guidProduct = info->guidInstance;
    CopyName(info->tszInstanceName, Name());
    CopyName(info->tszProductName, Name());
    return DI_OK;
  }
  ULONG Release() override {
    // Written before the count drops, because the last Release deletes the object and Name() reads
    // a member. Every Release is journalled, not just the last.
    Journal("Release", Name());
    return TRefCounted::Release();
  }

 private:
  const char* Name() const { return FKeyboard ? "Keyboard" : "Mouse"; }
  bool FKeyboard;
  DWORD FDataSize = 0;
  bool FAcquired = false;
};

// Holds no state of its own: each call goes to the backend table as it stands at that moment.
class TDirectInput final : public TRefCounted<IDirectInput8A> {
 public:
  HRESULT CreateDevice(const GUID& guid, IDirectInputDevice8A** device, IUnknown* outer) override {
    if (!device) return DIERR_INVALIDPARAM;
    *device = nullptr;
    if (outer) return E_NOINTERFACE;
    if (guid == GUID_SysKeyboard || guid == GUID_SysMouse) {
      const bool keyboard = guid == GUID_SysKeyboard;
      Journal("CreateDevice", keyboard ? "Keyboard" : "Mouse");
      const HRESULT r =
          CheckSystemCall(keyboard ? ESystemCall::CreateKeyboard : ESystemCall::CreateMouse);
      if (FAILED(r)) return r;
      *device = new TSystemDevice(keyboard);
      return DI_OK;
    }
    for (const auto& backend : Backends()) {
      const HRESULT r = backend->CreateDevice(guid, device);
      // DIERR_DEVICENOTREG means "not mine, ask the next". Any other answer is final, so a backend
      // that knows the controller but fails to open it has its own error returned.
      if (r != DIERR_DEVICENOTREG) return r;
    }
    return DIERR_DEVICENOTREG;
  }

  HRESULT EnumDevices(DWORD devClass, LPDIENUMDEVICESCALLBACKA callback, void* context,
                      DWORD) override {
    if (!callback) return DIERR_INVALIDPARAM;
    Journal("EnumDevices", "DirectInput");
    const HRESULT r = CheckSystemCall(ESystemCall::EnumDevices);
    if (FAILED(r)) return r;
    // Only game controllers are listed: the system keyboard and mouse are
    // reached by their fixed GUIDs.
    if (devClass != DI8DEVCLASS_GAMECTRL) return DI_OK;
    std::vector<DIDEVICEINSTANCEA> found;
    // The list is completed before the first callback, so a callback may create devices or stop
    // early without disturbing a backend in the middle of enumerating.
    for (const auto& backend : Backends()) backend->Enumerate(found);
    for (const auto& instance : found)
      if (callback(&instance, context) == DIENUM_STOP) break;
    return DI_OK;
  }

  ULONG Release() override {
    Journal("Release", "DirectInput");
    return TRefCounted::Release();
  }
};

}  // namespace

// The layer's own IIDs ("AXISCOPE" in Data4).
const GUID IID_INativeSource = {0x41584901, 0, 0, {'A', 'X', 'I', 'S', 'C', 'O', 'P', 'E'}};
// The IIDs differ only in Data1, so a new ability needs a number of its own; with a shared one,
// AnswerAbility would return whichever it tests first.
const GUID IID_IAxisTuning = {0x41584902, 0, 0, {'A', 'X', 'I', 'S', 'C', 'O', 'P', 'E'}};
const GUID IID_IForceFeedback = {0x41584903, 0, 0, {'A', 'X', 'I', 'S', 'C', 'O', 'P', 'E'}};
const GUID IID_IKernelNode = {0x41584904, 0, 0, {'A', 'X', 'I', 'S', 'C', 'O', 'P', 'E'}};
const GUID IID_IPadParts = {0x41584905, 0, 0, {'A', 'X', 'I', 'S', 'C', 'O', 'P', 'E'}};
const GUID IID_ILights = {0x41584906, 0, 0, {'A', 'X', 'I', 'S', 'C', 'O', 'P', 'E'}};
const GUID IID_IWheelSettings = {0x41584907, 0, 0, {'A', 'X', 'I', 'S', 'C', 'O', 'P', 'E'}};
const GUID IID_IPlayback = {0x41584908, 0, 0, {'A', 'X', 'I', 'S', 'C', 'O', 'P', 'E'}};

void* AbilityOf(IUnknown* device, const GUID& iid) {
  void* p = nullptr;
  // The result counts only if the query succeeded, so whatever a failed one left in p is dropped.
  return device && SUCCEEDED(device->QueryInterface(iid, &p)) ? p : nullptr;
}

TAbilities AbilitiesOf(IUnknown* device) {
  return {NativeSourceOf(device), TuningOf(device), ForceFeedbackOf(device), KernelNodeOf(device),
          PadPartsOf(device),     LightsOf(device), WheelSettingsOf(device), PlaybackOf(device)};
}

// Each pointer becomes void* straight from its own interface type, the type the inline helpers in
// abilities.h cast back to. Going through the device's class instead could give a different
// address where it has several bases. No reference is added here, so the caller has to keep the
// device itself alive while using the ability.
HRESULT AnswerAbility(const TAbilities& abilities, const GUID& riid, void** out) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = riid == IID_INativeSource    ? static_cast<void*>(abilities.Native)
         : riid == IID_IAxisTuning    ? static_cast<void*>(abilities.Tuning)
         : riid == IID_IForceFeedback ? static_cast<void*>(abilities.ForceFeedback)
         : riid == IID_IKernelNode    ? static_cast<void*>(abilities.KernelNode)
         : riid == IID_IPadParts      ? static_cast<void*>(abilities.PadParts)
         : riid == IID_ILights        ? static_cast<void*>(abilities.Lights)
         : riid == IID_IWheelSettings ? static_cast<void*>(abilities.WheelSettings)
         : riid == IID_IPlayback      ? static_cast<void*>(abilities.Playback)
                                      : nullptr;
  return *out ? DI_OK : E_NOINTERFACE;
}

// These names serve three ends: display, the lookup in FfKindFromName, and the kernel codes
// FfDeclaredKinds derives from them. Changing one changes what those two match.
const char* FfKindName(EFfKind kind) {
  switch (kind) {
    case EFfKind::Rumble: return "rumble";
    case EFfKind::Constant: return "constant";
    case EFfKind::Sine: return "sine";
    case EFfKind::Ramp: return "ramp";
    case EFfKind::Square: return "square";
    case EFfKind::Triangle: return "triangle";
    case EFfKind::SawUp: return "saw-up";
    case EFfKind::SawDown: return "saw-down";
    case EFfKind::Spring: return "spring";
    case EFfKind::Friction: return "friction";
    case EFfKind::Damper: return "damper";
    case EFfKind::Inertia: return "inertia";
    case EFfKind::Custom: return "custom";
  }
  return "?";
}

// Matches exactly, case included, and leaves kind untouched when it returns false.
bool FfKindFromName(const std::string& name, EFfKind& kind) {
  for (const EFfKind k : kFfKinds)
    if (name == FfKindName(k)) {
      kind = k;
      return true;
    }
  return false;
}

bool FfIsPeriodic(EFfKind kind) {
  return kind == EFfKind::Sine || kind == EFfKind::Square || kind == EFfKind::Triangle ||
         kind == EFfKind::SawUp || kind == EFfKind::SawDown || kind == EFfKind::Custom;
}

bool FfIsCondition(EFfKind kind) {
  return kind == EFfKind::Spring || kind == EFfKind::Friction || kind == EFfKind::Damper ||
         kind == EFfKind::Inertia;
}

std::vector<EFfKind> FfDeclaredKinds(const TFfCaps& caps) {
  const auto declares = [&](const std::string& code) {
    return std::find(caps.Effects.begin(), caps.Effects.end(), code) != caps.Effects.end();
  };
  std::vector<EFfKind> kinds;
  for (const EFfKind kind : kFfKinds) {
    // The kernel's name: "saw-up" is FF_SAW_UP.
    std::string code = "FF_";
    for (const char* c = FfKindName(kind); *c; ++c)
      code += *c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    // Periodic waveforms need FF_PERIODIC declared beside their own code: "saw-up" becomes
    // FF_SAW_UP and is listed only when both are present, while "spring" needs FF_SPRING alone.
    if (declares(code) && (!FfIsPeriodic(kind) || declares("FF_PERIODIC"))) kinds.push_back(kind);
  }
  return kinds;
}

bool ControllersMayHaveArrived() {
  bool any = false;
  // The call stands left of || so that every backend is asked even after one said yes; the other
  // way round, short-circuiting would skip the rest.
  for (const auto& backend : Table()) any = backend->MayHaveArrivals() || any;
  return any;
}

namespace {
std::function<void(std::string_view)>& Sink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}
}  // namespace

void SetNoticeSink(std::function<void(std::string_view)> sink) { Sink() = std::move(sink); }

void Notice(std::string_view text) {
  // The length is passed along because a string_view need not end in a zero.
  std::fprintf(stderr, "Tamric axiscope: %.*s\n", static_cast<int>(text.size()), text.data());
  // Calling an empty std::function throws, hence the test.
  if (Sink()) Sink()(text);
}

void RegisterBackend(std::shared_ptr<TBackend> backend) { Table().push_back(std::move(backend)); }
void ClearBackends() { Table().clear(); }
// Hands out the live table, not a copy: registering or clearing while looping over it would
// invalidate the loop's iterators.
const std::vector<std::shared_ptr<TBackend>>& Backends() { return Table(); }

HRESULT CheckSystemCall(ESystemCall call) {
  for (const auto& backend : Table()) {
    const HRESULT r = backend->CheckSystemCall(call);
    // Anything but DI_OK ends the search, even another success code. With no backends registered,
    // every call may run.
    if (r != DI_OK) return r;
  }
  return DI_OK;
}

std::atomic<int>& LiveObjectsAtomic() {
  static std::atomic<int> live{0};
  return live;
}
int LiveObjects() { return LiveObjectsAtomic().load(); }

void SetJournal(std::vector<std::string>* journal) { gJournal = journal; }
void Journal(std::string_view call, std::string_view object) {
  // Returns before the line is built, so a journal that is off costs no allocation.
  if (!gJournal) return;
  std::string line(call);
  line += ' ';
  line += object;
  gJournal->push_back(std::move(line));
}

GUID MakeProductGuid(std::uint16_t vendor, std::uint16_t product) {
  GUID g{};
  // Vendor 0x1234 with product 0x5678 gives 0x56781234. Data2 and Data3 stay zero from the
  // initialiser above.
  g.Data1 = static_cast<std::uint32_t>(vendor) | (static_cast<std::uint32_t>(product) << 16);
  const char tail[8] = {0, 0, 'P', 'I', 'D', 'V', 'I', 'D'};
  std::memcpy(g.Data4, tail, 8);
  return g;
}

bool ValidJoystickFormat(const DIDATAFORMAT* format) {
  // Accepts any size from 1 byte up to the whole extended record, so code filling a state must
  // copy no more than dwDataSize bytes.
  return format && format->dwSize == sizeof(DIDATAFORMAT) && format->dwDataSize > 0 &&
         format->dwDataSize <= sizeof(DIJOYSTATE2);
}

bool ValidCooperativeLevel(DWORD flags) {
  return ((flags & DISCL_EXCLUSIVE) != 0) != ((flags & DISCL_NONEXCLUSIVE) != 0);
}

void CopyName(char (&field)[260], std::string_view name) {
  // At most 259 bytes are copied, so the fill below writes at least one zero.
  const std::size_t n = std::min(name.size(), sizeof(field) - 1);
  std::memcpy(field, name.data(), n);
  std::memset(field + n, 0, sizeof(field) - n);
}

HRESULT DirectInput8Create(HINSTANCE, DWORD version, const GUID& riid, void** out,
                           IUnknown* outer) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return E_NOINTERFACE;
  if (riid != IID_IDirectInput8A) return E_NOINTERFACE;
  // Only older versions are refused; a newer one passes.
  if (version < DIRECTINPUT_VERSION) return DIERR_INVALIDPARAM;
  Journal("DirectInput8Create", "DirectInput");
  const HRESULT r = CheckSystemCall(ESystemCall::Create);
  if (FAILED(r)) return r;
  *out = static_cast<IDirectInput8A*>(new TDirectInput());
  return DI_OK;
}

}  // namespace dinput
