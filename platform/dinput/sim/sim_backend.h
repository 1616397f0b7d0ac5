// The simulated backend: controllers defined in code, with their values,
// unplug and replug, and any call made to fail with a chosen code. Tests use
// it, and the demo controller runs on it through the same manager and poll
// path as real hardware.
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/dinput/backend.h"
#include "platform/dinput/native.h"
#include "platform/dinput/parts.h"
#include "platform/dinput/sim/sim_stick.h"

namespace dinput {

enum class EDeviceCall {
  CreateDevice,
  SetDataFormat,
  SetCooperativeLevel,
  Acquire,
  Unacquire,
  GetDeviceState,
  GetDeviceInfo,
};

// A part of a simulated pad with a node of its own (its motion sensors,
// its touchpad), read as a stream the way its kernel node would be.
struct TSimPart {
  EPartRole Role = EPartRole::Other;
  std::string Name;
  // The axes its node would list: ranges and resolutions, and the values
  // before anything is sent (they follow what is sent).
  std::map<unsigned, input_absinfo> Axes;
  int Slots = 0;  // multitouch slots (type B)
  // Reports the part makes by itself while it is read (the demo's): called
  // `Hz` times a second with the seconds since the first reader opened it,
  // appending one report's events (SYN_REPORT included).
  double Hz = 0;
  std::function<void(double, std::vector<input_event>&)> Generator;
};

struct TSimPartsLive;

// The stick bench's stick on two of a controller's native axes (and a
// trigger on a third), moved by a hand that a test sets, reporting at its
// timing: its frames are made from these, in place of the last read's
// state, and a read returns the newest frame's values.
class TSimStick {
 public:
  std::size_t AxisX = 0, AxisY = 1;
  int TriggerAxis = -1;  // none
  TStickFaults Faults;
  TTriggerFaults Trigger;
  TReportTiming Timing;
  // From now on the hand does this, its motion from its start.
  void SetHand(EHand hand);
  // What it does, and since when (the monotonic clock).
  EHand Hand(std::int64_t& sinceUs) const;

 private:
  mutable std::mutex FMutex;
  EHand FHand = EHand::Rest;
  std::int64_t FSinceUs = 0;
};

// One simulated controller, shared between the test and its device objects.
class TSimController {
 public:
  TSimController();
  ~TSimController();
  TSimController(const TSimController&) = delete;
  TSimController& operator=(const TSimController&) = delete;

  // Below the record (the details of a controller): native axes as its
  // evdev node would list them, each feeding its slot's 0..65535 value
  // (their Value is made from the slot's), and the report rate at which
  // frames are stamped while the controller is read (0: no frames).
  std::vector<TNativeAxis> NativeAxes;
  // The values of an axis before its first tune (its defaults), by code.
  std::map<unsigned, TAxisValues> Defaults;
  double ReportHz = 0;
  std::shared_ptr<TSimStick> Stick;  // frames of a known stick (ReportHz unused then)
  int Buttons = 32;                  // the buttons its node would list
  // A simulated force-feedback motor: what was uploaded, played and erased
  // ("upload 1 rumble 75% strong weak 1000 ms", "play 1", "erase 1").
  bool ForceFeedback = false;
  // Its maker's SDL mapping, as TNativeInfo::SdlMapping has it.
  std::string SdlMapping;
  std::vector<std::string> FfJournal;

  std::string Name;
  std::uint16_t Vendor = 0;
  std::uint16_t Product = 0;
  std::uint16_t Bus = 0x06;  // BUS_VIRTUAL; a test may plug it in by USB (0x03) or Bluetooth (0x05)
  GUID Instance{};
  // The values a read returns. Axes the controller lacks stay 0.
  DIJOYSTATE2 State{};
  // Called before every successful read to move the values (the demo); it
  // must not allocate.
  std::function<void(DIJOYSTATE2&)> Generator;

  // A call that fails with the given code until cleared.
  void Fail(EDeviceCall call, HRESULT code) { FFaults[call] = code; }
  void Heal(EDeviceCall call) { FFaults.erase(call); }
  HRESULT Fault(EDeviceCall call) const {
    const auto it = FFaults.find(call);
    return it == FFaults.end() ? DI_OK : it->second;
  }

  // The parts of a pad beside its controls; each is an ability of the
  // device only where the controller has it.
  std::vector<TSimPart> Parts;
  std::vector<TBattery> Batteries;
  // Shared by every program, as the kernel's are: what a device sets.
  std::vector<TLight> Lights;
  std::vector<TWheelSetting> WheelSettings;
  // Sends events to every reader of the part of this role, as its node
  // would; the part's values and contacts follow them. Safe from any thread.
  void SendPart(EPartRole role, const std::vector<input_event>& events);
  // Readers of the part open now.
  int PartReaders(EPartRole role) const;
  TSimPartsLive& Live() { return *FLive; }

  // Unplugged, the parts' readers see their nodes go.
  void Unplug();
  void Replug() { FPlugged = true; }
  bool Plugged() const { return FPlugged; }
  // Another program holding the device exclusively.
  bool HeldElsewhere = false;

  // Call counters, for tests.
  int Acquires = 0;
  int Reads = 0;
  bool Acquired = false;

 private:
  std::map<EDeviceCall, HRESULT> FFaults;
  // A test unplugs it from a thread of its own while a command reads it.
  std::atomic<bool> FPlugged{true};
  std::unique_ptr<TSimPartsLive> FLive;
};

class TSimBackend final : public TBackend {
 public:
  // A controller with a fresh instance GUID, attached at once.
  std::shared_ptr<TSimController> Add(std::string name, std::uint16_t vendor,
                                      std::uint16_t product);
  void FailSystemCall(ESystemCall call, HRESULT code) { FSystemFaults[call] = code; }

  HRESULT CheckSystemCall(ESystemCall call) override;
  // True once after each Add: a controller attached while the program runs.
  bool MayHaveArrivals() override { return std::exchange(FArrived, false); }
  void Enumerate(std::vector<DIDEVICEINSTANCEA>& out) override;
  HRESULT CreateDevice(const GUID& instance, IDirectInputDevice8A** out) override;

 private:
  std::vector<std::shared_ptr<TSimController>> FControllers;
  std::map<ESystemCall, HRESULT> FSystemFaults;
  std::uint32_t FNextId = 1;
  bool FArrived = false;
};

// The demo controller: axes of different resolutions moving smoothly, one
// resting with a little noise, buttons and the hat changing now and then.
std::shared_ptr<TSimController> AddDemoController(TSimBackend& backend);
// The demo pad: two sticks and two triggers, with every part a pad has:
// motion sensors rocking gently, a finger circling the touchpad, a battery
// and lights.
std::shared_ptr<TSimController> AddDemoPad(TSimBackend& backend);

}  // namespace dinput
