/*
 * Makes a controller report from the terminal and returns the exit code. One turning loop on the
 * calling thread feeds the coverage model while a second thread, started once the controller
 * attaches, gathers the system's side into a separate input. That input may be read only after the
 * join, when it is folded into the one built from the model. The force-feedback probe, the leaving
 * out of serials, the comparison and the writing follow in that order, so a refused comparison
 * leaves no report written.
 */
#include "report/ReportCommand.h"

#include <cmath>
#include <cstdio>
#include <thread>

#include "console/Console.h"
#include "ff/FfProbe.h"
#include "platform/dinput/abilities.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "platform/tick.h"
#include "report/Gather.h"

using namespace dinput;

namespace report {

namespace {

using namespace console;

// How long the report watches the controller where --seconds is not given.
constexpr double kWatchSeconds = 5;

// Where this is missing, RunReport builds the name from the vendor and product; the JSON path is
// filled in by WriteReport either way.
const TModifier kOut{"--out",
                     TModifier::EValue::Text,
                     0,
                     0,
                     "",
                     "usage: Tamric_Axiscope --report N --out FILE\n",
                     "usage: Tamric_Axiscope --report N --out FILE\n",
                     "  --out FILE  with --report: the HTML file (FILE.json beside it); where not\n"
                     "              given, report-VVVV-PPPP.html in the current folder\n"};

const TModifier kAnonymous{"--anonymous",
                           TModifier::EValue::Flag,
                           0,
                           0,
                           "",
                           "",
                           "usage: Tamric_Axiscope --report N --anonymous\n",
                           "  --anonymous  with --report: the serial and every MAC address are\n"
                           "              left out\n"};

// Read in two places: RunReport takes the card on it, and the command's last predicate turns false
// on it. Keep the two in step.
const TModifier kFfProbe{"--ff-probe",
                         TModifier::EValue::Flag,
                         0,
                         0,
                         "",
                         "",
                         "usage: Tamric_Axiscope --report N --ff-probe\n",
                         "  --ff-probe  with --report: adds the force-feedback report card, each\n"
                         "              kind of effect uploaded and erased (none played)\n"};

// The force-feedback report card, taken once the recording is over; "" or
// why it was not.
std::string TakeCard(IDirectInputDevice8A* device, TBench& bench) {
  // No device gives no interface, which ends in the same answer as a controller that reports no
  // support.
  dinput::IForceFeedback* ff = device ? dinput::ForceFeedbackOf(device) : nullptr;
  if (!ff || !ff->FfCaps().Supported) return "the controller has no force feedback";
  const ff::TFfReportCard card = ff::Probe(*ff);
  // Stopped before the check below, so the stop is sent whether or not the controller is still
  // there.
  ff->FfStopAll();
  // Asked after the probe, since a card from a controller that went halfway would mix real answers
  // with failed ones. The bench is untouched on this path and stays not taken.
  if (ff->FfGone()) return "the controller went (unplugged) while it was probed";
  bench = CardBench(card, figures::TakenNow());
  return "";
}

// Returns 2 where the earlier report is refused before recording, 1 where the comparison or the
// writing fails afterwards or the controller stayed away, and 0 for a finished report. With no
// controller at all, NoController gives the code.
int RunReport(TdxInputManager& manager, int index, const TRequest& request) {
  figures::TSheet earlier;
  const std::string earlierPath = request.Text("--compare");
  if (!earlierPath.empty()) {
    std::string why;
    // The comma expression sets the reason inside the condition and then yields true, so one
    // message serves both failures. A sheet of kind "stick" gives "it holds a stick test's
    // figures, not a report's"; an unreadable file keeps the reason ReadSheet gave.
    if (!figures::ReadSheet(earlierPath, earlier, why) ||
        (earlier.Kind != "report" &&
         (why = "it holds a " + earlier.Kind + " test's figures, not a report's", true))) {
      std::fprintf(stderr, "Tamric axiscope: cannot compare with %s: %s\n",
                   Printable(earlierPath).c_str(), Printable(why).c_str());
      return 2;
    }
  }
  const double seconds = request.Number("--seconds", kWatchSeconds);
  TFrameFollower frames;
  TWaitNotice notice(index);
  TCoverageModel model;
  TReportInput system;
  std::thread gathering;
  // Atomic because this thread sets it while the gathering thread polls it.
  std::atomic<bool> stop{false};
  // Microseconds on the monotonic clock; 0 means no controller has attached yet, which both time
  // checks below rely on.
  std::int64_t since = 0;
  IDirectInputDevice8A* device = nullptr;
  bool unplugged = false, refused = false;
  EveryTurn(
      manager, index,
      [&](HRESULT r, const DIJOYSTATE2&) -> bool {
        // While the controller is away the normal check at the end of the turn is not reached, so
        // the deadline is tested here. With since at 2,000,000 and 5 s asked for, it is 7,000,000.
        // Before the first attach, 0 is passed instead. Coming back before the time is up leaves
        // unplugged false.
        if (!notice.Update(manager, r)) {
          // The seconds asked for are up whether or not it is there.
          if (SecondsUpWhileGone(index, seconds, since ? since + std::llround(seconds * 1e6) : 0)) {
            unplugged = true;
            return false;
          }
          return true;
        }
        // True on the turn a controller is attached, so what follows is the set-up and not work
        // for every turn.
        if (frames.Attach(manager, index, r)) {
          // An earlier report of another controller is refused before anything
          // is recorded.
          if (const std::string why = earlierPath.empty()
                                          ? std::string()
                                          : figures::OtherController(earlier, frames.Native.Vendor,
                                                                     frames.Native.Product);
              !why.empty()) {
            std::fprintf(stderr, "Tamric axiscope: cannot compare with %s: %s\n",
                         Printable(earlierPath).c_str(), why.c_str());
            refused = true;
            return false;
          }
          device = manager.Joystick(index);
          model.SetSource(&frames.Source->Frames(), static_cast<int>(frames.Native.Axes.size()));
          // Positions in the axis list, not axis codes; -1 means not found. A controller with X
          // but no Y, or the reverse, gets no stick pair in the model.
          int x = -1, y = -1;
          for (std::size_t i = 0; i < frames.Native.Axes.size(); ++i) {
            if (frames.Native.Axes[i].Code == ABS_X) x = static_cast<int>(i);
            if (frames.Native.Axes[i].Code == ABS_Y) y = static_cast<int>(i);
          }
          if (x >= 0 && y >= 0) {
            const TNativeAxis &ax = frames.Native.Axes[static_cast<std::size_t>(x)],
                              &ay = frames.Native.Axes[static_cast<std::size_t>(y)];
            model.SetStickAxes(x, y, ax.Min, ax.Max, ay.Min, ay.Max);
          }
          // A first set of facts for the gathering thread to fill on its own. It holds the motion
          // bench, while the set built after the loop holds the other three.
          system = DeviceFacts(device, model, "the report's",
                               {{"motion", "Motion sensors", false, {}, {}}});
          std::printf(
              "watching %s for %.0f s: move every control, press every button (a pad with "
              "motion sensors: leave it still)\n",
              Printable(frames.Native.Name).c_str(), seconds);
          Flush();
          // Taken after the prompt is printed, so the seconds count from when the user has been
          // told what to do.
          since = MonotonicUs();
          // The motion sensors are opened here on the calling thread, as the capture is evaluated
          // before the new thread starts; mutable lets the body move them out. The rest is
          // captured by reference, so the thread must be joined before these locals go.
          gathering = std::thread([&, motion = OpenMotionFor(device)]() mutable {
            SystemFacts(system, seconds, std::move(motion),
                        [&] { return stop.load() || StopRequested(); });
          });
        }
        model.Consume(MonotonicUs());
        // Without the test for 0, a turn before the attach would count the time from the clock's
        // own start and end the loop at once. Afterwards, 4.9 s of 5 goes on and 5.0 s ends it.
        return static_cast<double>(MonotonicUs() - since) / 1e6 < seconds || since == 0;
      },
      kLookMs);
  if (refused) return 2;
  // The end of the seconds ends the recording, not the gathering: what the
  // system says of the controller (SDL, the doors) is asked all the same;
  // only a signal or an unplug cuts it short.
  if (StopRequested() || unplugged) stop = true;
  // From here on the gathered facts belong to this thread alone; moving them out below depends on
  // it.
  if (gathering.joinable()) gathering.join();
  if (!device) return NoController(index);
  // A last look, so input that arrived after the final turn is counted before the facts are taken.
  model.Consume(MonotonicUs());
  TReportInput in = DeviceFacts(device, model, "the report's",
                                {{"stick", "Stick test", false, {}, {}},
                                 {"trigger", "Trigger or pedal", false, {}, {}},
                                 {"ff", "Force-feedback report card", false, {}, {}}});
  TakeSystemFacts(in, std::move(system));
  // Probing waits until here so that its uploads do not fall into the recording. A failed probe is
  // only a message: the report is still written, with that bench marked not taken.
  if (request.Has("--ff-probe") && !unplugged && !StopRequested())
    for (TBench& b : in.Benches)
      if (b.Kind == "ff")
        if (const std::string why = TakeCard(device, b); !why.empty())
          std::fprintf(stderr, "Tamric axiscope: no force-feedback report card: %s\n", why.c_str());
  // Must come before the sheet and the writing, since both take their texts from this input.
  if (request.Has("--anonymous")) in = Anonymised(std::move(in));
  char name[64];
  // Four hex digits at least, padded with zeros: vendor 0x12 and product 0xab give
  // "report-0012-00ab.html".
  std::snprintf(name, sizeof(name), "report-%04x-%04x.html", in.Info.Vendor, in.Info.Product);
  const std::string html = request.Has("--out") ? request.Text("--out") : std::string(name);
  std::string json;
  figures::TSheet now = ReportSheet(in);
  std::vector<figures::TCompared> compared;
  std::string why;
  // Only the verdict is used here, and the compared rows are dropped. Asking now means two reports
  // that cannot be put side by side stop the command before WriteReport touches the disk.
  if (!earlierPath.empty() && !figures::Compare(earlier, now, compared, why)) {
    std::fprintf(stderr, "Tamric axiscope: cannot compare with %s: %s\n",
                 Printable(earlierPath).c_str(), Printable(why).c_str());
    return 1;
  }
  if (const std::string failed =
          WriteReport(in, earlierPath.empty() ? nullptr : &earlier, html, json);
      !failed.empty()) {
    std::fprintf(stderr, "Tamric axiscope: the report cannot be written: %s\n",
                 Printable(failed).c_str());
    return 1;
  }
  std::printf("the report: %s\nits figures: %s\n", Printable(html).c_str(),
              Printable(json).c_str());
  Flush();
  // A controller that was gone when the seconds ended still gets its report, but the exit code
  // tells a script that it was cut short.
  return unplugged ? 1 : 0;
}

}  // namespace

// Built on the first call and shared by later ones. It holds the addresses of the modifiers, so
// those must be objects that live as long as the program.
const TCommand& ReportCommand() {
  static const TCommand command{
      "--report",
      "[--demo] --report N [--out FILE] [--seconds S] [--anonymous] [--compare OLD.json] "
      "[--ff-probe]",
      "  --report N  a report of controller N to hand to someone else, one HTML file\n"
      "              and its figures as JSON: identity, every axis, button and hat as\n"
      "              seen over S seconds (5), the report rate, the motion sensors,\n"
      "              will games see it, and for a driver's maintainer the HID report\n"
      "              descriptor, the node's capabilities, udev's properties and the\n"
      "              seconds recorded in evemu's form; with --compare, beside an\n"
      "              earlier report's JSON\n",
      EHolds::One,
      nullptr,
      {&kOut, &kSeconds, &kAnonymous, &kCompare, &kFfProbe},
      true,
      [](TdxInputManager* manager, int index, const TRequest& request) {
        // The manager is dereferenced unchecked, so this command must be run with one.
        return RunReport(*manager, index, request);
      },
      [](const TRequest& request) { return !request.Has("--ff-probe"); }};
  return command;
}

}  // namespace report
