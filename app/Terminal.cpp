#include "app/Terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "details/Format.h"
#include "input/AxisSlots.h"
#include "input/Catalogue.h"
#include "input/UdxInputManager.h"
#include "platform/dinput/native.h"
#include "platform/tick.h"

namespace {

volatile std::sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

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

void Pause() {
  const timespec pause{0, 500000};  // the ring keeps every frame between looks
  nanosleep(&pause, nullptr);
}

// "--watch 3": the number after an option, or -1 with a usage line said.
int IndexAfter(int argc, char** argv, int i) {
  char* end = nullptr;
  const long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
  if (i + 1 >= argc || *end != '\0' || n < 0 || n > 0x7FFFFFFF) {
    std::fprintf(stderr, "usage: Tamric_Axiscope %s <device index>\n", argv[i]);
    return -1;
  }
  return static_cast<int>(n);
}

int NoController(int index) {
  std::fprintf(stderr, "Tamric axiscope: there is no controller %d (--list shows them).\n", index);
  return 1;
}

const char kFfUsage[] =
    "usage: Tamric_Axiscope --ff N rumble|constant|sine [strength 0..100] [ms]\n";

// The identity, one line per absolute axis, then the buttons' codes.
int PrintInfo(TdxInputManager& manager, int index) {
  IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  if (!source) return NoController(index);
  DIJOYSTATE2 state{};
  manager.GetJoyState(index, state);  // held now, if nobody else holds it
  const dinput::TNativeInfo info = source->NativeInfo();
  std::fputs(InfoIdentity(info).c_str(), stdout);
  for (const auto& axis : info.Axes) std::printf("%s\n", InfoAxisLine(axis).c_str());
  std::printf("%s\n", InfoButtonsLine(info).c_str());
  return 0;
}

// --ff N [rumble|constant|sine [strength 0..100] [ms]]: one effect on the
// controller, waited for and erased; without a type, what it supports.
int PlayEffect(TdxInputManager& manager, int index, int argc, char** argv, int at) {
  IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::IForceFeedback* ff = device ? dinput::ForceFeedbackOf(device) : nullptr;
  if (!ff) return NoController(index);
  const dinput::TFfCaps caps = ff->FfCaps();
  if (!caps.Supported) {
    std::fprintf(stderr, "Tamric axiscope: controller %d has no force feedback.\n", index);
    return 1;
  }
  if (at >= argc || argv[at][0] == '-') {
    std::printf("effects:");
    for (const auto& name : caps.Effects) std::printf(" %s", name.c_str());
    std::printf("\nsimultaneous: %d\ngain: %s\nautocentre: %s\n", caps.Simultaneous,
                caps.Gain ? "yes" : "no", caps.Autocentre ? "yes" : "no");
    return 0;
  }
  dinput::TFfEffect effect;
  const std::string kind = argv[at];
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
  const auto number = [&](int i, int min, int max, int& out) {
    if (i >= argc || argv[i][0] == '-') return true;
    char* end = nullptr;
    const long v = std::strtol(argv[i], &end, 10);
    if (*end != '\0' || v < min || v > max) return false;
    out = static_cast<int>(v);
    return true;
  };
  if (!number(at + 1, 0, 100, effect.Strength) || !number(at + 2, 1, 65535, effect.LengthMs)) {
    std::fputs(kFfUsage, stderr);
    return 2;
  }
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, OnSignal);
  if (const int error = ff->FfPlay(effect)) {
    std::fprintf(stderr, "Tamric axiscope: controller %d refused the %s effect: %s%s\n", index,
                 kind.c_str(), std::strerror(error),
                 error == EACCES ? " (playing effects needs write access to the device)" : "");
    return 1;
  }
  // Until it has played out (then it is erased), or a signal stops it.
  while (!gStop && ff->FfService()) {
    const timespec pause{0, 5000000};
    nanosleep(&pause, nullptr);
  }
  ff->FfStopAll();
  return 0;
}

}  // namespace

int RunTerminal(int argc, char** argv) {
  int watch = -1, info = -1, rate = -1, ff = -1, ffAt = 0;
  bool list = false, csv = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--ff") {
      ff = IndexAfter(argc, argv, i);
      if (ff < 0) return 2;
      ffAt = i + 2;
    }
    if (arg == "--list") list = true;
    if (arg == "--csv") csv = true;
    if (arg == "--watch" || arg == "--info" || arg == "--rate") {
      const int n = IndexAfter(argc, argv, i);
      if (n < 0) return 2;
      (arg == "--watch" ? watch : arg == "--info" ? info : rate) = n;
    }
  }
  if (csv && watch < 0) {
    std::fprintf(stderr, "usage: Tamric_Axiscope --watch <device index> --csv\n");
    return 2;
  }
  const int target = watch >= 0 ? watch : rate >= 0 ? rate : info >= 0 ? info : ff;

  TdxInputManager manager(0);
  manager.FJoyFormat = c_dfDIJoystick2;
  if (FAILED(manager.InitDevices())) {
    std::fprintf(stderr, "DX Error\n");
    return 1;
  }
  // Each command holds only its own controller; the list holds none.
  if (target >= 0) manager.SetActiveJoystick(target);
  TCatalogue catalogue;
  const auto lines = catalogue.Build(manager);
  if (list) {
    for (const auto& line : lines) std::printf("%s\n", line.Text.toLocal8Bit().constData());
    std::fflush(stdout);
    if (target < 0) return 0;
  }
  if (info >= 0) return PrintInfo(manager, info);
  if (ff >= 0) return PlayEffect(manager, ff, argc, argv, ffAt);

  if (target >= static_cast<int>(lines.size())) {
    std::fprintf(stderr,
                 "Tamric axiscope: there is no controller %d: %zu found (--list shows them). "
                 "Waiting for it.\n",
                 target, lines.size());
    std::fflush(stderr);
  }

  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, OnSignal);
  bool connected = false;
  std::string last;
  DIJOYSTATE2 state{};
  TSystemTick& tick = TSystemTick::Instance();
  // The frames of the device, read from its ring as the reads fill it.
  dinput::INativeSource* source = nullptr;
  dinput::TNativeInfo native;
  dinput::TFrameCursor cursor;
  std::int64_t firstUs = -1, secondEnds = MonotonicUs() + 1000000;
  std::vector<std::int64_t> stamps;
  while (!gStop) {
    // A controller plugged in later may be the one watched for.
    manager.AddArrivedControllers();
    const HRESULT r = manager.GetJoyState(target, state);
    if (!source && SUCCEEDED(r) && (csv || rate >= 0)) {
      source = dinput::NativeSourceOf(manager.Joystick(target));
      if (source) {
        native = source->NativeInfo();
        cursor.StartAt(source->Frames());
        if (csv) std::printf("%s\n", CsvHeader(native).c_str());
      }
    }
    if (source) {
      cursor.Take(source->Frames(), [&](const dinput::TFrame& f) {
        if (csv) {
          if (firstUs < 0) firstUs = f.TimeUs;
          std::printf("%s\n", CsvRow(native, f, firstUs).c_str());
        }
        if (rate >= 0) stamps.push_back(f.TimeUs);
      });
      if (csv) std::fflush(stdout);
    }
    if (rate >= 0) {
      const std::int64_t now = MonotonicUs();
      if (now >= secondEnds) {
        std::vector<std::int64_t> window;
        for (std::int64_t t : stamps)
          if (t > now - 1000000) window.push_back(t);
        std::printf("%s\n",
                    RateLine(tick.GetTickCount(), RateOf(window.data(), window.size())).c_str());
        std::fflush(stdout);
        stamps.clear();
        secondEnds += 1000000;
        if (secondEnds <= now) secondEnds = now + 1000000;
      }
      Pause();
      continue;
    }
    if (csv) {
      Pause();
      continue;
    }
    if (FAILED(r)) {
      if (connected) {
        std::printf("Disconnected\n");
        std::fflush(stdout);
        connected = false;
        last.clear();
      }
    } else {
      if (!connected) {
        std::printf("Connected\n");
        connected = true;
      }
      std::string line = StateLine(state);
      if (line != last) {
        std::printf("%u %s\n", tick.GetTickCount(), line.c_str());
        std::fflush(stdout);
        last = std::move(line);
      }
    }
    Pause();
  }
  return 0;
}
