// The input manager: the program's only way to DirectInput. It opens the
// system keyboard, the system mouse and every attached game controller, gives
// them their formats and cooperative levels, and reads one controller's state.
// Results are 32-bit codes, negative for failure; it never throws.
#pragma once

#include <array>
#include <cstdint>

#include "platform/dinput/comref.h"
#include "platform/dinput/dinput.h"

// The instance GUIDs of the enumerated game controllers, in enumeration order.
// Unit-level, as the callback has no context: one manager at a time.
constexpr std::int32_t kJoyGuidCapacity = 65536;
extern GUID JoyGuidBuf[kJoyGuidCapacity];
extern std::int32_t JoyGuidCount;

class TdxInputManager {
 public:
  // The devices the manager can hold; controllers enumerated past the tenth
  // keep their GUID in the list but get no device and read as empty slots.
  static constexpr std::int32_t kMaxJoysticks = 10;

  explicit TdxInputManager(HWND window);
  ~TdxInputManager();
  TdxInputManager(const TdxInputManager&) = delete;
  TdxInputManager& operator=(const TdxInputManager&) = delete;

  HRESULT InitDevices();
  void SetActiveMask(std::uint8_t mask);
  HRESULT GetJoyState(std::int32_t index, DIJOYSTATE2& state);

  // The device of a controller by device index, or null for an empty slot.
  IDirectInputDevice8A* Joystick(std::int32_t index) const;

  // The data format given to every game controller; the owner replaces it
  // before InitDevices.
  DIDATAFORMAT FJoyFormat;

 private:
  static BOOL EnumJoyCallback(const DIDEVICEINSTANCEA* instance, void* context);
  // Device indices that have a slot: the first ten.
  static std::int32_t SlotCount();

  TComRef<IDirectInputDevice8A> FKeyboard;
  TComRef<IDirectInputDevice8A> FMouse;
  bool FKeyboardOn = false;
  bool FMouseOn = false;
  bool FJoysticksOn = false;
  HWND FWindow;
  TComRef<IDirectInput8A> FDirectInput;
  std::array<TComRef<IDirectInputDevice8A>, kMaxJoysticks> FJoysticks;
};
