// What a device of the layer can do beyond the DirectInput record, named the
// way a driver table names its optional entries: each is null where the
// device cannot. A feature asks for an ability, never for the backend.
#pragma once

#include "platform/dinput/dinput.h"

namespace dinput {

class INativeSource;
class IAxisTuning;
class IForceFeedback;
class IKernelNode;
class IPadParts;
class ILights;
class IWheelSettings;
class IPlayback;

// The IIDs a device answers QueryInterface with for each ability.
extern const GUID IID_INativeSource;
extern const GUID IID_IAxisTuning;
extern const GUID IID_IForceFeedback;
extern const GUID IID_IKernelNode;
extern const GUID IID_IPadParts;
extern const GUID IID_ILights;
extern const GUID IID_IWheelSettings;
extern const GUID IID_IPlayback;

struct TAbilities {
  INativeSource* Native = nullptr;          // identity, every native axis, the frame ring
  IAxisTuning* Tuning = nullptr;            // the kernel's axis values, set live for every program
  IForceFeedback* ForceFeedback = nullptr;  // effects played on the device's motors
  IKernelNode* KernelNode = nullptr;  // a kernel event node: diagnosed, recorded, kept in hwdb
  IPadParts* PadParts = nullptr;      // the pad's other nodes (motion, touchpad), its battery
  ILights* Lights = nullptr;          // player lamps, a lightbar
  IWheelSettings* WheelSettings = nullptr;  // a wheel driver's range, pedals, autocentre
  IPlayback* Playback = nullptr;            // a recording played: ended, paused, played again
};

// Asks the device for one ability by its IID; null for a null device or
// one that lacks it.
void* AbilityOf(IUnknown* device, const GUID& iid);
// Asks the device for each ability.
TAbilities AbilitiesOf(IUnknown* device);

inline INativeSource* NativeSourceOf(IUnknown* device) {
  return static_cast<INativeSource*>(AbilityOf(device, IID_INativeSource));
}
inline IAxisTuning* TuningOf(IUnknown* device) {
  return static_cast<IAxisTuning*>(AbilityOf(device, IID_IAxisTuning));
}
inline IForceFeedback* ForceFeedbackOf(IUnknown* device) {
  return static_cast<IForceFeedback*>(AbilityOf(device, IID_IForceFeedback));
}

inline IKernelNode* KernelNodeOf(IUnknown* device) {
  return static_cast<IKernelNode*>(AbilityOf(device, IID_IKernelNode));
}
inline IPadParts* PadPartsOf(IUnknown* device) {
  return static_cast<IPadParts*>(AbilityOf(device, IID_IPadParts));
}
inline ILights* LightsOf(IUnknown* device) {
  return static_cast<ILights*>(AbilityOf(device, IID_ILights));
}
inline IWheelSettings* WheelSettingsOf(IUnknown* device) {
  return static_cast<IWheelSettings*>(AbilityOf(device, IID_IWheelSettings));
}
inline IPlayback* PlaybackOf(IUnknown* device) {
  return static_cast<IPlayback*>(AbilityOf(device, IID_IPlayback));
}

// A device's QueryInterface for its abilities: the ability whose IID is
// asked, from those it has (null entries it lacks).
HRESULT AnswerAbility(const TAbilities& abilities, const GUID& riid, void** out);

}  // namespace dinput
