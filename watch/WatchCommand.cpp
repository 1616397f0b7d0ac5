#include "watch/WatchCommand.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "console/Console.h"
#include "input/AxisSlots.h"
#include "measure/Format.h"
#include "parts/MotionColumns.h"
#include "platform/tick.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace watch {

using namespace console;

namespace {

// "X=... Y=... ... HAT=... BUTTONS=1,5" (or "-" with none pressed).
std::string StateLine(const DIJOYSTATE2& s) {
  std::string line;
  char buf[48];
  for (int slot = 0; slot < kAxisSlots; ++slot) {
    std::snprintf(buf, sizeof(buf), "%s%s=%d", slot ? " " : "", kSlotInfo[slot].Caption,
                  SlotValue(s, slot));
    line += buf;
  }
  line += " HAT=" + PovNumber(s.rgdwPOV[0]) + " BUTTONS=";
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

// --watch N: a line per change of the record, and the connects and
// disconnects.
int RunWatch(TdxInputManager& manager, int index) {
  bool connected = false;
  std::string last;
  TSystemTick& tick = TSystemTick::Instance();
  TWaitNotice notice(index);
  EveryTurn(manager, index, [&](HRESULT r, const DIJOYSTATE2& state) {
    notice.Update(manager, r);  // why nothing is printed: held elsewhere, or gone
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
  parts::TMotionColumns motion;
  bool motionColumns = false;
  std::int64_t firstUs = -1;
  char where[64];
  EveryTurn(manager, index, [&](HRESULT r, const DIJOYSTATE2&) {
    notice.Update(manager, r);
    if (frames.Attach(manager, index, r)) {
      // Which controller the rows are of, where a script's log keeps it.
      std::fprintf(stderr, "Tamric axiscope: controller %d: %s%s\n", index,
                   Printable(frames.Native.Name).c_str(), NodeSuffix(frames.Native.Node).c_str());
      // A pad's motion sensors, in columns of their own, where they are read.
      const std::string why = motion.Open(manager.Joystick(index));
      if (!why.empty() && why != "no motion sensors")
        std::fprintf(
            stderr, "Tamric axiscope: the motion sensors cannot be read (%s): no motion columns.\n",
            Printable(why).c_str());
      motionColumns = motion.Open();
      std::printf("%s%s\n", CsvHeader(frames.Native).c_str(),
                  motionColumns ? parts::TMotionColumns::Header() : "");
    }
    frames.Take([&](const dinput::TFrame& f, std::uint64_t lost) {
      // The sensors' report of the same HID report is queued by the time its
      // frame is in the ring: read just before the row that shows it.
      if (motion.Open() && !motion.Drain())
        std::fprintf(stderr,
                     "Tamric axiscope: the motion sensors are gone: their columns stay empty.\n");
      if (firstUs < 0) firstUs = f.TimeUs;
      const long long at = f.TimeUs - firstUs;
      std::snprintf(where, sizeof(where), "before the row at time_us=%lld", at);
      if (lost) SayLost(lost, where);
      if (f.Resync) {
        std::snprintf(where, sizeof(where), "before the row at time_us=%lld", at);
        SayKernelDropped(where);
      }
      std::printf("%s%s\n", CsvRow(frames.Native, f, firstUs, lost).c_str(),
                  motionColumns ? motion.Row(f.TimeUs, firstUs).c_str() : "");
    });
    if (frames.Source) Flush();
  });
  return 0;
}

// --watch all: --watch N's lines for every controller, each led by its index.
int RunWatchAll(TdxInputManager& manager) {
  const auto slots = static_cast<std::size_t>(manager.Slots());
  std::vector<char> connected(slots);
  std::vector<std::string> last(slots);
  TSystemTick& tick = TSystemTick::Instance();
  DIJOYSTATE2 state{};
  EveryTurnAll(manager, [&] {
    bool wrote = false, waiting = false;
    for (int d = 0; d < manager.Slots(); ++d) {
      const std::size_t i = static_cast<std::size_t>(d);
      const bool read = manager.Joystick(d) && SUCCEEDED(manager.GetJoyState(d, state));
      waiting = waiting || (manager.Joystick(d) && !read);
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
    return waiting ? kRetryMs : -1;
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
    bool Replugged;  // the first frame after a replug, rebuilt from the new node
  };
  const auto slots = static_cast<std::size_t>(manager.Slots());
  std::vector<TFrameFollower> followers(slots);
  std::vector<IDirectInputDevice8A*> devices(slots);
  // Why a controller is not read (held elsewhere, unplugged), and that it
  // is read again, said as --watch N --csv says it; a replug's first frame
  // is no loss of the kernel's.
  std::vector<TWaitNotice> notices;
  for (int d = 0; d < manager.Slots(); ++d) notices.emplace_back(d);
  std::vector<char> reading(slots), back(slots);
  std::vector<TRow> pending;
  std::int64_t firstUs = -1;
  DIJOYSTATE2 state{};
  char where[80];
  std::printf("%s\n", CsvAllHeader().c_str());
  Flush();
  // The last turn, after a signal, writes what was held back.
  const auto turn = [&](bool last) {
    bool waiting = false;
    for (int d = 0; d < manager.Slots(); ++d) {
      const std::size_t i = static_cast<std::size_t>(d);
      IDirectInputDevice8A* device = manager.Joystick(d);
      if (device != devices[i]) {  // a slot given to another controller
        followers[i] = TFrameFollower{};
        followers[i].FromOpening = true;
        devices[i] = device;
      }
      if (!device) continue;
      TFrameFollower& frames = followers[i];
      const HRESULT read = manager.GetJoyState(d, state);
      const bool now = notices[i].Update(manager, read);
      waiting = waiting || !now;
      if (now && !reading[i]) back[i] = frames.Source != nullptr;
      reading[i] = now;
      frames.Attach(manager, d, read);
      frames.Take([&](const dinput::TFrame& f, std::uint64_t lost) {
        pending.push_back({f.TimeUs, d, f, lost, std::exchange(back[i], char{0}) && f.Resync});
      });
    }
    const std::int64_t due = MonotonicUs() - kHoldUs;
    std::stable_sort(pending.begin(), pending.end(),
                     [](const TRow& a, const TRow& b) { return a.TimeUs < b.TimeUs; });
    std::size_t n = 0;
    for (; n < pending.size() && (pending[n].TimeUs <= due || last); ++n) {
      const TRow& r = pending[n];
      if (firstUs < 0) firstUs = r.TimeUs;
      const long long at = r.TimeUs - firstUs;
      std::snprintf(where, sizeof(where), "of controller %d before the row at time_us=%lld",
                    r.Device, at);
      if (r.Lost) SayLost(r.Lost, where);
      if (r.Frame.Resync && !r.Replugged) SayKernelDropped(where);
      std::printf("%s\n", CsvAllRow(r.Device, followers[static_cast<std::size_t>(r.Device)].Native,
                                    r.Frame, firstUs, r.Lost)
                              .c_str());
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
    if (n) Flush();
    // The next turn once the oldest row held back is due.
    if (!pending.empty())
      return static_cast<int>(std::clamp<std::int64_t>(
          (pending.front().TimeUs + kHoldUs - MonotonicUs()) / 1000 + 1, 1, kHoldUs / 1000 + 1));
    return waiting ? kRetryMs : -1;
  };
  EveryTurnAll(manager, [&] { return turn(false); });
  turn(true);
  return 0;
}

}  // namespace

const TCommand& WatchCommand() {
  static const TCommand command{
      "--watch",
      "[--demo] --watch N|all [--csv]",
      "  --watch N   follow controller N of the list in the terminal, one line per\n"
      "              change, until interrupted; --watch all: every controller in\n"
      "              one stream, each line led by the controller's index\n",
      EHolds::One,
      [](TArgs& args, TRequest& out) {
        if (args.Next() && std::string(args.Next()) == "all") {
          out.Device = kEveryDevice;
          out.Holds = EHolds::Every;
          ++args.At;
          return true;
        }
        return args.Index(out, IndexUsage("--watch"));
      },
      {&kCsv},
      true,
      [](TdxInputManager* manager, int index, const TRequest& request) {
        const bool csv = request.Has("--csv");
        if (request.Device == kEveryDevice)
          return csv ? RunCsvAll(*manager) : RunWatchAll(*manager);
        return csv ? RunCsv(*manager, index) : RunWatch(*manager, index);
      },
      AlwaysOnlyReads};
  return command;
}

}  // namespace watch
