/*
 * Runs two measurements in the terminal, a stick's and a single axis's, on the same frame: options
 * are checked first, then a callback given to EveryTurn waits for the controller, attaches to its
 * frames, feeds them to a test object and decides when to stop. The callback returns true to go on
 * and false to end, and leaves its outcome in locals captured by reference (done, unplugged,
 * status). The code after the loop turns these into an exit status, or hands the figures to
 * ConcludeBench. The stick's run adds a list of steps, walked by `at`.
 */
#include "stick/StickCommand.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "console/Console.h"
#include "platform/text.h"
#include "platform/tick.h"
#include "stick/Bench.h"
#include "stick/StickSheet.h"
#include "stick/StickTest.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace stick {

namespace {

using namespace console;

// The guided test's rest, where no drift is asked for.
constexpr double kRestSeconds = 3;

// RunStick prints the usage text too, for a step name it does not know and for --step without
// --seconds.
const TModifier kStep{
    "--step",
    TModifier::EValue::Text,
    0,
    0,
    "",
    "usage: Tamric_Axiscope --stick N --step rest|letgo|circle|push --seconds S\n",
    "usage: Tamric_Axiscope --stick N --step rest|letgo|circle|push --seconds S\n",
    "  --step STEP   with --stick: one step alone, without prompts, for\n"
    "              --seconds S: rest, letgo, circle or push\n"};

// The value replaces the guided rest's three seconds, and the option's presence alone is passed to
// the sheets as their drift flag.
const TModifier kDrift{"--drift",
                       TModifier::EValue::Number,
                       0,
                       1e6,
                       "of seconds above 0",
                       "usage: Tamric_Axiscope --stick N --drift S\n",
                       "usage: Tamric_Axiscope --stick N --drift S\n",
                       "  --drift S   with --stick: the rest lasts S seconds, and its drift over\n"
                       "              them is measured\n"};

// `format` must hold exactly one %s. Ready-made text goes in as `text`, so that a percent sign in
// it is not read as a format.
void Say(const char* format, const std::string& text) {
  std::printf(format, text.c_str());
  Flush();
}

// The names of the stick's axes, as --info says them.
std::vector<std::string> AxisNames(const TNativeInfo& info, int x, int y) {
  return {info.Axes[static_cast<std::size_t>(x)].Name, info.Axes[static_cast<std::size_t>(y)].Name};
}

// `i` must be a valid axis index: the cast would turn -1 into a huge one. The callers look the
// axis up and leave on failure before they come here.
TRange RangeOf(const TNativeInfo& info, int i) {
  const TNativeAxis& a = info.Axes[static_cast<std::size_t>(i)];
  return {a.Min, a.Max};
}

int RunStick(TdxInputManager& manager, int index, const TRequest& request) {
  TBenchFiles files;
  // The options are settled before any controller is waited for, so a wrong command line or an
  // unusable earlier file ends at once with status 2.
  if (!OpenBenchFiles(request, "stick", files)) return 2;
  const bool alone = request.Has("--step");
  EStep only = EStep::Rest;
  if (alone && !StepByName(request.Text("--step"), only)) {
    std::fputs(kStep.Missing, stderr);
    return 2;
  }
  // The two options go together: --step without --seconds has no end, and --seconds without --step
  // is refused, as the guided steps end by their own conditions.
  if (alone != request.Has("--seconds")) {
    std::fputs(
        alone ? kStep.Missing : "Tamric axiscope: with --stick N, --seconds S goes with --step\n",
        stderr);
    return 2;
  }
  const bool drift = request.Has("--drift");
  const double seconds = request.Number("--seconds", 0);
  // The rest lasts 3 s in the guided test, 60 s with --drift 60, and 10 s with --step rest
  // --seconds 10 and no --drift.
  const double restSeconds = request.Number("--drift", alone ? seconds : kRestSeconds);
  std::vector<EStep> steps =
      alone ? std::vector<EStep>{only}
            : std::vector<EStep>{EStep::Rest, EStep::LetGo, EStep::Circle, EStep::Push};
  TFrameFollower frames;
  TWaitNotice notice(index);
  TStickTest test;
  int ax = -1, ay = -1;
  std::vector<std::string> names;
  std::size_t at = 0;
  bool lost = false, done = false, unplugged = false;
  int status = 0;
  std::int64_t stepSinceUs = 0, saidUs = 0;
  std::int64_t endsUs = 0;  // --seconds' end, unplugged or not
  // Starts or restarts the step at `at`. It needs the attached source and both axes, so the first
  // call comes only after these are set. Both clocks get the same instant, which puts the first
  // progress line a full second later.
  const auto begin = [&] {
    stepSinceUs = saidUs = MonotonicUs();
    // Where the stick last reported it was holds until it reports a change.
    test.Begin(steps[at], stepSinceUs, frames.Source->Frames(), ax, ay);
    if (!alone)
      std::printf("Step %zu of %zu (%s): %s (Enter skips it.)\n", at + 1, steps.size(),
                  StepName(steps[at]), StepPrompt(steps[at]));
    else
      std::printf("measuring step %s for %.0f s\n", StepName(steps[at]),
                  steps[at] == EStep::Rest ? restSeconds : seconds);
    Flush();
  };
  EveryTurn(
      manager, index,
      [&](HRESULT r, const DIJOYSTATE2&) -> bool {
        if (done) return false;
        if (!notice.Update(manager, r)) {
          // An absence before the first attachment interrupts nothing, so `lost` is set only once
          // there is a source.
          lost = lost || frames.Source;  // a step interrupted is taken again
          // The seconds asked for are up: a script is not kept waiting.
          if (SecondsUpWhileGone(index, seconds, endsUs)) {
            unplugged = done = true;
            return false;
          }
          return true;
        }
        if (frames.Attach(manager, index, r)) {
          // With --seconds 2.5 the end is 2,500,000 microseconds from now. In the guided test
          // endsUs stays 0.
          if (alone) endsUs = MonotonicUs() + static_cast<std::int64_t>(seconds * 1e6);
          std::string why;
          // Status 2 with `done` ends the loop, and the code after it returns that status without
          // printing figures.
          if (!StickAxes(frames.Native, request.Text("--axes"), ax, ay, why)) {
            std::fprintf(stderr, "Tamric axiscope: controller %d: %s\n", index,
                         Printable(why).c_str());
            status = 2;
            done = true;
            return false;
          }
          names = AxisNames(frames.Native, ax, ay);
          test.SetRanges(RangeOf(frames.Native, ax), RangeOf(frames.Native, ay));
          std::fprintf(stderr, "Tamric axiscope: controller %d: %s, the stick of %s and %s\n",
                       index, Printable(frames.Native.Name).c_str(), names[0].c_str(),
                       names[1].c_str());
          begin();
        }
        if (lost) {
          lost = false;
          // The cursor moves up to the source's present frame count, so that frames from before
          // the return do not enter the repeated step.
          frames.Cursor.StartAt(frames.Source->Frames());
          if (alone) {
            // A step of a fixed time cut by an unplug is not measured whole.
            SayGoneAtTheEnd(index, -1);
            unplugged = done = true;
            return false;
          }
          std::fprintf(stderr, "Tamric axiscope: the step is taken again from its start.\n");
          begin();
        }
        frames.Take([&](const TFrame& f, std::uint64_t) {
          test.Add(f.Values[static_cast<std::size_t>(ax)], f.Values[static_cast<std::size_t>(ay)],
                   f.TimeUs);
        });
        const std::int64_t now = MonotonicUs();
        // A stick held still may send no frames, so the test is told the time on every turn as
        // well.
        test.Settle(now);
        const double ran = static_cast<double>(now - stepSinceUs) / 1e6;
        const EStep step = steps[at];
        // A step alone does not look for Enter, as the left operand already settles the condition.
        if (!alone && EnterPressed()) {
          // Left untaken: no figures of it, and on to the next.
          test.Skip();
          Say("  step %s skipped\n", StepName(step));
          // After the last step `at` equals steps.size(), and steps[at] must not be read again;
          // `done`, checked first on each turn, sees to that.
          if (++at < steps.size()) {
            begin();
            return true;
          }
          done = true;
          return false;
        }
        // Three ways to end: a rest by its own duration, another step run alone by --seconds, and
        // a guided one when the test has enough. A guided rest of 3 s goes on at 2.9 s and ends at
        // 3.0 s.
        const bool ended = step == EStep::Rest ? ran >= restSeconds
                           : alone             ? ran >= seconds
                                               : test.Enough(restSeconds);
        if (!ended) {
          if (!alone && now - saidUs >= 1000000) {
            saidUs = now;
            Say("  %s\n", test.Progress());
          }
          return true;
        }
        // Only the guided test repeats a disturbed rest, with `at` unchanged. A step alone keeps
        // its fixed time and goes on to its figures.
        if (const std::string moved = test.RestMoved(); !moved.empty() && !alone) {
          Say("  %s: the step starts again\n", moved);
          begin();
          return true;
        }
        // The guided test shows each step's figures as it ends; a step alone has them printed
        // once, by ConcludeBench.
        if (!alone) {
          Say("%s",
              figures::SheetLines(StepSheet(test.Figures(), step, frames.Native, names, drift)));
        }
        if (++at < steps.size()) {
          begin();
          return true;
        }
        done = true;
        return false;
      },
      kLookMs);
  // The order matters: without a source there is no device to describe, and with a status set the
  // axes were not found, so neither case may reach StickSheet.
  if (!frames.Source) return status ? status : NoController(index);
  if (status) return status;
  // What was taken before an unplug is said, and the run is no success.
  if (unplugged)
    return ConcludeBench(StickSheet(test.Figures(), frames.Native, names, drift), files, true);
  // The loop can also end without the callback's decision, which leaves `done` false; the figures
  // so far are still concluded like a full run's.
  if (!done)
    std::printf("stopped before the end: the figures of what was taken\n");
  else if (!alone)
    std::printf("Every figure of the test:\n");
  return ConcludeBench(StickSheet(test.Figures(), frames.Native, names, drift), files);
}

// Reads the controller's number and then exactly one word, the axis. RunTrigger uses Words[0]
// without a check and relies on this.
bool TakeTrigger(TArgs& args, TRequest& out) {
  static const char usage[] = "usage: Tamric_Axiscope --trigger N AXIS\n";
  if (!args.Index(out, usage)) return false;
  args.Words(out.Words, 1);
  return out.Words.size() == 1 || args.Usage(usage);
}

// One continuous measurement without steps: it ends when --seconds are up, or without them when
// the loop is stopped from outside, and both ways lead to the figures.
int RunTrigger(TdxInputManager& manager, int index, const TRequest& request) {
  TBenchFiles files;
  if (!OpenBenchFiles(request, "trigger", files)) return 2;
  const double seconds = request.Number("--seconds", 0);
  TFrameFollower frames;
  TWaitNotice notice(index);
  TTriggerTest test;
  int axis = -1;
  int status = 0;
  bool done = false, unplugged = false;
  std::int64_t since = 0, said = 0;
  EveryTurn(
      manager, index,
      [&](HRESULT r, const DIJOYSTATE2&) -> bool {
        if (done) return false;
        if (!notice.Update(manager, r)) {
          // The end is worked out from `since`, which is 0 until the controller is attached:
          // before that, or without --seconds, 0 is passed for no end set.
          if (SecondsUpWhileGone(index, seconds,
                                 since && seconds > 0 ? since + std::llround(seconds * 1e6) : 0)) {
            unplugged = done = true;
            return false;
          }
          return true;
        }
        if (frames.Attach(manager, index, r)) {
          axis = AxisNamed(frames.Native, request.Words[0]);
          // A negative index means that no axis has the name, and it must not reach RangeOf.
          if (axis < 0) {
            std::fprintf(stderr,
                         "Tamric axiscope: controller %d has no axis %s (--info lists its axes)\n",
                         index, Printable(request.Words[0]).c_str());
            status = 2;
            done = true;
            return false;
          }
          test.SetRange(RangeOf(frames.Native, axis));
          since = said = MonotonicUs();
          std::printf("Press %s slowly all the way and let it go, a few times%s\n",
                      frames.Native.Axes[static_cast<std::size_t>(axis)].Name.c_str(),
                      seconds > 0 ? "" : "; Ctrl+C for the figures");
          Flush();
        }
        frames.Take([&](const TFrame& f, std::uint64_t) {
          test.Add(f.Values[static_cast<std::size_t>(axis)], f.TimeUs);
        });
        const std::int64_t now = MonotonicUs();
        // Checked after Take, so the frames that arrived by this turn still count. The running
        // count of presses appears only where no time limit is set.
        if (seconds > 0 && static_cast<double>(now - since) / 1e6 >= seconds) {
          done = true;
          return false;
        } else if (seconds <= 0 && now - said >= 1000000) {
          said = now;
          std::printf("  %d presses\n", test.Figures().Presses);
          Flush();
        }
        return true;
      },
      kLookMs);
  if (!frames.Source) return status ? status : NoController(index);
  if (status) return status;
  const std::string name = frames.Native.Axes[static_cast<std::size_t>(axis)].Name;
  // An unplug that outlasts --seconds still gives its figures, with status 1 from ConcludeBench.
  return ConcludeBench(TriggerSheet(test.Figures(), frames.Native, name), files, unplugged);
}

}  // namespace

// Built at the first call and kept until the program ends, so callers may hold the reference. The
// handler dereferences `manager`, which must not be null.
const TCommand& StickCommand() {
  static const TCommand command{
      "--stick",
      "[--demo] --stick N [--axes X,Y] [--drift S] [--json FILE] [--compare FILE]\n"
      "[--demo] --stick N --step rest|letgo|circle|push --seconds S [--axes X,Y] [--json FILE]",
      "  --stick N   the stick test of controller N's stick, step by step as it\n"
      "              asks: at rest (the centre's offset, noise, drift), let go from\n"
      "              each direction (where it comes back to), around the edge\n"
      "              (circularity, the reach of each direction and diagonal), pushed\n"
      "              slowly out (the device's own dead zone, the curve), and the\n"
      "              values each axis took\n",
      EHolds::One,
      nullptr,
      {&kAxes, &kStep, &kSeconds, &kDrift, &kJson, &kCompare},
      true,
      [](TdxInputManager* manager, int index, const TRequest& request) {
        return RunStick(*manager, index, request);
      },
      AlwaysOnlyReads};
  return command;
}

// Needs its own argument reader, TakeTrigger, for the axis word after the number, where the stick
// command passes nullptr.
const TCommand& TriggerCommand() {
  static const TCommand command{
      "--trigger",
      "[--demo] --trigger N AXIS [--seconds S] [--json FILE] [--compare FILE]",
      "  --trigger N AXIS  controller N's trigger or pedal on AXIS (ABS_Z, rz, ...):\n"
      "              its rest, the travel it reaches, the dead zones at both ends\n"
      "              and the values it took, once the time is up or at Ctrl+C\n",
      EHolds::One,
      TakeTrigger,
      {&kSeconds, &kJson, &kCompare},
      true,
      [](TdxInputManager* manager, int index, const TRequest& request) {
        return RunTrigger(*manager, index, request);
      },
      AlwaysOnlyReads};
  return command;
}

}  // namespace stick
