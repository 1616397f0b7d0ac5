// The backend seam of the DirectInput layer: one driver table, each backend
// enumerating its own game controllers and creating their devices. The
// DirectInput object made by DirectInput8Create asks the backends in the
// order they were registered, so device indices follow that order.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dinput/dinput.h"

namespace dinput {

// Calls of the DirectInput object itself and of the system keyboard and
// mouse, which a backend may make fail (the simulated one does, for tests).
enum class ESystemCall {
  Create,
  CreateKeyboard,
  CreateMouse,
  EnumDevices,
  KeyboardSetDataFormat,
  MouseSetDataFormat,
  KeyboardSetCooperativeLevel,
  MouseSetCooperativeLevel,
};

class TBackend {
 public:
  virtual ~TBackend() = default;
  // A failure code for the call, or DI_OK to let it run.
  virtual HRESULT CheckSystemCall(ESystemCall) { return DI_OK; }
  // Appends the attached game controllers in a stable order.
  virtual void Enumerate(std::vector<DIDEVICEINSTANCEA>& out) = 0;
  // @retval DIERR_DEVICENOTREG when the instance is not one of this backend's
  virtual HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8A** out) = 0;
  // Whether a controller may have been attached since the last call: cheap
  // enough to ask a few times a second (a backend answers from a change
  // notification, never by looking at every device).
  virtual bool MayHaveArrivals() { return false; }
};

// Whether any backend may have a newly attached controller to enumerate.
bool ControllersMayHaveArrived();

// Where the layer tells the user what keeps a controller out (a node that
// may not be opened). Standard error always; the program may add its own
// place (the window's log). Each message is told once per backend.
void SetNoticeSink(std::function<void(std::string_view)> sink);
void Notice(std::string_view text);

// The driver table. Not thread-safe: set it up before creating DirectInput.
void RegisterBackend(std::shared_ptr<TBackend> backend);
void ClearBackends();
const std::vector<std::shared_ptr<TBackend>>& Backends();
HRESULT CheckSystemCall(ESystemCall call);

// Number of DirectInput objects and devices alive in the process, so tests can
// check that every reference was released.
int LiveObjects();

// A call journal for tests ("Unacquire Stick", "Release Stick" ...). Off unless
// a vector is given; recording allocates, so it stays off in the program.
void SetJournal(std::vector<std::string>* journal);
void Journal(std::string_view call, std::string_view object);

// Reference counting shared by every object of the layer.
template <class TInterface>
class TRefCounted : public TInterface {
 public:
  TRefCounted() { LiveObjectsCounter().fetch_add(1); }
  // An object of the layer answers for the interfaces it has; this one for
  // none but its own.
  HRESULT QueryInterface(const GUID&, void** out) override {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++FRefs; }
  ULONG Release() override {
    const ULONG left = --FRefs;
    if (left == 0) delete this;
    return left;
  }
  static std::atomic<int>& LiveObjectsCounter();

 protected:
  ~TRefCounted() override { LiveObjectsCounter().fetch_sub(1); }

 private:
  ULONG FRefs = 1;
};

std::atomic<int>& LiveObjectsAtomic();

template <class TInterface>
std::atomic<int>& TRefCounted<TInterface>::LiveObjectsCounter() {
  return LiveObjectsAtomic();
}

// Fills the product GUID the way Windows does for USB devices: vendor in the
// low 16 bits of Data1, product in the high 16 bits, "\0\0PIDVID" in Data4.
GUID MakeProductGuid(std::uint16_t vendor, std::uint16_t product);

// The checks every device makes of its arguments. A joystick format is a
// prefix of the extended state record (c_dfDIJoystick is 80 bytes of it).
bool ValidJoystickFormat(const DIDATAFORMAT* format);
// Exactly one of exclusive and non-exclusive.
bool ValidCooperativeLevel(DWORD flags);

// Starts a backend's thread; false when the system has none to give (the
// layer answers with a result code, never an exception).
template <class F>
bool StartThread(std::thread& thread, F&& body) {
  try {
    thread = std::thread(std::forward<F>(body));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// Copies a name into a fixed, zero-terminated ANSI field, cutting it if needed.
void CopyName(char (&field)[260], std::string_view name);

}  // namespace dinput
