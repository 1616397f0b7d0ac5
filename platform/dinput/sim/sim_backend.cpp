/*
 * Keeps controllers in memory and serves each through the device interface a real one uses. A
 * TSimDevice shares its TSimController with the backend, so state, tunings, journal and chosen
 * faults outlive the handle. A successful read refreshes that shared state, from the generator or
 * from the newest stick frame, and hands a copy to the reporting thread, if one runs. The thread
 * turns the copy into stamped native frames in the ring. A valid data format must be set before
 * Acquire succeeds, and a read needs both.
 */
#include "platform/dinput/sim/sim_backend.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/dinput/axis_scale.h"
#include "platform/dinput/sim/sim_parts.h"

namespace dinput {
namespace {

void FillInstance(const TSimController& c, DIDEVICEINSTANCEA& info) {
  std::memset(&info, 0, sizeof(info));
  info.dwSize = sizeof(DIDEVICEINSTANCEA);
  info.guidInstance = c.Instance;
  info.guidProduct = MakeProductGuid(c.Vendor, c.Product);
  info.dwDevType = DI8DEVTYPE_JOYSTICK;
  CopyName(info.tszInstanceName, c.Name);
  CopyName(info.tszProductName, c.Name);
  // HID usage page 1 (generic desktop), usage 4 (joystick).
  info.wUsagePage = 1;
  info.wUsage = 4;
}

// The slot order matches the pointer table in GetDeviceState; change both together. The mask only
// keeps the index inside the array: -1 would read slot 7, so NativeValueOf tests for a negative
// slot first.
std::int32_t SlotValueOf(const DIJOYSTATE2& s, int slot) {
  const LONG values[8] = {s.lX, s.lY, s.lZ, s.lRx, s.lRy, s.lRz, s.rglSlider[0], s.rglSlider[1]};
  return values[slot & 7];
}

// The native value a 0..65535 reading came from: the one that scales to it.
std::int32_t NativeOf(std::int32_t scaled, const TNativeAxis& a) {
  if (a.Max <= a.Min) return a.Min;
  // 64 bits, because a span of native values times 65535 overflows 32.
  const std::int64_t span = static_cast<std::int64_t>(a.Max) - a.Min;
  // The inverse of the scaling, rounded: on an axis of 0..255 a reading of 257 gives (257 * 255 +
  // 32767) / 65535 = 1.
  auto guess = static_cast<std::int32_t>(a.Min + (scaled * span + 32767) / 65535);
  // Rounding can put the guess one count off, so it and its neighbours are scaled forward and the
  // one that gives the reading exactly wins.
  for (std::int32_t v : {guess, guess - 1, guess + 1})
    if (v >= a.Min && v <= a.Max && ScaleAxis(v, a.Min, a.Max) == scaled) return v;
  // No native value scales to this reading, for example 100 on a 0..255 axis, where the guess is
  // 0.
  return guess;
}

// An axis's native value: from its slot, or for a hat axis of its own
// (ABS_HAT0X, ABS_HAT0Y) from the first POV, -1, 0 or 1 as the kernel reports
// a hat; otherwise its minimum.
std::int32_t NativeValueOf(const DIJOYSTATE2& s, const TNativeAxis& a) {
  if (a.Slot >= 0) return NativeOf(SlotValueOf(s, a.Slot), a);
  if (a.Code != 0x10 && a.Code != 0x11) return a.Min;
  const DWORD pov = s.rgdwPOV[0];
  // A POV is in hundredths of a degree below 36000; anything above, such as 0xFFFFFFFF, is
  // centred.
  if (pov > 35999) return 0;
  const double angle = pov / 100.0 * 3.14159265358979 / 180.0;
  // Degrees run clockwise from up, and up is negative on the Y hat. 4500 gives X 0.71 and Y -0.71,
  // so 1 and -1; 9000 gives 1 and 0. The 0.38 below is just under sin 22.5, which splits the
  // circle into eight directions.
  const double along = a.Code == 0x10 ? std::sin(angle) : -std::cos(angle);
  return along > 0.38 ? 1 : along < -0.38 ? -1 : 0;
}

// One handle on a controller. FAcquired belongs to this handle, while everything under FC is
// shared with whoever else holds the controller.
class TSimDevice final : public TRefCounted<IDirectInputDevice8A>,
                         public INativeSource,
                         public IAxisTuning,
                         public IForceFeedback {
 public:
  // The optional abilities are passed as null when the controller has nothing behind them. Force
  // feedback is always offered; a controller without a motor answers with default caps and
  // refusals.
  HRESULT QueryInterface(const GUID& riid, void** out) override {
    const bool parts = !FC->Parts.empty() || !FC->Batteries.empty();
    return AnswerAbility(
        {this, this, this, nullptr, parts ? &FParts : nullptr,
         FC->Lights.empty() ? nullptr : &FParts, FC->WheelSettings.empty() ? nullptr : &FParts},
        riid, out);
  }
  explicit TSimDevice(std::shared_ptr<TSimController> c) : FC(std::move(c)), FParts(FC) {}
  // The thread is joined first: it uses members of this object, and destroying a joinable
  // std::thread ends the program. Effects and gain are then let go in the journal, which lives on
  // in FC.
  ~TSimDevice() override {
    StopReporting();
    FfStopAll();
    FfPutBackSettings();
    FC->Acquired = false;
  }

  TFfCaps FfCaps() override {
    TFfCaps caps;
    if (!FC->ForceFeedback) return caps;
    caps.Supported = true;
    caps.Effects = {"FF_RUMBLE", "FF_PERIODIC", "FF_CONSTANT", "FF_SINE"};
    // FfUpload enforces the same 16; keep the two in step.
    caps.Simultaneous = 16;
    caps.Gain = true;
    return caps;
  }

  // Nothing moves: the journal records what a motor would have been told, an upload line and then
  // a play line with the same id. FEffects keeps the id so that FfService or FfStopAll can end it.
  TResult FfPlay(const TFfEffect& e) override {
    // The simulated pad has two motors, a constant force and a sine.
    if (!FC->ForceFeedback ||
        (e.Kind != EFfKind::Rumble && e.Kind != EFfKind::Constant && e.Kind != EFfKind::Sine))
      return SystemRefused(EOPNOTSUPP);
    // Played and uploaded effects draw on one counter, so an id is never shared between them on
    // this handle.
    const int id = FNextEffect++;
    std::string line = "upload " + std::to_string(id) + " " + FfKindName(e.Kind) + " " +
                       std::to_string(e.Strength) + "%";
    if (e.Kind == EFfKind::Rumble) {
      if (e.Strong) line += " strong";
      if (e.Weak) line += " weak";
    } else {
      line += " " + std::to_string(e.DirectionDeg) + " deg";
    }
    FC->FfJournal.push_back(line + " " + std::to_string(e.LengthMs) + " ms");
    FC->FfJournal.push_back("play " + std::to_string(id));
    // Length 0 becomes 2^40 ms, about 35 years.
    FEffects.Started(id, e.LengthMs ? e.LengthMs : std::int64_t{1} << 40);  // 0: until stopped
    return Done();
  }

  // Uploads without playing. The id is written only on success, and the effect holds one of the 16
  // places until FfErase or FfStopAll.
  TResult FfUpload(const TFfEffect& e, int& id) override {
    if (!FC->ForceFeedback) return SystemRefused(EOPNOTSUPP);
    if (e.Kind != EFfKind::Rumble && e.Kind != EFfKind::Constant && e.Kind != EFfKind::Sine)
      return SystemRefused(EINVAL);  // as the kernel refuses an effect the device does not declare
    if (FUploaded.size() >= 16) return SystemRefused(ENOSPC);
    id = FNextEffect++;
    FUploaded.push_back(id);
    FC->FfJournal.push_back("upload " + std::to_string(id) + " " + FfKindName(e.Kind));
    return Done();
  }

  // An id not uploaded through FfUpload is ignored and leaves no journal line.
  void FfErase(int id) override {
    const auto it = std::find(FUploaded.begin(), FUploaded.end(), id);
    if (it == FUploaded.end()) return;
    FUploaded.erase(it);
    FC->FfJournal.push_back("erase " + std::to_string(id));
  }

  // Each FfErase removes one entry, so the loop ends. Played effects follow, each with a stop line
  // before its erase line.
  void FfStopAll() override {
    while (!FUploaded.empty()) FfErase(FUploaded.back());
    FEffects.EraseAll([this](int id) {
      FC->FfJournal.push_back("stop " + std::to_string(id));
      FC->FfJournal.push_back("erase " + std::to_string(id));
    });
  }

  bool FfGone() override { return !FC->Plugged(); }

  // The simulated pad's gain: journalled, and put back to full when let go.
  TResult FfSetGain(int percent) override {
    if (!FC->ForceFeedback) return SystemRefused(EOPNOTSUPP);
    // Remembers that there is a gain to put back; the value itself goes only to the journal.
    FGainSet = true;
    FC->FfJournal.push_back("gain " + std::to_string(percent) + "%");
    return Done();
  }
  // Clears the flag, so a later FfPutBackSettings, including the destructor's, leaves the gain as
  // it is.
  void FfKeepSettings() override {
    if (std::exchange(FGainSet, false)) FC->FfJournal.push_back("gain kept");
  }
  void FfPutBackSettings() override {
    if (std::exchange(FGainSet, false)) FC->FfJournal.push_back("gain 100%");
  }

  // An effect removed here gets an erase line alone, without the stop line that FfStopAll writes.
  bool FfService() override {
    return FEffects.EraseEnded(
        [this](int id) { FC->FfJournal.push_back("erase " + std::to_string(id)); });
  }

  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    Journal("SetDataFormat", FC->Name);
    // A chosen fault answers before the argument is looked at, here and in the other calls that
    // can be made to fail.
    if (HRESULT r = FC->Fault(EDeviceCall::SetDataFormat); r != DI_OK) return r;
    if (!ValidJoystickFormat(format)) return DIERR_INVALIDPARAM;
    // Stays 0 until a valid format arrives, which is how Acquire knows that none was set. A
    // refused format leaves the earlier size in place.
    FDataSize = format->dwDataSize;
    return DI_OK;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
    Journal("SetCooperativeLevel", FC->Name);
    if (HRESULT r = FC->Fault(EDeviceCall::SetCooperativeLevel); r != DI_OK) return r;
    // The flags are only checked; nothing is kept of them.
    return ValidCooperativeLevel(flags) ? DI_OK : DIERR_INVALIDPARAM;
  }
  HRESULT Acquire() override {
    Journal("Acquire", FC->Name);
    // Counts attempts, failed ones included.
    ++FC->Acquires;
    if (HRESULT r = FC->Fault(EDeviceCall::Acquire); r != DI_OK) return r;
    if (FDataSize == 0) return DIERR_INVALIDPARAM;
    // Tested before FAcquired, so a handle still acquired when its controller is unplugged hears
    // of the unplug and not S_FALSE.
    if (!FC->Plugged()) return DIERR_UNPLUGGED;
    if (FC->HeldElsewhere) return DIERR_OTHERAPPHASPRIO;
    if (FAcquired) return S_FALSE;
    // Acquired again after an unplug (or another holder): a new series.
    FRing.BeginSeries();
    // If the thread cannot start, both acquired flags stay false and the caller may try again.
    if (!StartReporting()) return E_OUTOFMEMORY;
    FAcquired = FC->Acquired = true;
    return DI_OK;
  }
  HRESULT Unacquire() override {
    Journal("Unacquire", FC->Name);
    // A fault here leaves the handle acquired and its thread running.
    if (HRESULT r = FC->Fault(EDeviceCall::Unacquire); r != DI_OK) return r;
    if (!FAcquired) return DI_NOEFFECT;
    StopReporting();
    FAcquired = FC->Acquired = false;
    return DI_OK;
  }
  HRESULT GetDeviceState(DWORD size, void* data) override {
    ++FC->Reads;
    if (HRESULT r = FC->Fault(EDeviceCall::GetDeviceState); r != DI_OK) return r;
    // The size must be the one given to SetDataFormat.
    if (!data || size != FDataSize) return DIERR_INVALIDPARAM;
    if (!FAcquired) return DIERR_NOTACQUIRED;
    // Windows: the first read after an unplug or a take-over reports the loss
    // and drops the acquisition; later reads say "not acquired".
    if (!FC->Plugged() || FC->HeldElsewhere) {
      // Stopped here so that the next Acquire can start a fresh thread; until then reads fall to
      // the test above.
      StopReporting();
      FAcquired = FC->Acquired = false;
      return DIERR_INPUTLOST;
    }
    if (FC->Stick) {
      // What the stick reported last is what a read returns.
      TFrame newest;
      // False until the thread has pushed a frame; the state then keeps what it held.
      if (FRing.CopyNewest(newest)) {
        LONG* slots[8] = {&FC->State.lX,           &FC->State.lY,          &FC->State.lZ,
                          &FC->State.lRx,          &FC->State.lRy,         &FC->State.lRz,
                          &FC->State.rglSlider[0], &FC->State.rglSlider[1]};
        // Frame values are indexed by position in NativeAxes, not by axis code.
        for (std::size_t i = 0; i < FC->NativeAxes.size() && i < kMaxNativeAxes; ++i) {
          const TNativeAxis& a = FC->NativeAxes[i];
          // Frames hold native values, so they are scaled back to what a reader expects. Axes
          // without a slot are skipped.
          if (a.Slot >= 0 && a.Slot < 8) *slots[a.Slot] = ScaleAxis(newest.Values[i], a.Min, a.Max);
        }
      }
    } else if (FC->Generator) {
      // Fills the shared state in place: whatever the generator leaves alone keeps its last value.
      FC->Generator(FC->State);
    }
    if (FReporting) {
      // The thread reads only this copy of the state, under the lock, so it never sees a
      // half-written one.
      std::lock_guard lock(FStateMutex);
      FReported = FC->State;
    }
    // A smaller format gets the leading bytes: DIJOYSTATE is the first 80 bytes of DIJOYSTATE2.
    std::memcpy(data, &FC->State, size);
    return DI_OK;
  }

  const TFrameRing& Frames() const override { return FRing; }

  // Lays the tune over the current values and checks the result whole before storing it, so a
  // refused tune changes nothing. The axis belongs to FC, so the change reaches every handle on
  // this controller.
  TResult TuneAxis(unsigned code, const TAxisTune& tune) override {
    if (!FC->Plugged()) return Refused(ENODEV, "the controller is not connected");
    for (TNativeAxis& a : FC->NativeAxes) {
      if (a.Code != code) continue;
      const TAxisValues next = tune.Over(a.Values());
      if (const std::string fault = CheckAxisValues(next); !fault.empty())
        return Refused(EINVAL, a.Name + ": " + fault);
      // Must come before SetValues. try_emplace keeps the first entry: tuning a flat of 128 to 0
      // and then to 64 still leaves 128 as the default.
      FC->Defaults.try_emplace(code, a.Values());
      a.SetValues(next);
      return Done();
    }
    return Refused(EINVAL, "the controller has no axis " + std::to_string(code));
  }

  std::map<unsigned, TAxisValues> Defaults() override {
    std::map<unsigned, TAxisValues> values;
    for (const TNativeAxis& a : FC->NativeAxes) {
      const auto it = FC->Defaults.find(a.Code);
      // An axis never tuned has its current values as its defaults.
      values[a.Code] = it != FC->Defaults.end() ? it->second : a.Values();
    }
    return values;
  }

  TNativeInfo NativeInfo() override {
    TNativeInfo info;
    info.Name = FC->Name;
    info.Vendor = FC->Vendor;
    info.Product = FC->Product;
    info.Bus = FC->Bus;
    info.Node = "(simulated)";
    info.Driver = "simulated";
    info.SdlMapping = FC->SdlMapping;
    // Unplugged, as an evdev node: nothing but the name is known.
    if (!FC->Plugged()) return info;
    for (const TNativeAxis& a : FC->NativeAxes) {
      TNativeAxis axis = a;
      // Worked out from the shared state, so it is as fresh as the last read. The value goes into
      // a copy, not into FC.
      axis.Value = NativeValueOf(FC->State, a);
      info.Axes.push_back(std::move(axis));
    }
    // Capped at the 128 buttons of DIJOYSTATE2; 12 buttons give codes 0x120 to 0x12B.
    for (int b = 0; b < FC->Buttons && b < 128; ++b)
      info.Buttons.push_back(0x120u + static_cast<unsigned>(b));  // BTN_JOYSTICK onwards
    info.Hats = 1;
    return info;
  }
  HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) override {
    if (HRESULT r = FC->Fault(EDeviceCall::GetDeviceInfo); r != DI_OK) return r;
    // The caller sets dwSize beforehand, as DirectInput requires.
    if (!info || info->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
    FillInstance(*FC, *info);
    return DI_OK;
  }
  ULONG Release() override {
    // Written first, because the release may destroy this object.
    Journal("Release", FC->Name);
    return TRefCounted::Release();
  }

 private:
  // A controller reporting at its rate, as the kernel's reader thread sees
  // one: a thread of its own stamps frames of the state the last read
  // returned (a simulated controller reports what it holds), whatever the
  // thread that reads the state is doing meanwhile.
  bool StartReporting() {
    // Nothing to start counts as success: true means only that no thread failed.
    if ((FC->ReportHz <= 0 && !FC->Stick) || FReporting) return true;
    // Set before the thread exists, so no lock is needed. FStop may still be true from the
    // previous stop.
    FReported = FC->State;
    FStop = false;
    // A stick goes by its own timing, so it takes precedence over ReportHz.
    if (FC->Stick) {
      FReporting = StartThread(FReporter, [this] { ReportStick(*FC->Stick); });
      return FReporting;
    }
    // Microseconds: 250 Hz gives 4000.
    const auto period = static_cast<std::int64_t>(1e6 / FC->ReportHz);
    FReporting = StartThread(FReporter, [this, period] { Report(period); });
    return FReporting;
  }

  void StopReporting() {
    if (!FReporting) return;
    {
      // Set under the mutex so the wake-up cannot slip between the thread's test and its wait. The
      // lock is dropped before the join, since the thread needs it to leave the wait.
      std::lock_guard lock(FStopMutex);
      FStop = true;
    }
    FStopped.notify_all();
    FReporter.join();
    FReporting = false;
  }

  void Report(std::int64_t period) {
    // One period back, so the first frame is due at once.
    std::int64_t last = MonotonicUs() - period;
    TFrame frame;
    std::unique_lock stop(FStopMutex);
    // The wait releases FStopMutex and returns true only when told to stop; otherwise it wakes
    // about every millisecond.
    while (!FStopped.wait_for(stop, std::chrono::milliseconds(1), [this] { return FStop; })) {
      const std::int64_t now = MonotonicUs();
      if (last + period > now) continue;
      {
        // Held only while the frame is filled, not while it is pushed, so a read waits little.
        std::lock_guard lock(FStateMutex);
        const DIJOYSTATE2& s = FReported;
        for (std::size_t i = 0; i < FC->NativeAxes.size() && i < kMaxNativeAxes; ++i) {
          const TNativeAxis& a = FC->NativeAxes[i];
          frame.Values[i] = NativeValueOf(s, a);
        }
        frame.Buttons = {};
        // Two words of 64 bits: button 70 is bit 6 of word 1.
        for (int b = 0; b < 128; ++b)
          if (s.rgbButtons[b])
            frame.Buttons[static_cast<std::size_t>(b / 64)] |= std::uint64_t{1} << (b % 64);
        for (std::size_t h = 0; h < 4; ++h) frame.Pov[h] = s.rgdwPOV[h];
      }
      // A thread held up by the machine catches up: every period has its
      // frame, up to what the ring holds.
      if ((now - last) / period > static_cast<std::int64_t>(TFrameRing::kCapacity))
        last = now - period * static_cast<std::int64_t>(TFrameRing::kCapacity);
      // Stamps advance by whole periods, not to now, so the rate does not drift: with a period of
      // 1000 and last at 0, waking at 2500 pushes 1000 and 2000 and leaves 500 for the next round.
      // Frames pushed together differ only in their time.
      while (last + period <= now) {
        last += period;
        frame.TimeUs = last;
        FRing.Push(frame);
      }
    }
  }

  // The known stick's reports: each at its stamp by the stick's timing, its
  // values where the hand has it then.
  void ReportStick(const TSimStick& stick) {
    const std::int64_t start = MonotonicUs();
    std::uint64_t n = 0;
    TFrame frame;
    std::unique_lock stop(FStopMutex);
    while (!FStopped.wait_for(stop, std::chrono::milliseconds(1), [this] { return FStop; })) {
      const std::int64_t now = MonotonicUs();
      // Each stamp is reckoned from start and the report number, so late wake-ups do not shift
      // later reports.
      for (std::int64_t at = start + ReportAt(stick.Timing, n); at <= now;
           at = start + ReportAt(stick.Timing, ++n)) {
        {
          // All axes are filled from the snapshot first; the stick's own are overwritten below.
          std::lock_guard lock(FStateMutex);
          for (std::size_t i = 0; i < FC->NativeAxes.size() && i < kMaxNativeAxes; ++i)
            frame.Values[i] = NativeValueOf(FReported, FC->NativeAxes[i]);
          frame.Buttons = {};
          for (int b = 0; b < 128; ++b)
            if (FReported.rgbButtons[b])
              frame.Buttons[static_cast<std::size_t>(b / 64)] |= std::uint64_t{1} << (b % 64);
          for (std::size_t h = 0; h < 4; ++h) frame.Pov[h] = FReported.rgdwPOV[h];
        }
        std::int64_t since = 0;
        const EHand hand = stick.Hand(since);
        // A report due just before the hand changed would have a negative age; it counts as 0.
        const double seconds = static_cast<double>(std::max<std::int64_t>(0, at - since)) / 1e6;
        const double sinceStart = static_cast<double>(at - start) / 1e6;
        const auto xy = StickAt(stick.Faults, hand, seconds, sinceStart, n);
        // AxisX, AxisY and TriggerAxis are positions in the frame. One out of range is skipped, as
        // is a negative TriggerAxis.
        if (stick.AxisX < kMaxNativeAxes) frame.Values[stick.AxisX] = xy[0];
        if (stick.AxisY < kMaxNativeAxes) frame.Values[stick.AxisY] = xy[1];
        if (stick.TriggerAxis >= 0 && stick.TriggerAxis < kMaxNativeAxes)
          frame.Values[static_cast<std::size_t>(stick.TriggerAxis)] =
              TriggerAt(stick.Trigger, hand, seconds, n);
        frame.TimeUs = at;
        FRing.Push(frame);
      }
    }
  }

  // Declared before FParts, which is constructed from it; members are initialised in this order.
  std::shared_ptr<TSimController> FC;
  TSimParts FParts;
  DWORD FDataSize = 0;
  bool FAcquired = false;
  // Filled by the reporting thread and read through Frames.
  TFrameRing FRing;
  bool FReporting = false;
  std::thread FReporter;
  std::mutex FStateMutex;  // FReported, shared with the reporting thread
  DIJOYSTATE2 FReported{};
  // Guards FStop; the reporting thread holds it except while waiting.
  std::mutex FStopMutex;
  std::condition_variable FStopped;
  bool FStop = false;
  TPlayingEffects FEffects;
  bool FGainSet = false;
  int FNextEffect = 0;
  std::vector<int> FUploaded;  // by FfUpload, not played
};

}  // namespace

// The hand and its time change under one lock, so Hand never pairs a new hand with an old time.
// Setting the same hand again restarts its time.
void TSimStick::SetHand(EHand hand) {
  std::lock_guard lock(FMutex);
  FHand = hand;
  FSinceUs = MonotonicUs();
}

EHand TSimStick::Hand(std::int64_t& sinceUs) const {
  std::lock_guard lock(FMutex);
  sinceUs = FSinceUs;
  return FHand;
}

std::shared_ptr<TSimController> TSimBackend::Add(std::string name, std::uint16_t vendor,
                                                 std::uint16_t product) {
  auto c = std::make_shared<TSimController>();
  c->Name = std::move(name);
  c->Vendor = vendor;
  // FNextId makes each GUID distinct within this backend, even for two controllers of the same
  // name and ids.
  c->Product = product;
  // "SIMULATD" in Data4 keeps these apart from every other backend's GUIDs.
  c->Instance = GUID{FNextId++, 0x5154, 0x414D, {'S', 'I', 'M', 'U', 'L', 'A', 'T', 'D'}};
  // 0 would mean the hat is held up, so all four start centred.
  c->State.rgdwPOV[0] = c->State.rgdwPOV[1] = c->State.rgdwPOV[2] = c->State.rgdwPOV[3] =
      0xFFFFFFFFu;
  FControllers.push_back(c);
  FArrived = true;
  return c;
}

// Looks up without inserting: a call with no fault set answers DI_OK.
HRESULT TSimBackend::CheckSystemCall(ESystemCall call) {
  const auto it = FSystemFaults.find(call);
  return it == FSystemFaults.end() ? DI_OK : it->second;
}

// Adds to what the list already holds; unplugged controllers are left out.
void TSimBackend::Enumerate(std::vector<DIDEVICEINSTANCEA>& out) {
  for (const auto& c : FControllers) {
    if (!c->Plugged()) continue;
    DIDEVICEINSTANCEA info;
    FillInstance(*c, info);
    out.push_back(info);
  }
}

HRESULT TSimBackend::CreateDevice(const GUID& instance, IDirectInputDevice8A** out) {
  for (const auto& c : FControllers) {
    if (c->Instance != instance) continue;
    Journal("CreateDevice", c->Name);
    // The fault is asked before the plug, so it can stand in for any outcome. On these early
    // returns out is not written.
    if (HRESULT r = c->Fault(EDeviceCall::CreateDevice); r != DI_OK) return r;
    if (!c->Plugged()) return DIERR_DEVICENOTREG;
    auto* device = new (std::nothrow) TSimDevice(c);
    // A device whose ring is not ready is given up through Release, as it is reference-counted,
    // and the caller gets null with E_OUTOFMEMORY.
    if (device && !device->Frames().Ready()) device = (device->Release(), nullptr);
    *out = device;
    return device ? DI_OK : E_OUTOFMEMORY;
  }
  return DIERR_DEVICENOTREG;
}

}  // namespace dinput
