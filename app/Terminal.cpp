#include "app/Terminal.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "input/AxisSlots.h"
#include "input/Catalogue.h"
#include "input/UdxInputManager.h"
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

}  // namespace

int RunTerminal(int argc, char** argv) {
  int watch = -1;
  bool list = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--list") == 0) list = true;
    if (std::strcmp(argv[i], "--watch") == 0) {
      char* end = nullptr;
      const long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
      if (i + 1 >= argc || *end != '\0' || n < 0 || n > 0x7FFFFFFF) {
        std::fprintf(stderr, "usage: Tamric_Axiscope --watch <device index>\n");
        return 2;
      }
      watch = static_cast<int>(n);
    }
  }

  TdxInputManager manager(0);
  manager.FJoyFormat = c_dfDIJoystick2;
  if (FAILED(manager.InitDevices())) {
    std::fprintf(stderr, "DX Error\n");
    return 1;
  }
  // A watcher holds only its own controller; the list holds none.
  if (watch >= 0) manager.SetActiveJoystick(watch);
  TCatalogue catalogue;
  const auto lines = catalogue.Build(manager);
  if (list) {
    for (const auto& line : lines) std::printf("%s\n", line.Text.toLocal8Bit().constData());
    std::fflush(stdout);
    if (watch < 0) return 0;
  }

  if (watch >= static_cast<int>(lines.size())) {
    std::fprintf(stderr,
                 "Tamric axiscope: there is no controller %d: %zu found (--list shows them). "
                 "Waiting for it.\n",
                 watch, lines.size());
    std::fflush(stderr);
  }

  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, OnSignal);
  bool connected = false;
  std::string last;
  DIJOYSTATE2 state{};
  TSystemTick& tick = TSystemTick::Instance();
  while (!gStop) {
    // A controller plugged in later may be the one watched for.
    manager.AddArrivedControllers();
    const HRESULT r = manager.GetJoyState(watch, state);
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
    const timespec pause{0, 500000};  // about 1 kHz is enough here
    nanosleep(&pause, nullptr);
  }
  return 0;
}
