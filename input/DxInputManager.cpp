/*
 * Opens the keyboard, mouse and game controllers through the DirectInput-shaped layer and reads
 * controller state by slot index. InitDevices comes first: it lists the attached controllers in
 * JoyGuidBuf and opens those that fit the slots. SetActiveMask or SetActiveJoystick then decides
 * what is acquired, and GetJoyState reads only a controller that is wanted. AddArrivedControllers
 * extends the list later, giving a vanished controller's slot to a newcomer when all are taken.
 * Index i means the same controller in JoyGuidBuf, FJoysticks and FAssigned, as long as i is below
 * FSlots.
 */
#include "input/DxInputManager.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dinput/backend.h"
#include "platform/text.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

// Shared by all managers in the program, and started over by InitDevices. Entries at FSlots and
// beyond are controllers that are known but not opened.
GUID JoyGuidBuf[kJoyGuidCapacity];
std::int32_t JoyGuidCount = 0;

// Members are initialised in the order the class declares them, so FSlots must be declared before
// the two vectors sized by it. The clamp keeps every slot index within JoyGuidBuf and leaves at
// least one slot.
TdxInputManager::TdxInputManager(HWND window, std::int32_t slots)
    : FJoyFormat(c_dfDIJoystick),
      FWindow(window),
      FSlots(std::clamp(slots, 1, kJoyGuidCapacity)),
      FJoysticks(static_cast<std::size_t>(FSlots)),
      FAssigned(static_cast<std::size_t>(FSlots)) {}

// Devices are unacquired and released first, and the DirectInput object that created them last.
// Empty holders are skipped, so this also suits an InitDevices that returned early.
TdxInputManager::~TdxInputManager() {
  for (auto& joystick : FJoysticks) {
    if (!joystick) continue;
    joystick->Unacquire();
    joystick.Clear();
  }
  if (FMouse) {
    FMouse->Unacquire();
    FMouse.Clear();
  }
  if (FKeyboard) {
    FKeyboard->Unacquire();
    FKeyboard.Clear();
  }
  FDirectInput.Clear();
}

// Bounds the loops over FJoysticks: with 10 slots, a JoyGuidCount of 12 gives 10.
std::int32_t TdxInputManager::SlotCount() const { return std::min(JoyGuidCount, FSlots); }

namespace {

std::vector<std::string>& NotOpenedNames() {
  static std::vector<std::string> names;
  return names;
}

// A controller found beyond the ten slots is not opened: it is said, on
// standard error and in the window's Log, never passed over in silence.
void SayNotOpened(const char* name, std::int32_t slots) {
  NotOpenedNames().emplace_back(name);
  dinput::Notice(
      std::string("controller \"") + Printable(name) + "\" is not opened: " +
      (slots == TdxInputManager::kMaxJoysticks ? std::string("ten") : std::to_string(slots)) +
      " controllers are followed at once (the input manager's slots); unplug another "
      "to make room for it");
}

}  // namespace

const std::vector<std::string>& TdxInputManager::NotOpened() { return NotOpenedNames(); }

BOOL TdxInputManager::EnumJoyCallback(const DIDEVICEINSTANCEA* instance, void* context) {
  // Never write past the list: further controllers are not counted.
  if (JoyGuidCount >= kJoyGuidCapacity) return DIENUM_CONTINUE;
  // The count before the increment is the index this controller gets, so with 10 slots index 10 is
  // the first to be reported. It is still listed below, which lets AddArrivedControllers recognise
  // it as known.
  if (JoyGuidCount >= static_cast<TdxInputManager*>(context)->FSlots)
    SayNotOpened(instance->tszProductName, static_cast<TdxInputManager*>(context)->FSlots);
  JoyGuidBuf[JoyGuidCount] = instance->guidInstance;
  ++JoyGuidCount;
  return DIENUM_CONTINUE;
}

// Each device gets its data format and cooperative level here, since both must be set before it is
// acquired. Nothing is acquired yet.
HRESULT TdxInputManager::InitDevices() {
  HRESULT r = DirectInput8Create(0, DIRECTINPUT_VERSION, IID_IDirectInput8A, FDirectInput.PutVoid(),
                                 nullptr);
  if (FAILED(r)) return r;

  r = FDirectInput->CreateDevice(GUID_SysKeyboard, FKeyboard.Put(), nullptr);
  if (FAILED(r)) return r;
  r = FDirectInput->CreateDevice(GUID_SysMouse, FMouse.Put(), nullptr);
  if (FAILED(r)) return r;

  // The callback appends to this list and to the names, so both are emptied before the
  // enumeration.
  JoyGuidCount = 0;
  std::memset(JoyGuidBuf, 0, sizeof(JoyGuidBuf));
  NotOpenedNames().clear();
  r = FDirectInput->EnumDevices(DI8DEVCLASS_GAMECTRL, &TdxInputManager::EnumJoyCallback, this,
                                DIEDFL_ATTACHEDONLY);
  if (FAILED(r)) return r;

  // Only the last creation's result is tested: an earlier controller that
  // cannot be opened just leaves its slot empty.
  for (std::int32_t i = 0; i < SlotCount(); ++i)
    r = FDirectInput->CreateDevice(JoyGuidBuf[i], FJoysticks[i].Put(), nullptr);
  // With no controllers the loop does not run and r still holds the enumeration's success, so the
  // setup goes on.
  if (FAILED(r)) return r;

  r = FKeyboard->SetDataFormat(&c_dfDIKeyboard);
  if (FAILED(r)) return r;
  r = FMouse->SetDataFormat(&c_dfDIMouse);
  if (FAILED(r)) return r;
  for (std::int32_t i = 0; i < SlotCount(); ++i) {
    if (!FJoysticks[i]) continue;
    r = FJoysticks[i]->SetDataFormat(&FJoyFormat);
    if (FAILED(r)) return r;
  }

  if (FKeyboard) {
    r = FKeyboard->SetCooperativeLevel(FWindow, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    if (FAILED(r)) return r;
  }
  if (FMouse) {
    r = FMouse->SetCooperativeLevel(FWindow, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
    if (FAILED(r)) return r;
  }
  // One by one these are not tested: the last controller's result is returned.
  for (std::int32_t i = 0; i < SlotCount(); ++i) {
    if (!FJoysticks[i]) continue;
    r = FJoysticks[i]->SetCooperativeLevel(FWindow, FJoyCooperation);
  }
  return r;
}

// Bit 0 is the keyboard, bit 1 the mouse, bit 2 the controllers: a mask of 5 acquires keyboard and
// controllers and releases the mouse. The -1 drops a choice made by SetActiveJoystick.
void TdxInputManager::SetActiveMask(std::uint8_t mask) {
  FKeyboardOn = mask & 1;
  FMouseOn = mask & 2;
  FJoysticksOn = mask & 4;
  FOnlyJoystick = -1;
  if (FKeyboard) FKeyboardOn ? FKeyboard->Acquire() : FKeyboard->Unacquire();
  if (FMouse) FMouseOn ? FMouse->Acquire() : FMouse->Unacquire();
  for (std::int32_t i = 0; i < SlotCount(); ++i) {
    if (!FJoysticks[i]) continue;
    FJoysticksOn ? FJoysticks[i]->Acquire() : FJoysticks[i]->Unacquire();
  }
}

void TdxInputManager::SetActiveJoystick(std::int32_t index) {
  FJoysticksOn = true;
  FOnlyJoystick = index;
  for (std::int32_t i = 0; i < SlotCount(); ++i) {
    if (!FJoysticks[i]) continue;
    WantsAcquired(i) ? FJoysticks[i]->Acquire() : FJoysticks[i]->Unacquire();
  }
}

// Copies each record, so the list can be worked through after the enumeration has ended.
BOOL TdxInputManager::CollectCallback(const DIDEVICEINSTANCEA* instance, void* context) {
  static_cast<std::vector<DIDEVICEINSTANCEA>*>(context)->push_back(*instance);
  return DIENUM_CONTINUE;
}

// Returns the indices given to new controllers, whether or not they could be opened; for one that
// could not, Joystick returns null. The slot `keep` is not given away even if its controller is
// gone.
std::vector<std::int32_t> TdxInputManager::AddArrivedControllers(std::int32_t keep) {
  std::vector<std::int32_t> added;
  if (!FDirectInput || !dinput::ControllersMayHaveArrived()) return added;
  std::vector<DIDEVICEINSTANCEA> instances;
  if (FAILED(FDirectInput->EnumDevices(DI8DEVCLASS_GAMECTRL, &TdxInputManager::CollectCallback,
                                       &instances, DIEDFL_ATTACHEDONLY)))
    return added;
  // The whole attached set is needed before the loop, because a slot counts as free when its GUID
  // is not in it.
  std::vector<GUID> attached;
  for (const DIDEVICEINSTANCEA& i : instances) attached.push_back(i.guidInstance);
  for (std::size_t a = 0; a < attached.size(); ++a) {
    const GUID& guid = attached[a];
    if (std::find(JoyGuidBuf, JoyGuidBuf + JoyGuidCount, guid) != JoyGuidBuf + JoyGuidCount)
      continue;  // known: one that came back keeps its index
    std::int32_t index = JoyGuidCount;
    if (index >= FSlots) {
      // Short-lived controllers must not use up the slots for good.
      for (std::int32_t slot = 0; slot < FSlots; ++slot) {
        if (slot == keep ||
            std::find(attached.begin(), attached.end(), JoyGuidBuf[slot]) != attached.end())
          continue;
        // Picks the free slot filled longest ago. Take 3 slots stamped 0, 4 and 2, with only the
        // first still attached: index starts at 3, becomes 1, then 2, since 2 < 4. Slots filled by
        // InitDevices keep stamp 0 and so go first. The first test also keeps FAssigned from being
        // read past its end.
        if (index == JoyGuidCount || FAssigned[slot] < FAssigned[index]) index = slot;
      }
    }
    if (index < FSlots)
      FAssigned[index] = ++FArrivals;
    else
      SayNotOpened(instances[a].tszProductName, FSlots);
    if (index == JoyGuidCount) {
      if (JoyGuidCount >= kJoyGuidCapacity) break;
      JoyGuidBuf[JoyGuidCount++] = guid;
    } else {
      // Overwriting the GUID forgets the old controller: if it returns, it is treated as a new
      // arrival and may get another index.
      JoyGuidBuf[index] = guid;
      if (FJoysticks[index]) FJoysticks[index]->Unacquire();
      FJoysticks[index].Clear();
    }
    if (index < FSlots &&
        SUCCEEDED(FDirectInput->CreateDevice(guid, FJoysticks[index].Put(), nullptr))) {
      FJoysticks[index]->SetDataFormat(&FJoyFormat);
      FJoysticks[index]->SetCooperativeLevel(FWindow, FJoyCooperation);
      if (WantsAcquired(index)) FJoysticks[index]->Acquire();
    }
    added.push_back(index);
  }
  return added;
}

HRESULT TdxInputManager::GetJoyState(std::int32_t index, DIJOYSTATE2& state) {
  // The WantsAcquired test matters for the retry below, which would otherwise acquire a controller
  // that was released on purpose. On this path `state` is left untouched.
  if (index < 0 || index >= SlotCount() || !WantsAcquired(index) || !FJoysticks[index])
    return E_FAIL;
  IDirectInputDevice8A* device = FJoysticks[index].Get();
  if (device->GetDeviceState(sizeof(DIJOYSTATE2), &state) == DI_OK) return DI_OK;
  // One re-acquire and one retry: a device lost to an unplug or to another
  // program comes back by itself as soon as Acquire succeeds again.
  device->Acquire();
  return device->GetDeviceState(sizeof(DIJOYSTATE2), &state);
}

// The manager keeps ownership. AddArrivedControllers may release the device when it reuses the
// slot, so the pointer should not be held across that call.
IDirectInputDevice8A* TdxInputManager::Joystick(std::int32_t index) const {
  if (index < 0 || index >= SlotCount()) return nullptr;
  return FJoysticks[index].Get();
}
