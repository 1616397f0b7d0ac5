/*
 * Carries out the terminal commands --info and --rate and describes them to the console's command
 * table. RunInfo takes one look at the controller and prints it. RunRate works in a callback that
 * EveryTurn calls again and again: each frame's time goes both into a list for the line printed
 * every second and into a meter for the whole run's figures. With a time limit only the second use
 * counts, and no lines per second are printed. When the callback has ended the run, the code after
 * it chooses the exit status or prints the closing sheet.
 */
#include "details/DetailsCommand.h"

#include <cstdio>
#include <string>
#include <vector>

#include "console/Console.h"
#include "measure/Format.h"
#include "measure/ReportStats.h"
#include "parts/PadParts.h"
#include "platform/text.h"
#include "platform/tick.h"
#include "stick/Bench.h"
#include "stick/StickSheet.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

using namespace console;

int RunRate(TdxInputManager& manager, int index, const console::TRequest& request) {
  stick::TBenchFiles files;
  // The output files are dealt with first, so a failure there ends the command with status 2
  // before anything is measured.
  if (!stick::OpenBenchFiles(request, "rate", files)) return 2;
  const double seconds = request.Number("--seconds", 0);
  TFrameFollower frames;
  TWaitNotice notice(index);
  TSystemTick& tick = TSystemTick::Instance();
  std::int64_t secondEnds = MonotonicUs() + 1000000, endsUs = 0;
  std::vector<std::int64_t> stamps;
  std::uint64_t overflows = 0;
  TRateMeter run;
  int status = 0;
  bool done = false, unplugged = false;
  std::int64_t firstUs = -1, lastUs = -1;
  EveryTurn(
      manager, index,
      [&](HRESULT r, const DIJOYSTATE2&) -> bool {
        // Once the end is decided, a further turn must not add frames or print.
        if (done) return false;
        if (!notice.Update(manager, r)) {
          // Waiting is no measurement: no rate lines until it is read again.
          stamps.clear();
          // The second starts afresh at each turn of waiting, so the first line after a return
          // does not count the gap as time without reports.
          secondEnds = MonotonicUs() + 1000000;
          // The deadline is passed on only when a limit was given and a source has been attached;
          // otherwise 0 goes in its place, as endsUs has no meaning yet.
          if (SecondsUpWhileGone(index, seconds, seconds > 0 && frames.Source ? endsUs : 0)) {
            unplugged = done = true;
            return false;
          }
          return true;
        }
        if (frames.Attach(manager, index, r)) {
          // The count so far becomes the baseline, so only drops from here on are reported.
          overflows = frames.Source->Frames().Overflows();
          int x = -1, y = -1;
          std::string why;
          // Finding no stick is an error only when --axes asked for one. Without it the rate is
          // still measured.
          if (!stick::StickAxes(frames.Native, request.Text("--axes"), x, y, why) &&
              request.Has("--axes")) {
            std::fprintf(stderr, "Tamric axiscope: controller %d: %s\n", index,
                         Printable(why).c_str());
            status = 2;
            done = true;
            return false;
          }
          const auto range = [&](int i, std::int32_t& min, std::int32_t& max) {
            // An axis that was not found (-1) gets the range 0 to 0 instead of an index outside
            // the list.
            min = i >= 0 ? frames.Native.Axes[static_cast<std::size_t>(i)].Min : 0;
            max = i >= 0 ? frames.Native.Axes[static_cast<std::size_t>(i)].Max : 0;
          };
          std::int32_t minX, maxX, minY, maxY;
          range(x, minX, maxX);
          range(y, minY, maxY);
          run.SetStick(x, y, minX, maxX, minY, maxY);
          // The limit runs from the moment of attaching, so waiting for the controller uses none
          // of it.
          endsUs = MonotonicUs() + static_cast<std::int64_t>(seconds * 1e6);
          if (seconds > 0) {
            std::printf("measuring for %.0f s; spin the stick for the polling database's figure\n",
                        seconds);
            Flush();
          }
        }
        const std::uint64_t lost = frames.Take([&](const dinput::TFrame& f, std::uint64_t) {
          // The stamps serve the current second and are cleared often; firstUs and lastUs span the
          // whole run and are never reset.
          stamps.push_back(f.TimeUs);
          if (firstUs < 0) firstUs = f.TimeUs;
          lastUs = f.TimeUs;
          run.Add(f.TimeUs, f.Resync, f.Values.data(), f.Series);
        });
        if (lost) SayLost(lost, "from the count");
        if (frames.Source && frames.Source->Frames().Overflows() != overflows) {
          overflows = frames.Source->Frames().Overflows();
          SayKernelDropped("and the count misses what it dropped");
        }
        const std::int64_t now = MonotonicUs();
        if (seconds > 0) {
          // Nobody reads the stamps when a limit is set, so they are dropped each turn to keep the
          // list from growing.
          stamps.clear();
          if (frames.Source && now >= endsUs) {
            done = true;
            return false;
          }
          return true;
        }
        if (now < secondEnds) return true;
        std::vector<std::int64_t> window;
        // A turn can come late, and the list then covers more than a second. With the second due
        // at 5,000,000 us and the turn at 5,030,000, only stamps after 4,030,000 count.
        for (std::int64_t t : stamps)
          if (t > now - 1000000) window.push_back(t);
        std::printf("%s\n",
                    RateLine(tick.GetTickCount(), RateOf(window.data(), window.size())).c_str());
        Flush();
        stamps.clear();
        // Stepping from the due time, not from now, keeps late turns from adding up. Due at
        // 5,000,000 and handled at 5,030,000, the next is 6,000,000; handled at 7,200,000, that
        // would already be past, so it becomes 8,200,000.
        secondEnds += 1000000;
        if (secondEnds <= now) secondEnds = now + 1000000;
        return true;
      },
      console::kLookMs);
  // The order matters: bad axes come before a missing controller, and the closing sheet needs
  // frames.Native from a source that was attached.
  if (status) return status;
  if (!frames.Source) return NoController(index);
  if (OutputGone()) return 0;
  char window[64];
  // The span lies between the first and last frame, not between start and end of the command:
  // 2,000,000 us to 12,500,000 us gives "the run's 10.5 s". Without a frame it is 0.0.
  std::snprintf(window, sizeof(window), "the run's %.1f s",
                firstUs >= 0 ? static_cast<double>(lastUs - firstUs) / 1e6 : 0.0);
  return stick::ConcludeBench(figures::RateSheet(run.Figures(), frames.Native, window), files,
                              unplugged);
}

int RunInfo(TdxInputManager& manager, int index) {
  IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  if (!source) return NoController(index);
  DIJOYSTATE2 state{};
  manager.GetJoyState(index, state);  // held now, if nobody else holds it
  const dinput::TNativeInfo info = source->NativeInfo();
  dinput::TNativeInfo shown = info;
  // The identity texts pass through Printable in a copy, before they reach the terminal; the lines
  // on axes and buttons are built from the info as read.
  for (std::string* s : {&shown.Name, &shown.Phys, &shown.Uniq, &shown.Driver, &shown.Node})
    *s = Printable(*s);
  std::fputs(InfoIdentity(shown).c_str(), stdout);
  for (const auto& axis : info.Axes) std::printf("%s\n", InfoAxisLine(axis).c_str());
  std::printf("%s\n", InfoButtonsLine(info).c_str());
  std::printf("%s\n%s\n", InfoPropertiesLine(info).c_str(), InfoMiscLine(info).c_str());
  for (const std::string& line : parts::PartLines(parts::PartsOf(device)))
    std::printf("%s\n", line.c_str());
  return 0;
}

const console::TCommand& InfoCommand() {
  // Built at the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const console::TCommand command{
      "--info",
      "[--demo] --info N",
      "  --info N    controller N's identity, every absolute axis with its native\n"
      "              range, bits, fuzz, flat, resolution and value, its buttons, and\n"
      "              the parts of a pad: motion sensors, touchpad, battery, lights\n",
      console::EHolds::One,
      nullptr,
      {},
      false,
      [](TdxInputManager* manager, int index, const console::TRequest&) {
        return RunInfo(*manager, index);
      },
      console::AlwaysOnlyReads};
  return command;
}

const console::TCommand& RateCommand() {
  static const console::TCommand command{
      "--rate",
      "[--demo] --rate N [--seconds S] [--axes X,Y] [--json FILE] [--compare FILE]",
      "  --rate N    controller N's report rate once a second, from the kernel's\n"
      "              time stamps: frames, rate, shortest, mean, p99, longest interval;\n"
      "              at the end (Ctrl+C, or after --seconds S) the whole run's median\n"
      "              interval and its rate, jitter, 1st and 99th percentiles, reports\n"
      "              later than twice the median, the longest gap, and the public\n"
      "              gamepad polling database's figure of the stick's changes\n",
      console::EHolds::One,
      nullptr,
      {&console::kSeconds, &console::kAxes, &console::kJson, &console::kCompare},
      true,
      [](TdxInputManager* manager, int index, const console::TRequest& request) {
        // The manager is dereferenced unchecked, so whoever runs the command must pass one.
        return RunRate(*manager, index, request);
      },
      console::AlwaysOnlyReads};
  return command;
}
