// The input manager: the program's only way to DirectInput. It opens the
// system keyboard, the system mouse and every attached game controller, gives
// them their formats and cooperative levels, and reads one controller's state.
// Results are 32-bit codes, negative for failure; it never throws.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dinput/comref.h"
#include "platform/dinput/dinput.h"

// The instance GUIDs of the enumerated game controllers, in enumeration order.
// Kept at file level, as the enumeration fills them: one manager at a time.
constexpr std::int32_t kJoyGuidCapacity = 65536;
extern dinput::GUID JoyGuidBuf[kJoyGuidCapacity];
extern std::int32_t JoyGuidCount;

class TdxInputManager {
 public:
  // The devices the window's manager can hold; controllers enumerated past
  // the tenth keep their GUID in the list but get no device and read as
  // empty slots.
  static constexpr std::int32_t kMaxJoysticks = 10;
  // The slots of a terminal's manager: it has no list of ten to fill, and
  // follows every controller there is.
  static constexpr std::int32_t kTerminalJoysticks = 256;
  // The controllers found beyond the slots, by name: not opened.
  static const std::vector<std::string>& NotOpened();

  explicit TdxInputManager(dinput::HWND window, std::int32_t slots = kMaxJoysticks);
  ~TdxInputManager();
  TdxInputManager(const TdxInputManager&) = delete;
  TdxInputManager& operator=(const TdxInputManager&) = delete;

  dinput::HRESULT InitDevices();
  // Which groups are acquired: bit 0 the keyboard, bit 1 the mouse, bit 2
  // the game controllers (kActiveJoysticks: what start-up gives).
  static constexpr std::uint8_t kActiveKeyboard = 1, kActiveMouse = 2, kActiveJoysticks = 4;
  void SetActiveMask(std::uint8_t mask);
  // Game controllers on, but only the one with this device index acquired:
  // a terminal watcher holds its own controller and leaves the rest alone.
  void SetActiveJoystick(std::int32_t index);
  // Controllers attached since the start (or the last call): each gets the
  // next device index and its GUID in the list, and, while fewer than ten
  // are held, a device with the data format, cooperative level and
  // acquisition the others got at start-up. Returns the new device indices;
  // a controller that comes back after an unplug is no new one. Cheap when
  // nothing was attached. Once the ten are taken, a new controller takes
  // the oldest slot (and device index) whose controller is gone, never
  // `keep` (the one the user is looking at).
  std::vector<std::int32_t> AddArrivedControllers(std::int32_t keep = -1);
  dinput::HRESULT GetJoyState(std::int32_t index, dinput::DIJOYSTATE2& state);

  // The device of a controller by device index, or null for an empty slot.
  dinput::IDirectInputDevice8A* Joystick(std::int32_t index) const;
  // How many slots it has: device indices from 0 below this may have one.
  std::int32_t Slots() const { return FSlots; }

  // The data format given to every game controller; the owner replaces it
  // before InitDevices.
  dinput::DIDATAFORMAT FJoyFormat;
  // The cooperative level given to every game controller: exclusive, as the
  // window holds them; a command that only reads sets it to non-exclusive
  // before InitDevices and reads beside whoever holds them.
  dinput::DWORD FJoyCooperation = dinput::DISCL_EXCLUSIVE | dinput::DISCL_BACKGROUND;

 private:
  static dinput::BOOL EnumJoyCallback(const dinput::DIDEVICEINSTANCEA* instance, void* context);
  static dinput::BOOL CollectCallback(const dinput::DIDEVICEINSTANCEA* instance, void* context);
  bool WantsAcquired(std::int32_t index) const {
    return FJoysticksOn && (FOnlyJoystick < 0 || FOnlyJoystick == index);
  }
  // Device indices that have a slot: the first FSlots.
  std::int32_t SlotCount() const;

  TComRef<dinput::IDirectInputDevice8A> FKeyboard;
  TComRef<dinput::IDirectInputDevice8A> FMouse;
  bool FKeyboardOn = false;
  bool FMouseOn = false;
  bool FJoysticksOn = false;
  std::int32_t FOnlyJoystick = -1;  // -1: every controller is acquired
  dinput::HWND FWindow;
  TComRef<dinput::IDirectInput8A> FDirectInput;
  std::int32_t FSlots;
  std::vector<TComRef<dinput::IDirectInputDevice8A>> FJoysticks;
  // When each slot got its controller, in the order of arrivals.
  std::vector<std::uint64_t> FAssigned;
  std::uint64_t FArrivals = 0;
};
