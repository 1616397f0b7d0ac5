#include "platform/dinput/evdev/device.h"

#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/dinput/code_names.h"
#include "platform/dinput/evdev/defaults.h"
#include "platform/dinput/evdev/ff_settings.h"
#include "platform/dinput/evdev/force_feedback.h"
#include "platform/dinput/evdev/fuzz_keeper.h"
#include "platform/dinput/evdev/pad_parts.h"
#include "platform/dinput/evdev/reader.h"
#include "platform/dinput/native.h"
#include "platform/dinput/state_map.h"

namespace dinput::evdev {
namespace {

// The reader thread drains the device into its frame ring as reports
// arrive; the poll pass builds the record from what the thread has read.
// The libevdev state is the thread's and the pass's in turn, under FMutex;
// the reader's lock is never asked for while FMutex is held.
class TEvdevDevice final : public TRefCounted<IDirectInputDevice8A>,
                           public INativeSource,
                           public IAxisTuning,
                           public IForceFeedback,
                           private IReaderClient {
 public:
  HRESULT QueryInterface(const GUID& riid, void** out) override {
    // The lights and a wheel driver's settings are abilities only of a pad
    // that has them; the other parts are asked of every kernel node.
    const bool lights = riid == IID_ILights && FParts.HasLights();
    const bool wheel = riid == IID_IWheelSettings && FParts.HasWheelSettings();
    return AnswerAbility(
        {this, this, this, &FParts, &FParts, lights ? &FParts : nullptr, wheel ? &FParts : nullptr},
        riid, out);
  }
  TEvdevDevice(std::shared_ptr<TContext> context, TNodeInfo node)
      : FContext(std::move(context)), FNode(std::move(node)) {
    Open(FNode.Path);
  }
  ~TEvdevDevice() override {
    Unacquire();
    FfStopAll();                      // no effect is left playing on the device
    FFfSettings.Restore(FFd, FNode);  // nor a gain or autocentre of ours
    Close();
  }

  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    if (!ValidJoystickFormat(format)) return DIERR_INVALIDPARAM;
    FDataSize = format->dwDataSize;
    return DI_OK;
  }

  HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
    if (!ValidCooperativeLevel(flags)) return DIERR_INVALIDPARAM;
    FExclusive = flags & DISCL_EXCLUSIVE;
    return DI_OK;
  }

  HRESULT Acquire() override {
    if (FDataSize == 0) return DIERR_INVALIDPARAM;
    if (FAcquired) return S_FALSE;
    if (!FDev && !Reopen()) return DIERR_UNPLUGGED;
    if (const HRESULT r = FExclusive ? LockExclusively() : ProbeGrab(); r != DI_OK) return r;
    FAcquired = true;
    {
      std::lock_guard lock(FMutex);
      // Holders killed before they could let go left fuzz 0 and a journal
      // entry: the device's own values come back before they are read as
      // the device's own (Zero sees to it).
      FFuzz.Zero(FFd, FDev, FNode);
      // What happened while nobody read is history: start from the present
      // (an overflow then is no loss of anyone's).
      FCountOverflows = false;
      Drain(kDrainAll);
      FCountOverflows = true;
      FBuiltAt = ~std::uint64_t{0};
    }
    FContext->Reader.Add(this, FFd);
    MarkReading(true);
    return DI_OK;
  }

  HRESULT Unacquire() override {
    if (!FAcquired) return DI_NOEFFECT;
    FContext->Reader.Remove(this);
    {
      std::lock_guard lock(FMutex);
      FFuzz.Restore(FFd, FDev, FNode);
    }
    if (FExclusive && FFd >= 0) flock(FFd, LOCK_UN);
    MarkReading(false);
    FAcquired = false;
    return DI_OK;
  }

  HRESULT GetDeviceState(DWORD size, void* data) override {
    if (!data || size != FDataSize) return DIERR_INVALIDPARAM;
    if (!FAcquired) return DIERR_NOTACQUIRED;
    if (FGone.load(std::memory_order_acquire)) {
      // Unplugged: the kernel keeps no fuzz to restore, and the lock goes
      // with the node.
      FAcquired = false;
      FFuzz.Forget(FNode);
      Close();
      return DIERR_INPUTLOST;
    }
    // The record is rebuilt only when the thread read a report or a range
    // changed: otherwise a read is two atomic loads and a copy.
    const std::uint64_t seen = FRing.Written() + FRangesChanged.load(std::memory_order_acquire);
    if (seen != FBuiltAt) {
      std::lock_guard lock(FMutex);
      FBuiltAt = seen;
      FMap.Fill(FDev, FState);
    }
    std::memcpy(data, &FState, size);
    return DI_OK;
  }

  HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) override {
    if (!info || info->dwSize != sizeof(DIDEVICEINSTANCEA)) return DIERR_INVALIDPARAM;
    *info = FNode.Instance;
    return DI_OK;
  }

  // IReaderClient, on the reader thread.
  bool DrainPending() override {
    std::lock_guard lock(FMutex);
    if (!FDev) return false;
    if (Drain(kDrainBatch)) return true;
    FGone.store(true, std::memory_order_release);
    return false;
  }
  // A calibration tool may change a range while this program holds the
  // device: the kernel tells no reader, so the ranges are asked again.
  void Recheck() override {
    std::lock_guard lock(FMutex);
    if (!FDev) return;
    bool changed = false;
    for (int i = 0; i < FMap.NativeCount(); ++i) {
      const unsigned code = FMap.NativeCode(i);
      input_absinfo now{};
      const input_absinfo* known = libevdev_get_abs_info(FDev, code);
      if (!known || ioctl(FFd, EVIOCGABS(code), &now) < 0) continue;
      if (now.minimum == known->minimum && now.maximum == known->maximum &&
          now.flat == known->flat && now.fuzz == known->fuzz && now.resolution == known->resolution)
        continue;
      now.value = known->value;  // the value comes with the reports
      libevdev_set_abs_info(FDev, code, &now);
      changed = true;
    }
    if (changed) FRangesChanged.fetch_add(1, std::memory_order_release);
  }

  // INativeSource
  const TFrameRing& Frames() const override { return FRing; }
  TNativeInfo NativeInfo() override;
  TResult TuneAxis(unsigned code, const TAxisTune& tune) override;
  std::map<unsigned, TAxisValues> Defaults() override { return ReadDefaults(FNode); }

  // IForceFeedback
  TFfCaps FfCaps() override { return TEvdevForceFeedback::Caps(FFd, FDev); }
  TResult FfPlay(const TFfEffect& e) override {
    if (ReadBeside()) return ReadOnlyRefusal();
    return ResultOf(FFf.Play(FFd, FDev, e));
  }
  TResult FfUpload(const TFfEffect& e, int& id) override {
    if (ReadBeside()) return ReadOnlyRefusal();
    return ResultOf(FFf.Upload(FFd, FDev, e, id));
  }
  void FfErase(int id) override { FFf.Erase(FFd, id); }
  void FfStopAll() override { FFf.StopAll(FFd); }
  TResult FfSetGain(int percent) override {
    if (!FDev || !libevdev_has_event_code(FDev, EV_FF, FF_GAIN)) return SystemRefused(EOPNOTSUPP);
    return ResultOf(FFfSettings.SetGain(FFd, FNode, DriverOf(FNode.Path), percent));
  }
  TResult FfSetAutocentre(int percent) override {
    if (!FDev || !libevdev_has_event_code(FDev, EV_FF, FF_AUTOCENTER))
      return SystemRefused(EOPNOTSUPP);
    return ResultOf(FFfSettings.SetAutocentre(FFd, FNode, DriverOf(FNode.Path), percent));
  }
  void FfKeepSettings() override { FFfSettings.Keep(FNode); }
  void FfPutBackSettings() override { FFfSettings.Restore(FFd, FNode); }
  bool FfService() override { return FFf.Service(FFd); }
  bool FfGone() override {
    int version = 0;
    return FFd < 0 || FGone.load(std::memory_order_acquire) ||
           (ioctl(FFd, EVIOCGVERSION, &version) < 0 && errno == ENODEV);
  }

 private:
  // Acquired to read beside the one that holds it: what would change the
  // device is that holder's, as DirectInput keeps effects to the exclusive.
  bool ReadBeside() const { return FAcquired && !FExclusive; }
  static TResult ReadOnlyRefusal() {
    return Refused(EPERM, "the controller is only read here (held to read beside another copy)");
  }

  bool Open(const std::string& path) {
    FFd = FContext->Nodes.Open(path);
    if (FFd < 0) return false;
    if (libevdev_new_from_fd(FFd, &FDev) != 0) {
      Close();
      return false;
    }
    // Frame stamps comparable with the monotonic clock.
    libevdev_set_clock_id(FDev, CLOCK_MONOTONIC);
    FNode.Path = path;
    FParts.SetNode(path);
    RecordDefaults(FFd, FDev, FNode);
    FHeldPath = path;
    FContext->Nodes.Hold(path, FFd);
    FMap.Map(FDev);
    std::memset(&FState, 0, sizeof(FState));
    FBuiltAt = ~std::uint64_t{0};
    FRing.BeginSeries();
    return true;
  }

  void Close() {
    FContext->Reader.Remove(this);
    std::lock_guard lock(FMutex);
    FGone.store(false, std::memory_order_relaxed);
    if (!FHeldPath.empty()) FContext->Nodes.Release(FHeldPath, FFd);
    FHeldPath.clear();
    if (FDev) libevdev_free(FDev);
    FDev = nullptr;
    if (FFd >= 0) close(FFd);
    FFd = -1;
  }

  // The same device back in the same port: found again by its identity,
  // with a rescan only when nodes came or went. Twins without a port path or
  // serial share an identity: a slot takes a node no other slot holds.
  bool Reopen() {
    if (!FContext->Missing.RescanDue(FMissingLooker)) return false;
    for (const TNodeInfo& node : FContext->Nodes.Scan())
      if (node.Identity == FNode.Identity && !FContext->Nodes.Held(node.Path))
        return Open(node.Path);
    return false;
  }

  // Exclusive as DirectInput means it: a second exclusive user (any copy of
  // this program) is kept out by an advisory lock on the node, while every
  // other reader, the desktop and games, goes on receiving events. A grab
  // held by another program shuts everyone else out, so it wins too; it is
  // probed for too.
  HRESULT LockExclusively() {
    if (flock(FFd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return DIERR_OTHERAPPHASPRIO;
      Close();
      return DIERR_UNPLUGGED;
    }
    const HRESULT grab = ProbeGrab();
    if (grab != DI_OK && FFd >= 0) flock(FFd, LOCK_UN);
    return grab;
  }
  // A grab held by another program shuts every other reader out, beside a
  // holder or not: it is probed for and, when there is none, the probe's
  // own grab is let go at once.
  HRESULT ProbeGrab() {
    if (ioctl(FFd, EVIOCGRAB, 1) < 0) {
      if (errno == EBUSY) return DIERR_OTHERAPPHASPRIO;
      Close();
      return DIERR_UNPLUGGED;
    }
    ioctl(FFd, EVIOCGRAB, 0);
    return DI_OK;
  }

  // Every copy that reads the node, holding it or beside the holder, marks
  // it with a read lock on its byte 1 (a lock of the open file, which goes
  // with it however the copy ends): another program can tell it is read,
  // from the moment every event is.
  void MarkReading(bool reading) {
    if (FFd < 0) return;
    struct flock mark {};
    mark.l_type = reading ? F_RDLCK : F_UNLCK;
    mark.l_whence = SEEK_SET;
    mark.l_start = 1;
    mark.l_len = 1;
    fcntl(FFd, F_OFD_SETLK, &mark);
  }

  static constexpr int kDrainAll = -1;
  // Events read per turn of the reader thread: a flood of reports must not
  // keep the pass from the device's state for long.
  static constexpr int kDrainBatch = 1024;

  // Reads pending events without blocking (at most `limit`, or all); false
  // when the device is gone. Called with FMutex held.
  bool Drain(int limit) {
    input_event ev;
    for (int n = 0; limit < 0 || n < limit; ++n) {
      const int rc = libevdev_next_event(
          FDev, FSyncing ? LIBEVDEV_READ_FLAG_SYNC : LIBEVDEV_READ_FLAG_NORMAL, &ev);
      if (rc == LIBEVDEV_READ_STATUS_SUCCESS && !FSyncing) {
        if (ev.type == EV_SYN && ev.code == SYN_DROPPED) continue;
        if (ev.type == EV_SYN && ev.code == SYN_REPORT) FMap.PushFrame(FDev, ev, false, FRing);
        continue;
      }
      if (rc == LIBEVDEV_READ_STATUS_SYNC) {
        if (!FSyncing) {
          // The kernel's buffer overflowed (SYN_DROPPED): resynchronise
          // until caught up, and say so to every reader.
          FSyncing = true;
          if (FCountOverflows) FRing.NoteOverflow();
          continue;
        }
        if (ev.type == EV_SYN && ev.code == SYN_REPORT) FMap.PushFrame(FDev, ev, true, FRing);
        continue;
      }
      if (rc == -EAGAIN) {
        if (FSyncing) {
          FSyncing = false;
          continue;
        }
        return true;
      }
      if (rc == LIBEVDEV_READ_STATUS_SUCCESS) continue;
      return false;  // ENODEV and other failures: the device went away
    }
    return true;
  }

  std::shared_ptr<TContext> FContext;
  TNodeInfo FNode;
  std::string FHeldPath;  // the node this device has open, as the nodes count it
  TFolderWatch::TLooker FMissingLooker;
  int FFd = -1;
  libevdev* FDev = nullptr;
  DWORD FDataSize = 0;
  bool FExclusive = false;
  bool FAcquired = false;
  TStateMap FMap;
  TFuzzKeeper FFuzz;
  TEvdevForceFeedback FFf;
  TFfSettings FFfSettings;
  TKernelParts FParts{std::string()};
  DIJOYSTATE2 FState{};
  // What the record was built from: frames written plus range changes.
  std::uint64_t FBuiltAt = ~std::uint64_t{0};
  TFrameRing FRing;
  std::mutex FMutex;
  std::atomic<bool> FGone{false};  // the reader found the node gone
  std::atomic<std::uint64_t> FRangesChanged{0};
  bool FSyncing = false;        // resynchronising after SYN_DROPPED
  bool FCountOverflows = true;  // false while the history is drained
};

TNativeInfo TEvdevDevice::NativeInfo() {
  TNativeInfo info;
  info.Name = FNode.Instance.tszProductName;
  if (!FDev) return info;
  info.Node = FNode.Path;
  info.Origin = FNode.Path;
  info.Driver = DriverOf(FNode.Path);
  {
    std::lock_guard lock(FMutex);  // the reader thread updates libevdev's values
    FMap.Describe(FDev, info);
  }
  // Another copy of this program holding the device has set fuzz to 0;
  // the device's own values are the ones it published.
  const std::map<unsigned, int> published =
      FAcquired ? std::map<unsigned, int>{} : PublishedFuzz(FNode, FFd);
  // The kernel's values as they stand now (a tune by another program
  // included), where the node answers.
  for (TNativeAxis& axis : info.Axes) {
    input_absinfo abs{};
    if (ioctl(FFd, EVIOCGABS(axis.Code), &abs) == 0) {
      axis.SetValues(AxisValuesOf(abs));
      axis.Value = abs.value;
    }
    if (FAcquired && FFuzz.Zeroed()) axis.Fuzz = FFuzz.Saved(axis.Code);
    if (const auto it = published.find(axis.Code); it != published.end()) axis.Fuzz = it->second;
  }
  return info;
}

TResult TEvdevDevice::TuneAxis(unsigned code, const TAxisTune& tune) {
  if (ReadBeside()) return ReadOnlyRefusal();
  std::lock_guard lock(FMutex);
  if (!FDev || FGone.load(std::memory_order_acquire))
    return Refused(ENODEV, "the controller is not connected");
  const std::string axisName = CodeName(EV_ABS, code);
  if (code >= ABS_CNT || !libevdev_has_event_code(FDev, EV_ABS, code))
    return Refused(EINVAL, "the controller has no " + axisName);
  input_absinfo now{};
  if (ioctl(FFd, EVIOCGABS(code), &now) < 0)
    return Refused(errno, "cannot read " + axisName + ": " + std::strerror(errno));
  // What every other program gets now: while this program holds the
  // device, the fuzz the kernel has is its own 0.
  const bool zeroed = FAcquired && FFuzz.Zeroed();
  const int ownFuzz = zeroed ? FFuzz.Saved(code) : now.fuzz;
  TAxisValues own = AxisValuesOf(now);
  own.Fuzz = ownFuzz;
  const TAxisValues next = tune.Over(own);
  if (const std::string fault = CheckAxisValues(next); !fault.empty())
    return Refused(EINVAL, axisName + ": " + fault);
  input_absinfo set = now;
  PutAxisValues(next, set);
  if (zeroed) set.fuzz = 0;
  if (ioctl(FFd, EVIOCSABS(code), &set) < 0)
    return Refused(errno, "cannot set " + axisName + ": " + std::strerror(errno));
  if (FAcquired) FFuzz.Retune(code, next.Fuzz, FFd, FDev, FNode);
  // The scaling follows at once: the record is rebuilt with the new range.
  libevdev_set_abs_info(FDev, code, &set);
  FRangesChanged.fetch_add(1, std::memory_order_release);
  return Done();
}

}  // namespace

IDirectInputDevice8A* NewDevice(std::shared_ptr<TContext> context, TNodeInfo node) {
  auto* device = new (std::nothrow) TEvdevDevice(std::move(context), std::move(node));
  if (device && !device->Frames().Ready()) device = (device->Release(), nullptr);
  return device;
}

}  // namespace dinput::evdev
