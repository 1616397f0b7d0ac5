#include "app/Terminal.h"

#include <libevdev/libevdev.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "details/Format.h"
#include "input/AxisSlots.h"
#include "input/Catalogue.h"
#include "input/UdxInputManager.h"
#include "platform/dinput/native.h"
#include "platform/tick.h"
#include "record/Recorder.h"
#include "diagnose/Diagnosis.h"
#include "tune/Hwdb.h"
#include "tune/Install.h"

namespace {

volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

void StopOnSignals() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, OnSignal);
}

// "X=... Y=... ... HAT=... BUTTONS=1,5" (or "-" with none pressed).
std::string StateLine(const DIJOYSTATE2& s) {
  std::string line;
  char buf[48];
  for (int slot = 0; slot < kAxisSlots; ++slot) {
    std::snprintf(buf, sizeof(buf), "%s%s=%d", slot ? " " : "", kSlotInfo[slot].Caption,
                  SlotValue(s, slot));
    line += buf;
  }
  std::snprintf(buf, sizeof(buf), " HAT=%u BUTTONS=", static_cast<unsigned>(s.rgdwPOV[0]));
  line += buf;
  bool any = false;
  for (int b = 0; b < 128; ++b) {
    if (!s.rgbButtons[b]) continue;
    std::snprintf(buf, sizeof(buf), "%s%d", any ? "," : "", b + 1);
    line += buf;
    any = true;
  }
  if (!any) line += '-';
  return line;
}

// The reader of the output went away (a closed pipe): the command ends as a
// signal ends it, letting the controller go.
void Flush() {
  if (std::fflush(stdout) != 0) gStop = 1;
}

void Pause() {
  const timespec pause{0, 500000};  // the ring keeps every frame between looks
  nanosleep(&pause, nullptr);
}

int NoController(int index) {
  std::fprintf(stderr, "Tamric axiscope: there is no controller %d (--list shows them).\n", index);
  return 1;
}

void SayWaiting(int index, std::size_t found) {
  std::fprintf(stderr,
               "Tamric axiscope: there is no controller %d: %zu found (--list shows them). "
               "Waiting for it.\n",
               index, found);
  std::fflush(stderr);
}

// "12:03:04.120: " in local time, for what is said on standard error.
std::string Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  char buf[32];
  const std::size_t n = std::strftime(buf, sizeof(buf), "%H:%M:%S", &local);
  std::snprintf(buf + n, sizeof(buf) - n, ".%03ld: ", ts.tv_nsec / 1000000);
  return buf;
}

// Why controller N cannot be read, said on standard error once each time it
// changes: measuring nothing must never look like measuring.
class TWaitNotice {
 public:
  explicit TWaitNotice(int index) : FIndex(index) {}
  // After each read; true while the controller is read.
  bool Update(TdxInputManager& manager, HRESULT read) {
    const EState now = SUCCEEDED(read) ? EState::Reading : Why(manager);
    if (now == FState) return now == EState::Reading;
    if (now == EState::Reading && FState != EState::Unknown)
      Say("controller %d is read again.");
    else if (now == EState::Held)
      Say("controller %d is held by another copy of this program (or grabbed by another "
          "program); waiting for it to let go.");
    else if (now == EState::Gone && FState != EState::Unknown)
      Say("controller %d is gone (unplugged); waiting for it to come back.");
    FState = now;
    return now == EState::Reading;
  }

 private:
  enum class EState { Unknown, Reading, Held, Gone };
  EState Why(TdxInputManager& manager) const {
    IDirectInputDevice8A* device = manager.Joystick(FIndex);
    if (!device) return EState::Gone;
    const HRESULT r = device->Acquire();
    if (r == DIERR_OTHERAPPHASPRIO) return EState::Held;
    return SUCCEEDED(r) ? EState::Reading : EState::Gone;
  }
  void Say(const char* format) const {
    std::fputs(("Tamric axiscope: " + Now()).c_str(), stderr);
    std::fprintf(stderr, format, FIndex);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  int FIndex;
  EState FState = EState::Unknown;
};

// What a reader of the frames lost, said on standard error as it happens;
// the data mark it too.
void SayLost(std::uint64_t frames, const char* where) {
  std::fprintf(stderr, "Tamric axiscope: %s%llu frames lost %s (this program did not keep up).\n",
               Now().c_str(), static_cast<unsigned long long>(frames), where);
  std::fflush(stderr);
}

void SayKernelDropped(const char* where) {
  std::fprintf(stderr,
               "Tamric axiscope: %sthe kernel dropped events (its buffer for this reader "
               "overflowed) %s.\n",
               Now().c_str(), where);
  std::fflush(stderr);
}

// Reads controller N on every turn until a signal; a controller plugged in
// later may be the one watched for.
template <class F>
void EveryTurn(TdxInputManager& manager, int index, F&& turn) {
  DIJOYSTATE2 state{};
  while (!gStop) {
    manager.AddArrivedControllers(index);
    turn(manager.GetJoyState(index, state), state);
    Pause();
  }
}

// The frames of the followed device, read from its ring as the reads fill it.
struct TFrameFollower {
  dinput::INativeSource* Source = nullptr;
  dinput::TNativeInfo Native;
  dinput::TFrameCursor Cursor;
  // True the first time the device can be read.
  bool Attach(TdxInputManager& manager, int index, HRESULT read) {
    if (Source || FAILED(read)) return false;
    Source = dinput::NativeSourceOf(manager.Joystick(index));
    if (!Source) return false;
    Native = Source->NativeInfo();
    Cursor.StartAt(Source->Frames());
    return true;
  }
  template <class F>
  std::uint64_t Take(F&& take) {
    return Source ? Cursor.Take(Source->Frames(), take) : 0;
  }
};

int RunList(const std::vector<TCatalogueLine>& lines) {
  for (const auto& line : lines)
    std::printf("%s\n", Printable(line.Text.toLocal8Bit().toStdString()).c_str());
  std::fflush(stdout);
  return 0;
}

// --watch N: a line per change of the record, and the connects and
// disconnects.
int RunWatch(TdxInputManager& manager, int index) {
  bool connected = false;
  std::string last;
  TSystemTick& tick = TSystemTick::Instance();
  EveryTurn(manager, index, [&](HRESULT r, const DIJOYSTATE2& state) {
    if (FAILED(r)) {
      if (connected) {
        std::printf("Disconnected\n");
        Flush();
        connected = false;
        last.clear();
      }
      return;
    }
    if (!connected) {
      std::printf("Connected\n");
      connected = true;
    }
    std::string line = StateLine(state);
    if (line != last) {
      std::printf("%u %s\n", tick.GetTickCount(), line.c_str());
      Flush();
      last = std::move(line);
    }
  });
  return 0;
}

// --watch N --csv: a row per frame the controller reports.
int RunCsv(TdxInputManager& manager, int index) {
  TFrameFollower frames;
  TWaitNotice notice(index);
  std::int64_t firstUs = -1;
  char where[64];
  EveryTurn(manager, index, [&](HRESULT r, const DIJOYSTATE2&) {
    notice.Update(manager, r);
    if (frames.Attach(manager, index, r)) std::printf("%s\n", CsvHeader(frames.Native).c_str());
    frames.Take([&](const dinput::TFrame& f, std::uint64_t lost) {
      if (firstUs < 0) firstUs = f.TimeUs;
      const long long at = f.TimeUs - firstUs;
      std::snprintf(where, sizeof(where), "before the row at time_us=%lld", at);
      if (lost) SayLost(lost, where);
      if (f.Resync) {
        std::snprintf(where, sizeof(where), "before the row at time_us=%lld", at);
        SayKernelDropped(where);
      }
      std::printf("%s\n", CsvRow(frames.Native, f, firstUs, lost).c_str());
    });
    if (frames.Source) Flush();
  });
  return 0;
}

// Every controller in one stream: each turn looks for arrivals and reads
// every held controller (which drains it), until a signal.
template <class F>
void EveryTurnAll(TdxInputManager& manager, F&& turn) {
  while (!gStop) {
    manager.AddArrivedControllers();
    turn();
    Pause();
  }
}

// --record N FILE [--seconds S]: the controller's events in the evemu format,
// read from its node apart from the layer (which may hold it too).
int RunRecord(TdxInputManager& manager, int index, const std::string& path, double seconds) {
  IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  if (!source) return NoController(index);
  const dinput::TNativeInfo info = source->NativeInfo();
  const std::string node = info.Node;
  if (!info.KernelNode) {
    std::fprintf(stderr,
                 "Tamric axiscope: controller %d is no kernel device (simulated or a recording): "
                 "there is nothing to record.\n",
                 index);
    return 1;
  }
  record::TRecorder recorder;
  if (const std::string why = recorder.Start(node, path); !why.empty()) {
    std::fprintf(stderr, "Tamric axiscope: %s\n", why.c_str());
    return 1;
  }
  std::fprintf(stderr, "Tamric axiscope: recording %s into %s%s\n", node.c_str(), path.c_str(),
               seconds > 0 ? "" : " until interrupted");
  const std::int64_t end = seconds > 0 ? MonotonicUs() + static_cast<std::int64_t>(seconds * 1e6) : -1;
  bool going = true;
  while (going && !gStop && (end < 0 || MonotonicUs() < end)) going = recorder.Pump(100);
  const std::string problem = recorder.Stop();
  std::fprintf(stderr, "Tamric axiscope: %llu frames in %.3f s recorded%s%s\n",
               static_cast<unsigned long long>(recorder.Frames()), recorder.Seconds(),
               recorder.Dropped() ? ", the kernel dropped events " : "",
               recorder.Dropped() ? (std::to_string(recorder.Dropped()) + " times").c_str() : "");
  if (!problem.empty()) {
    std::fprintf(stderr, "Tamric axiscope: %s\n", problem.c_str());
    return 1;
  }
  return 0;
}

// --watch all: --watch N's lines for every controller, each led by its index.
int RunWatchAll(TdxInputManager& manager) {
  std::array<bool, TdxInputManager::kMaxJoysticks> connected{};
  std::array<std::string, TdxInputManager::kMaxJoysticks> last;
  TSystemTick& tick = TSystemTick::Instance();
  DIJOYSTATE2 state{};
  EveryTurnAll(manager, [&] {
    bool wrote = false;
    for (int d = 0; d < TdxInputManager::kMaxJoysticks; ++d) {
      const std::size_t i = static_cast<std::size_t>(d);
      const bool read = manager.Joystick(d) && SUCCEEDED(manager.GetJoyState(d, state));
      if (!read) {
        if (connected[i]) std::printf("%d: Disconnected\n", d);
        wrote = wrote || connected[i];
        connected[i] = false;
        last[i].clear();
        continue;
      }
      if (!connected[i]) {
        std::printf("%d: Connected\n", d);
        connected[i] = wrote = true;
      }
      std::string line = StateLine(state);
      if (line == last[i]) continue;
      std::printf("%d: %u %s\n", d, tick.GetTickCount(), line.c_str());
      last[i] = std::move(line);
      wrote = true;
    }
    if (wrote) Flush();
  });
  return 0;
}

// --watch all --csv: a row per frame of every controller, in the order of
// the kernel's times (one clock for all). A frame is held back until every
// controller's reader has had time to pass on what came before it.
int RunCsvAll(TdxInputManager& manager) {
  constexpr std::int64_t kHoldUs = 50000;
  struct TRow {
    std::int64_t TimeUs;
    int Device;
    dinput::TFrame Frame;
    std::uint64_t Lost;
  };
  std::array<TFrameFollower, TdxInputManager::kMaxJoysticks> followers;
  std::array<IDirectInputDevice8A*, TdxInputManager::kMaxJoysticks> devices{};
  std::vector<TRow> pending;
  std::int64_t firstUs = -1;
  DIJOYSTATE2 state{};
  char where[80];
  std::printf("%s\n", CsvAllHeader().c_str());
  Flush();
  // The last turn, after a signal, writes what was held back.
  const auto turn = [&](bool last) {
    for (int d = 0; d < TdxInputManager::kMaxJoysticks; ++d) {
      const std::size_t i = static_cast<std::size_t>(d);
      IDirectInputDevice8A* device = manager.Joystick(d);
      if (device != devices[i]) {  // a slot given to another controller
        followers[i] = TFrameFollower{};
        devices[i] = device;
      }
      if (!device) continue;
      TFrameFollower& frames = followers[i];
      frames.Attach(manager, d, manager.GetJoyState(d, state));
      frames.Take([&](const dinput::TFrame& f, std::uint64_t lost) {
        pending.push_back({f.TimeUs, d, f, lost});
      });
    }
    const std::int64_t due = MonotonicUs() - kHoldUs;
    std::stable_sort(pending.begin(), pending.end(), [](const TRow& a, const TRow& b) {
      return a.TimeUs < b.TimeUs;
    });
    std::size_t n = 0;
    for (; n < pending.size() && (pending[n].TimeUs <= due || last); ++n) {
      const TRow& r = pending[n];
      if (firstUs < 0) firstUs = r.TimeUs;
      const long long at = r.TimeUs - firstUs;
      std::snprintf(where, sizeof(where), "of controller %d before the row at time_us=%lld",
                    r.Device, at);
      if (r.Lost) SayLost(r.Lost, where);
      if (r.Frame.Resync) SayKernelDropped(where);
      std::printf("%s\n", CsvAllRow(r.Device, followers[static_cast<std::size_t>(r.Device)].Native,
                                     r.Frame, firstUs, r.Lost)
                              .c_str());
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
    if (n) Flush();
  };
  EveryTurnAll(manager, [&] { turn(false); });
  turn(true);
  return 0;
}

// --rate N: the report rate of the last second, once a second.
int RunRate(TdxInputManager& manager, int index) {
  TFrameFollower frames;
  TWaitNotice notice(index);
  TSystemTick& tick = TSystemTick::Instance();
  std::int64_t secondEnds = MonotonicUs() + 1000000;
  std::vector<std::int64_t> stamps;
  std::uint64_t overflows = 0;
  EveryTurn(manager, index, [&](HRESULT r, const DIJOYSTATE2&) {
    if (!notice.Update(manager, r)) {
      // Waiting is no measurement: no rate lines until it is read again.
      stamps.clear();
      secondEnds = MonotonicUs() + 1000000;
      return;
    }
    if (frames.Attach(manager, index, r)) overflows = frames.Source->Frames().Overflows();
    const std::uint64_t lost =
        frames.Take([&](const dinput::TFrame& f, std::uint64_t) { stamps.push_back(f.TimeUs); });
    if (lost) SayLost(lost, "from the count");
    if (frames.Source && frames.Source->Frames().Overflows() != overflows) {
      overflows = frames.Source->Frames().Overflows();
      SayKernelDropped("and the count misses what it dropped");
    }
    const std::int64_t now = MonotonicUs();
    if (now < secondEnds) return;
    std::vector<std::int64_t> window;
    for (std::int64_t t : stamps)
      if (t > now - 1000000) window.push_back(t);
    std::printf("%s\n",
                RateLine(tick.GetTickCount(), RateOf(window.data(), window.size())).c_str());
    Flush();
    stamps.clear();
    secondEnds += 1000000;
    if (secondEnds <= now) secondEnds = now + 1000000;
  });
  return 0;
}

// --info N: the identity, one line per absolute axis, then the buttons' codes.
int RunInfo(TdxInputManager& manager, int index) {
  IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  if (!source) return NoController(index);
  DIJOYSTATE2 state{};
  manager.GetJoyState(index, state);  // held now, if nobody else holds it
  const dinput::TNativeInfo info = source->NativeInfo();
  dinput::TNativeInfo shown = info;
  for (std::string* s : {&shown.Name, &shown.Phys, &shown.Uniq, &shown.Driver, &shown.Node})
    *s = Printable(*s);
  std::fputs(InfoIdentity(shown).c_str(), stdout);
  for (const auto& axis : info.Axes) std::printf("%s\n", InfoAxisLine(axis).c_str());
  std::printf("%s\n", InfoButtonsLine(info).c_str());
  return 0;
}

// --ff N [rumble|constant|sine [strength 0..100] [ms]]: one effect on the
// controller, waited for and erased; without a type, what it supports.
int RunFf(TdxInputManager& manager, int index, const std::vector<std::string>& args) {
  IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::IForceFeedback* ff = device ? dinput::ForceFeedbackOf(device) : nullptr;
  if (!ff) return NoController(index);
  const dinput::TFfCaps caps = ff->FfCaps();
  if (!caps.Supported) {
    std::fprintf(stderr, "Tamric axiscope: controller %d has no force feedback.\n", index);
    return 1;
  }
  if (args.empty()) {
    std::printf("effects:");
    for (const auto& name : caps.Effects) std::printf(" %s", name.c_str());
    std::printf("\nsimultaneous: %d\ngain: %s\nautocentre: %s\n", caps.Simultaneous,
                caps.Gain ? "yes" : "no", caps.Autocentre ? "yes" : "no");
    return 0;
  }
  dinput::TFfEffect effect;
  const std::string& kind = args[0];
  if (kind == "rumble")
    effect.Kind = dinput::EFfKind::Rumble;
  else if (kind == "constant")
    effect.Kind = dinput::EFfKind::Constant;
  else if (kind == "sine")
    effect.Kind = dinput::EFfKind::Sine;
  else {
    std::fputs(kFfUsage, stderr);
    return 2;
  }
  // A number that is no number or out of range is refused, never taken for
  // the default.
  const auto number = [&](std::size_t i, const char* what, int min, int max, int& out) {
    if (i >= args.size()) return true;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(args[i].c_str(), &end, 10);
    if (args[i].empty() || *end != '\0' || errno != 0 || v < min || v > max) {
      std::fprintf(stderr, "Tamric axiscope: %s %s is not a number from %d to %d.\n", what,
                   args[i].c_str(), min, max);
      return false;
    }
    out = static_cast<int>(v);
    return true;
  };
  if (!number(1, "strength", 0, 100, effect.Strength) ||
      !number(2, "length", 1, 65535, effect.LengthMs)) {
    std::fputs(kFfUsage, stderr);
    return 2;
  }
  if (const int error = ff->FfPlay(effect)) {
    std::fprintf(stderr, "Tamric axiscope: controller %d refused the %s effect: %s%s\n", index,
                 kind.c_str(), std::strerror(error),
                 error == EACCES ? " (playing effects needs write access to the device)" : "");
    return 1;
  }
  // Until it has played out (then it is erased), or a signal stops it, or
  // the controller goes.
  while (!gStop && ff->FfService()) {
    if (ff->FfGone()) {
      ff->FfStopAll();
      std::fprintf(stderr, "Tamric axiscope: controller %d is gone (unplugged) while playing.\n",
                   index);
      return 1;
    }
    const timespec pause{0, 5000000};
    nanosleep(&pause, nullptr);
  }
  ff->FfStopAll();
  return 0;
}

// The controller's native side and tuning, held by this program when nobody
// else holds it; empty (said) when there is none, it cannot be tuned, or
// another copy of this program holds it (its fuzz would overwrite a tune
// when it lets go).
dinput::TAbilities HeldSource(TdxInputManager& manager, int index, int& exitCode) {
  IDirectInputDevice8A* device = manager.Joystick(index);
  const dinput::TAbilities abilities = dinput::AbilitiesOf(device);
  if (!abilities.Native) {
    exitCode = NoController(index);
    return {};
  }
  if (!abilities.Tuning) {
    std::fprintf(stderr,
                 "Tamric axiscope: controller %d cannot be tuned: only a kernel device has values "
                 "the kernel applies (a recording plays the values it was recorded with).\n",
                 index);
    exitCode = 1;
    return {};
  }
  DIJOYSTATE2 state{};
  manager.GetJoyState(index, state);
  if (device->Acquire() == DIERR_OTHERAPPHASPRIO) {
    std::fprintf(stderr,
                 "Tamric axiscope: controller %d is held by another copy of this program (or "
                 "grabbed by another program): tune it there, or close that first.\n",
                 index);
    exitCode = 1;
    return {};
  }
  return abilities;
}

// "ABS_Z", "abs_z", "2" or "0x02": an axis code, or -1.
int AxisCode(const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const int code = libevdev_event_code_from_name(EV_ABS, upper.c_str());
  if (code >= 0) return code;
  char* end = nullptr;
  const long n = std::strtol(name.c_str(), &end, 0);
  return !name.empty() && *end == '\0' && n >= 0 && n <= ABS_MAX ? static_cast<int>(n) : -1;
}

void PrintAxes(const dinput::TNativeInfo& info, const std::map<unsigned, dinput::TAxisValues>& only) {
  for (const auto& axis : info.Axes)
    if (only.count(axis.Code)) std::printf("%s\n", InfoAxisLine(axis).c_str());
}

// Sets each axis, after checking them all: one refused value changes
// nothing. Prints the axes before and after.
int ApplyTunes(const dinput::TAbilities& device, int index,
               const std::map<unsigned, dinput::TAxisTune>& tunes) {
  dinput::INativeSource& source = *device.Native;
  const dinput::TNativeInfo before = source.NativeInfo();
  std::map<unsigned, dinput::TAxisValues> next;
  for (const auto& [code, tune] : tunes) {
    const dinput::TNativeAxis* axis = nullptr;
    for (const auto& a : before.Axes)
      if (a.Code == code) axis = &a;
    const char* name = libevdev_event_code_get_name(EV_ABS, code);
    if (!axis) {
      std::fprintf(stderr, "Tamric axiscope: controller %d has no %s.\n", index,
                   name ? name : std::to_string(code).c_str());
      return 2;
    }
    next[code] = tune.Over(axis->Values());
    if (const std::string fault = dinput::CheckAxisValues(next[code]); !fault.empty()) {
      std::fprintf(stderr, "Tamric axiscope: %s: %s; nothing was changed.\n", axis->Name.c_str(),
                   fault.c_str());
      return 2;
    }
  }
  std::printf("before:\n");
  PrintAxes(before, next);
  for (const auto& [code, values] : next) {
    dinput::TAxisTune all;
    all.Min = values.Min;
    all.Max = values.Max;
    all.Resolution = values.Resolution;
    all.Fuzz = values.Fuzz;
    all.Flat = values.Flat;
    if (const std::string fault = device.Tuning->TuneAxis(code, all); !fault.empty()) {
      std::fprintf(stderr, "Tamric axiscope: %s\n", fault.c_str());
      return 1;
    }
  }
  std::printf("after:\n");
  PrintAxes(source.NativeInfo(), next);
  return 0;
}

// --tune N CODE=min:max:res:fuzz:flat ...
int RunTune(TdxInputManager& manager, int index, const std::vector<std::string>& args) {
  std::map<unsigned, dinput::TAxisTune> tunes;
  for (const std::string& arg : args) {
    const std::size_t eq = arg.find('=');
    const int code = eq == std::string::npos ? -1 : AxisCode(arg.substr(0, eq));
    std::string error;
    dinput::TAxisTune tune;
    if (code < 0) {
      error = "expected CODE=min:max:res:fuzz:flat (CODE an axis such as ABS_X)";
    } else if (!dinput::ParseAxisTune(arg.substr(eq + 1), tune, error)) {
    }
    if (!error.empty()) {
      std::fprintf(stderr, "Tamric axiscope: %s: %s; nothing was changed.\n",
                   Printable(arg).c_str(), error.c_str());
      return 2;
    }
    tunes[static_cast<unsigned>(code)] = tune;
  }
  int exitCode = 0;
  const dinput::TAbilities device = HeldSource(manager, index, exitCode);
  return device.Native ? ApplyTunes(device, index, tunes) : exitCode;
}

// --defaults N: the values the controller had when it was plugged in.
int RunDefaults(TdxInputManager& manager, int index) {
  int exitCode = 0;
  const dinput::TAbilities device = HeldSource(manager, index, exitCode);
  if (!device.Native) return exitCode;
  const auto defaults = device.Tuning->Defaults();
  if (defaults.empty()) {
    std::fprintf(stderr,
                 "Tamric axiscope: controller %d's values from when it was plugged in are not "
                 "known.\n",
                 index);
    return 1;
  }
  std::map<unsigned, dinput::TAxisTune> tunes;
  for (const auto& [code, v] : defaults) {
    dinput::TAxisTune& t = tunes[code];
    t.Min = v.Min;
    t.Max = v.Max;
    t.Resolution = v.Resolution;
    t.Fuzz = v.Fuzz;
    t.Flat = v.Flat;
  }
  return ApplyTunes(device, index, tunes);
}

// --hwdb N: the block that keeps the controller's values now.
int RunHwdb(TdxInputManager& manager, int index) {
  IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  if (!source) return NoController(index);
  DIJOYSTATE2 state{};
  manager.GetJoyState(index, state);
  const dinput::TNativeInfo info = source->NativeInfo();
  std::map<unsigned, dinput::TAxisValues> axes;
  for (const auto& axis : info.Axes) axes[axis.Code] = axis.Values();
  std::printf("# for %s\n%s", tune::kHwdbFile,
              tune::HwdbBlock(info.Name, info.Bus, info.Vendor, info.Product, axes).c_str());
  return 0;
}

// --diagnose N (or a node): the checklist; 1 when a problem stands.
int PrintDiagnosis(const std::string& node) {
  const auto checks = diagnose::Diagnose(node);
  std::fputs(diagnose::DiagnosisText(checks).c_str(), stdout);
  for (const auto& c : checks)
    if (c.Verdict == diagnose::EVerdict::Problem) return 1;
  return 0;
}

int RunDiagnose(TdxInputManager& manager, int index) {
  IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  if (!source) return NoController(index);
  const dinput::TNativeInfo info = source->NativeInfo();
  const std::string node = info.Node;
  if (!info.KernelNode) {
    std::fprintf(stderr, "Tamric axiscope: controller %d is simulated: it has no node to diagnose.\n",
                 index);
    return 1;
  }
  return PrintDiagnosis(node);
}

}  // namespace

int RunTerminal(const TCommandLine& options) {
  // The privileged mode: nothing of the controllers' is opened but the one
  // node read back to confirm.
  if (options.Command == ECommand::InstallHwdb) return tune::RunInstallHwdb(options.InstallNode);
  // A node games may not see is no controller of the list: it is looked at
  // without opening the controllers.
  if (options.Command == ECommand::Diagnose && !options.DiagnoseNode.empty())
    return PrintDiagnosis(options.DiagnoseNode);
  // Before anything is acquired: a signal at any moment ends the command
  // through its normal end, which lets the controller go.
  StopOnSignals();
  TdxInputManager manager(0);
  manager.FJoyFormat = c_dfDIJoystick2;
  if (FAILED(manager.InitDevices())) {
    std::fprintf(stderr, "DX Error\n");
    return 1;
  }
  const int index = options.Device;
  // Each command holds only its own controller (--watch all, every one);
  // the list holds none. The diagnosis and the recorder look from outside,
  // as a game would: they hold none.
  const bool all = options.Command == ECommand::WatchAll || options.Command == ECommand::CsvAll;
  const bool outside = options.Command == ECommand::Diagnose || options.Command == ECommand::Record;
  if ((index >= 0 && !outside) || all)
    manager.SetActiveJoystick(all ? -1 : index);
  TCatalogue catalogue;
  const auto lines = catalogue.Build(manager);
  if (options.List) RunList(lines);
  switch (options.Command) {
    case ECommand::Window:
    case ECommand::List: return 0;
    case ECommand::Info: return RunInfo(manager, index);
    case ECommand::Ff: return RunFf(manager, index, options.FfArgs);
    case ECommand::Tune: return RunTune(manager, index, options.TuneArgs);
    case ECommand::Hwdb: return RunHwdb(manager, index);
    case ECommand::Defaults: return RunDefaults(manager, index);
    case ECommand::Diagnose: return RunDiagnose(manager, index);
    case ECommand::Record:
      StopOnSignals();
      return RunRecord(manager, index, options.RecordFile, options.Seconds);
    case ECommand::WatchAll: return RunWatchAll(manager);
    case ECommand::CsvAll: return RunCsvAll(manager);
    default: break;
  }
  if (index >= static_cast<int>(lines.size())) SayWaiting(index, lines.size());
  switch (options.Command) {
    case ECommand::Csv: return RunCsv(manager, index);
    case ECommand::Rate: return RunRate(manager, index);
    default: return RunWatch(manager, index);
  }
}
