#include "platform/dinput/replay/replay_backend.h"

#include <libevdev/libevdev.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/dinput/code_names.h"
#include "platform/dinput/native.h"
#include "platform/dinput/state_map.h"
#include "platform/text.h"
#include "platform/tick.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace replay {
namespace {

constexpr std::int64_t kLeadUs = 250000;

// "RECORDED" in Data4 keeps these apart from every other backend's GUIDs.
GUID InstanceOf(std::size_t index) {
  return GUID{
      static_cast<std::uint32_t>(index), 0x5245, 0x504C, {'R', 'E', 'C', 'O', 'R', 'D', 'E', 'D'}};
}

class TReplayDevice final : public dinput::TRefCounted<IDirectInputDevice8A>,
                            public dinput::INativeSource,
                            public dinput::IPlayback {
 public:
  HRESULT QueryInterface(const GUID& riid, void** out) override {
    dinput::TAbilities abilities;
    abilities.Native = this;
    abilities.Playback = this;
    return dinput::AnswerAbility(abilities, riid, out);
  }
  TReplayDevice(std::shared_ptr<const TRecording> recording, std::size_t index, std::string file,
                TReplayOptions options)
      : FRec(std::move(recording)), FIndex(index), FFile(std::move(file)), FOptions(options) {
    FDev = NewLibevdev(FRec->Device);
    FMap.Map(FDev);
    std::memset(&FState, 0, sizeof(FState));
  }
  ~TReplayDevice() override {
    StopPlaying();
    libevdev_free(FDev);
  }

  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    if (!dinput::ValidJoystickFormat(format)) return DIERR_INVALIDPARAM;
    FDataSize = format->dwDataSize;
    return DI_OK;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
    return dinput::ValidCooperativeLevel(flags) ? DI_OK : DIERR_INVALIDPARAM;
  }
  HRESULT Acquire() override {
    if (FDataSize == 0) return DIERR_INVALIDPARAM;
    if (FAcquired) return S_FALSE;
    if (!StartPlaying()) return E_OUTOFMEMORY;
    FAcquired = true;
    return DI_OK;
  }
  HRESULT Unacquire() override {
    if (!FAcquired) return DI_NOEFFECT;
    StopPlaying();
    FAcquired = false;
    return DI_OK;
  }
  HRESULT GetDeviceState(DWORD size, void* data) override {
    if (!data || size != FDataSize) return DIERR_INVALIDPARAM;
    if (!FAcquired) return DIERR_NOTACQUIRED;
    {
      std::lock_guard lock(FMutex);
      FMap.Fill(FDev, FState);
    }
    std::memcpy(data, &FState, size);
    return DI_OK;
  }
  HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) override {
    if (!info || info->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
    FillInstance(*FRec, FIndex, *info);
    return DI_OK;
  }

  const dinput::TFrameRing& Frames() const override { return FRing; }
  dinput::TNativeInfo NativeInfo() override {
    dinput::TNativeInfo info;
    info.Name = FRec->Device.Name;
    info.Node = "(recording) " + FFile;
    info.Origin = FFile;
    info.Driver = "recording";
    std::lock_guard lock(FMutex);
    FMap.Describe(FDev, info);
    return info;
  }

  EState PlaybackState() override {
    std::lock_guard lock(FStopMutex);
    return FEnded ? EState::Ended : FPaused ? EState::Paused : EState::Playing;
  }
  void PlayAgain() override {
    if (!FAcquired) return;
    StopPlaying();
    {
      std::lock_guard lock(FStopMutex);
      FPaused = false;
    }
    StartPlaying();
  }
  void PausePlayback(bool paused) override {
    {
      std::lock_guard lock(FStopMutex);
      FPaused = paused;
    }
    FStopped.notify_all();
  }

  static void FillInstance(const TRecording& rec, std::size_t index, DIDEVICEINSTANCEA& info) {
    std::memset(&info, 0, sizeof(info));
    info.dwSize = sizeof(DIDEVICEINSTANCEA);
    info.guidInstance = InstanceOf(index);
    info.guidProduct = dinput::MakeProductGuid(rec.Device.Vendor, rec.Device.Product);
    info.dwDevType = DI8DEVTYPE_JOYSTICK;
    dinput::CopyName(info.tszInstanceName, rec.Device.Name);
    dinput::CopyName(info.tszProductName, rec.Device.Name);
    info.wUsagePage = 1;
    info.wUsage = 4;
  }

 private:
  bool StartPlaying() {
    {
      std::lock_guard lock(FStopMutex);
      FStop = false;
      FEnded = false;
      FShiftUs = 0;
    }
    return dinput::StartThread(FPlayer, [this] {
      Play();
      std::lock_guard lock(FStopMutex);
      FEnded = !FStop;  // played out, not stopped
    });
  }
  void StopPlaying() {
    if (!FPlayer.joinable()) return;
    {
      std::lock_guard lock(FStopMutex);
      FStop = true;
    }
    FStopped.notify_all();
    FPlayer.join();
  }
  // Waits until a monotonic time, moved on by the time paused so far; the
  // time it played at, or -1 when stopped meanwhile.
  std::int64_t WaitUntil(std::int64_t us) {
    std::unique_lock lock(FStopMutex);
    while (!FStop) {
      if (FPaused) {
        const std::int64_t since = MonotonicUs();
        FStopped.wait(lock, [this] { return FStop || !FPaused; });
        FShiftUs += MonotonicUs() - since;
        continue;
      }
      const std::int64_t now = MonotonicUs();
      if (now >= us + FShiftUs) return us + FShiftUs;
      FStopped.wait_for(
          lock, std::chrono::microseconds(std::min<std::int64_t>(us + FShiftUs - now, 100000)));
    }
    return -1;
  }
  // The events at their recorded times (scaled by the speed), each report
  // a frame stamped with the time it is played at; read from the file as
  // they play, so memory does not grow with the recording.
  void Play() {
    if (FRec->EventCount == 0) return;
    TEventStream stream(*FRec);
    // As a controller plugged in: its first report a moment after it is
    // held, once its readers have begun.
    std::int64_t start = MonotonicUs() + kLeadUs;
    do {
      if (!stream.Rewind()) break;
      for (TEvent e; stream.Next(e);) {
        const std::int64_t at = WaitUntil(
            start + static_cast<std::int64_t>((e.TimeUs - FRec->FirstUs) / FOptions.Speed));
        if (at < 0) return;
        std::lock_guard lock(FMutex);
        if (e.Type == EV_SYN && e.Code == SYN_REPORT) {
          input_event syn{};
          syn.input_event_sec = at / 1000000;
          syn.input_event_usec = at % 1000000;
          FMap.PushFrame(FDev, syn, false, FRing);
        } else if (e.Type == EV_ABS || e.Type == EV_KEY) {
          libevdev_set_event_value(FDev, e.Type, e.Code, e.Value);
        }
      }
      if (!stream.Error().empty()) break;
      // A loop starts again a millisecond later.
      start = MonotonicUs() + 1000;
      std::lock_guard lock(FStopMutex);
      FShiftUs = 0;
    } while (FOptions.Loop);
    // The file was checked whole before it played: only a change made to it
    // since stops it early.
    if (!stream.Error().empty())
      std::fprintf(stderr, "Tamric axiscope: %s: %s: the playback stops\n",
                   Printable(FFile).c_str(), stream.Error().c_str());
  }

  std::shared_ptr<const TRecording> FRec;
  std::size_t FIndex;
  std::string FFile;
  TReplayOptions FOptions;
  libevdev* FDev = nullptr;
  dinput::evdev::TStateMap FMap;
  dinput::TFrameRing FRing;
  std::mutex FMutex;  // FDev's values, shared with the player
  DIJOYSTATE2 FState;
  DWORD FDataSize = 0;
  bool FAcquired = false;
  std::thread FPlayer;
  std::mutex FStopMutex;
  std::condition_variable FStopped;
  bool FStop = false;  // under FStopMutex, as the three below
  bool FPaused = false;
  bool FEnded = false;        // the player played the recording out
  std::int64_t FShiftUs = 0;  // the time paused since this run of the recording began
};

}  // namespace

TReplayBackend::TReplayBackend(std::vector<TRecording> recordings, std::string file,
                               TReplayOptions options)
    : FFile(std::move(file)), FOptions(options) {
  if (FOptions.Speed <= 0) FOptions.Speed = 1;
  for (auto& r : recordings)
    FRecordings.push_back(std::make_shared<const TRecording>(std::move(r)));
}

void TReplayBackend::Enumerate(std::vector<DIDEVICEINSTANCEA>& out) {
  for (std::size_t i = 0; i < FRecordings.size(); ++i) {
    DIDEVICEINSTANCEA info;
    TReplayDevice::FillInstance(*FRecordings[i], i, info);
    out.push_back(info);
  }
}

HRESULT TReplayBackend::CreateDevice(const GUID& instance, IDirectInputDevice8A** out) {
  for (std::size_t i = 0; i < FRecordings.size(); ++i) {
    if (InstanceOf(i) != instance) continue;
    auto* device = new (std::nothrow) TReplayDevice(FRecordings[i], i, FFile, FOptions);
    if (device && !device->Frames().Ready()) device = (device->Release(), nullptr);
    *out = device;
    return device ? dinput::DI_OK : dinput::E_OUTOFMEMORY;
  }
  return DIERR_DEVICENOTREG;
}

}  // namespace replay
