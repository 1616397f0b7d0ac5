// Recordings played back as controllers of the DirectInput layer: each
// behaves as the recorded device plugged in, with its name and ids, its
// native ranges and scaling (the evdev backend's own mapping), and its
// events arriving at their recorded times, so the window, the details and
// every terminal mode show what the recording holds.
#pragma once

#include <memory>
#include <vector>

#include "platform/dinput/backend.h"
#include "platform/recording/recording.h"

namespace replay {

class TReplayBackend final : public dinput::TBackend {
 public:
  TReplayBackend(std::vector<TRecording> recordings, std::string file, TReplayOptions options);
  void Enumerate(std::vector<dinput::DIDEVICEINSTANCEA>& out) override;
  dinput::HRESULT CreateDevice(const dinput::GUID& instance,
                               dinput::IDirectInputDevice8A** out) override;

 private:
  std::vector<std::shared_ptr<const TRecording>> FRecordings;
  std::string FFile;
  TReplayOptions FOptions;
};

}  // namespace replay
