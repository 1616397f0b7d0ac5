/*
 * Runs the two terminal commands that drive a controller's force feedback and its wheel driver's
 * settings. The TCommand objects near the end turn the typed words into a request and hand it to
 * RunFf or RunWheel, which look the device up by index and stop early if it is missing. RunFf then
 * takes one of four paths: gain and autocentre, a listing, a probe, or one effect polled until it
 * ends. Changed settings are held by staying in the call until a signal or an unplug, unless they
 * are to be kept. Results go to standard output, refusals and warnings to standard error.
 */
#include "ff/FfCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>

#include "console/Console.h"
#include "ff/FfArgs.h"
#include "ff/FfLoop.h"
#include "ff/FfProbe.h"
#include "measure/Format.h"
#include "platform/dinput/force_feedback.h"
#include "platform/dinput/native.h"
#include "platform/dinput/parts.h"
#include "platform/tick.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace ff {

using console::NoController;

namespace {

// The gain and autocentre, set until a signal (the device puts them back
// when it is let go), or kept.
int RunSettings(dinput::IForceFeedback& ff, const dinput::TFfCaps& caps, int index, int gain,
                int autocentre, bool keep) {
  // One row per setting with the member function that applies it, so both loops below treat gain
  // and autocentre alike. A Value below 0 means not asked for: --gain 50 alone gives 50 and -1,
  // and the autocentre row is passed over even on a device that lacks one.
  const struct {
    const char* Name;
    int Value;
    bool Has;
    dinput::TResult (dinput::IForceFeedback::*Set)(int);
  } settings[] = {
      {"gain", gain, caps.Gain, &dinput::IForceFeedback::FfSetGain},
      {"autocentre", autocentre, caps.Autocentre, &dinput::IForceFeedback::FfSetAutocentre}};
  // What the device lacks is said before anything changes.
  for (const auto& s : settings)
    if (s.Value >= 0 && !s.Has) {
      std::fprintf(stderr, "Tamric axiscope: controller %d has no %s.\n", index, s.Name);
      return 1;
    }
  for (const auto& s : settings) {
    if (s.Value < 0) continue;
    // Applied in table order, gain before autocentre, and the first refusal ends the run.
    // EOPNOTSUPP gets the same words as the check above, because it tells the user the same thing.
    if (const dinput::TResult r = (ff.*s.Set)(s.Value); !r.Done()) {
      if (r.Error == EOPNOTSUPP)
        std::fprintf(stderr, "Tamric axiscope: controller %d has no %s.\n", index, s.Name);
      else
        std::fprintf(stderr, "Tamric axiscope: controller %d refused the %s: %s.\n", index, s.Name,
                     r.Reason.c_str());
      return 1;
    }
    std::printf("%s set to %d%%\n", s.Name, s.Value);
  }
  if (keep) {
    ff.FfKeepSettings();
    std::printf("kept: they stay until changed or the device is unplugged\n");
    return 0;
  }
  std::printf(
      "put back when this ends (Ctrl+C): full gain and the driver's own autocentre; --keep keeps "
      "them\n");
  // The wait below can be long; without the flush, text sent to a pipe or file would sit in the
  // buffer until the end.
  std::fflush(stdout);
  // Returning from here would let the device go and undo the settings. The callback answers true
  // once the controller is unplugged, which ends the wait without a signal.
  console::HoldUntilEnd([&ff] { return ff.FfGone(); });
  return 0;
}

}  // namespace

// After the device checks, 1 means the controller cannot do it, refused it or went away, and 2
// means the request itself was wrong. The order of the branches matters: --gain and --autocenter
// come with empty args, so they must be handled before empty args are taken as a request for the
// listing.
int RunFf(TdxInputManager& manager, int index, const std::vector<std::string>& args, int gain,
          int autocentre, bool keep, bool csv) {
  IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::IForceFeedback* ff = device ? dinput::ForceFeedbackOf(device) : nullptr;
  if (!ff) return NoController(index);
  const dinput::TFfCaps caps = ff->FfCaps();
  if (!caps.Supported) {
    std::fprintf(stderr, "Tamric axiscope: controller %d has no force feedback.\n", index);
    return 1;
  }
  // args.empty() is tested before args[0] is read. Rows are printed in the effect path alone, so
  // the listing, the probe and the settings refuse the flag rather than ignore it.
  if (csv && (args.empty() || args[0] == "--probe" || gain >= 0 || autocentre >= 0)) {
    std::fputs("Tamric axiscope: --csv goes with --ff N EFFECT: the rows while it plays.\n",
               stderr);
    return 2;
  }
  if (gain >= 0 || autocentre >= 0) {
    if (!args.empty()) {
      std::fputs("Tamric axiscope: --gain and --autocenter are set alone, not with an effect.\n",
                 stderr);
      return 2;
    }
    return RunSettings(*ff, caps, index, gain, autocentre, keep);
  }
  if (args.empty()) {
    std::printf("effects:");
    for (const auto& name : caps.Effects) std::printf(" %s", name.c_str());
    std::printf("\nsimultaneous: %d\ngain: %s\nautocentre: %s\n", caps.Simultaneous,
                caps.Gain ? "yes" : "no", caps.Autocentre ? "yes" : "no");
    return 0;
  }
  if (args[0] == "--probe") {
    // Taken from a default effect, so the probe and a played effect start from the same cap.
    int cap = dinput::TFfEffect{}.CapPercent;
    for (std::size_t i = 1; i < args.size(); ++i) {
      char* end = nullptr;
      // end stays null when the word does not begin with cap=, and the test below looks at that
      // before reading through it. "cap=40" leaves end on the terminator with v 40; "cap=40x"
      // leaves it on the x; "cap=" gives v 0, which the range refuses.
      const long v = args[i].rfind("cap=", 0) == 0 ? std::strtol(args[i].c_str() + 4, &end, 10) : 0;
      if (!end || *end != '\0' || v < 1 || v > 100) {
        std::fprintf(stderr, "Tamric axiscope: --probe takes only cap=1..100, not %s.\n",
                     args[i].c_str());
        return 2;
      }
      cap = static_cast<int>(v);
    }
    // The card is also input to RunLoop: a kind it marks as refused, undeclared or not tried gets
    // its verdict from the card and is not played.
    const TFfReportCard card = Probe(*ff);
    std::fputs(ReportCardText(card).c_str(), stdout);
    std::printf("closed loop (X read while each plays, forces at most %d%%):\n", cap);
    std::fflush(stdout);
    TFfLoopIo io;
    // A false here makes the loop mark its run as cut and stop, since X can no longer be measured.
    io.ReadX = [&](int& x) {
      dinput::DIJOYSTATE2 state{};
      if (FAILED(manager.GetJoyState(index, state))) return false;
      x = state.lX;
      return true;
    };
    // A false here stops the loop without marking it cut, so Ctrl+C ends the probe early but still
    // leaves the verdicts so far to print. The nanosecond field must stay below one second, so ms
    // must be under 1000; the loop asks for 5 at a time.
    io.Wait = [&](int ms) {
      const timespec pause{0, ms * 1000000L};
      nanosleep(&pause, nullptr);
      return !StopRequested() && !ff->FfGone();
    };
    // Microseconds to milliseconds. The loop times the spring's return with it, which counts real
    // time and not just the sum of the waits.
    io.ClockMs = [] { return static_cast<long long>(MonotonicUs() / 1000); };
    bool cut = false;
    const std::vector<TFfLoopVerdict> verdicts = RunLoop(*ff, io, cap, card, &cut);
    std::fputs(LoopText(verdicts).c_str(), stdout);
    // Both tests are needed: cut covers a failed read of X, while an unplug noticed first by Wait
    // stops the loop with cut still false. After Ctrl+C neither holds and the result is 0.
    if (cut || ff->FfGone()) {
      std::fprintf(stderr, "Tamric axiscope: controller %d is gone (unplugged) while probing.\n",
                   index);
      return 1;
    }
    return 0;
  }
  dinput::TFfEffect effect;
  if (const std::string why = ParseEffect(args, effect); !why.empty()) {
    std::fprintf(stderr, "Tamric axiscope: %s.\n", why.c_str());
    std::fputs(console::UsageOf(FfCommand()).c_str(), stderr);
    return 2;
  }
  const std::string kind = dinput::FfKindName(effect.Kind);
  // Must stand between parsing and playing: it brings the parsed forces down to the effect's cap,
  // and the text it returns is empty when nothing had to be lowered.
  if (const std::string held = CapForces(effect); !held.empty())
    std::fprintf(stderr, "Tamric axiscope: %s (cap=100 lifts it).\n", held.c_str());
  if (const dinput::TResult r = ff->FfPlay(effect); !r.Done()) {
    std::fprintf(stderr, "Tamric axiscope: controller %d refused the %s effect: %s%s\n", index,
                 kind.c_str(), r.Reason.c_str(),
                 r.Error == EACCES ? " (playing effects needs write access to the device)" : "");
    return 1;
  }
  // The controller's answer, a row per frame it reports from the moment
  // the effect was sent.
  console::TFrameFollower frames;
  // -1 until the first frame arrives; that frame's time is then passed with every row as the
  // common starting point.
  std::int64_t firstUs = -1;
  // Does nothing without --csv, so the code below can call it freely. When Attach reports true the
  // header is printed before the frames taken in the same call.
  const auto rows = [&] {
    if (!csv) return;
    if (frames.Attach(manager, index, DI_OK)) std::printf("%s\n", CsvHeader(frames.Native).c_str());
    frames.Take([&](const dinput::TFrame& f, std::uint64_t lost) {
      if (firstUs < 0) firstUs = f.TimeUs;
      std::printf("%s\n", CsvRow(frames.Native, f, firstUs, lost).c_str());
    });
    console::Flush();
  };
  // Called once before the loop so that following starts right after the effect is sent, not after
  // the first service call.
  rows();
  // Until it has played out (then it is erased), or a signal stops it, or
  // the controller goes.
  while (!StopRequested() && ff->FfService()) {
    rows();
    // Tested after the rows, so frames already received are printed before the message. This way
    // out returns 1; an effect that has played out, or a signal, leaves by the loop's condition
    // and returns 0.
    if (ff->FfGone()) {
      ff->FfStopAll();
      std::fprintf(stderr, "Tamric axiscope: controller %d is gone (unplugged) while playing.\n",
                   index);
      return 1;
    }
    // 5,000,000 ns is 5 ms, so the loop services the effect and looks for a signal at most about
    // 200 times a second.
    const timespec pause{0, 5000000};
    nanosleep(&pause, nullptr);
  }
  rows();  // what came while it ended
  // A signal can leave the loop while the effect still plays, so it is stopped here whichever way
  // the loop ended.
  ff->FfStopAll();
  return 0;
}

// Without words it lists the settings; with them it checks the whole request, applies it in order,
// then keeps it or holds it until a signal or the wheel goes. A refusal part way through the
// writes puts back what was already set.
int RunWheel(TdxInputManager& manager, int index, const std::vector<std::string>& args, bool keep) {
  IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  if (!source) return NoController(index);
  dinput::IWheelSettings* wheel = dinput::WheelSettingsOf(device);
  // A device without wheel settings gives an empty list, so the return below also keeps the later
  // code from using a null wheel.
  const std::vector<dinput::TWheelSetting> settings =
      wheel ? wheel->WheelSettings() : std::vector<dinput::TWheelSetting>{};
  if (settings.empty()) {
    std::fprintf(
        stderr,
        "Tamric axiscope: controller %d's driver has no wheel settings this tool knows (lg4ff's "
        "range, combine_pedals, autocenter).\n",
        index);
    return 1;
  }
  if (args.empty()) {
    // One setting that cannot be written is enough to print the rule, once, after the whole list.
    bool rootOnly = false;
    for (const auto& s : settings) {
      std::printf("%s: %s%s%s (%d..%d)%s\n", s.Name.c_str(), s.Value.c_str(), *s.Unit ? " " : "",
                  s.Unit, s.Min, s.Max, s.Writable ? "" : ", only root may change it");
      rootOnly = rootOnly || !s.Writable;
    }
    if (rootOnly)
      std::printf("a udev rule lets the seat's users change them:\n%s\n",
                  wheel->WheelSettingsRule().c_str());
    return 0;
  }
  // Every name=value is checked against the settings the driver has before
  // any changes: a refusal changes nothing.
  std::vector<std::pair<std::string, int>> sets;
  for (const std::string& arg : args) {
    const std::size_t eq = arg.find('=');
    char* end = nullptr;
    // strtol reports a number too large for long through errno alone, so it has to be cleared
    // before the call.
    errno = 0;
    const long v = eq == std::string::npos ? 0 : std::strtol(arg.c_str() + eq + 1, &end, 10);
    const std::string name = arg.substr(0, eq);
    std::string why;
    if (eq == std::string::npos || !end || *end != '\0' || eq + 1 == arg.size() || errno != 0)
      why = "what is " + arg + "? (settings are name=value)";
    // Stays null for an unknown name. The checks that follow read known only while why is empty,
    // and the first of them fills why when known is null, so their order must be kept.
    const dinput::TWheelSetting* known = nullptr;
    for (const auto& s : settings)
      if (s.Name == name) known = &s;
    if (why.empty() && !known) why = "the wheel has no setting " + name;
    if (why.empty() && (v < known->Min || v > known->Max))
      why = name + " " + std::to_string(v) + " is not a number from " + std::to_string(known->Min) +
            " to " + std::to_string(known->Max) + " on this wheel";
    if (why.empty() && !known->Writable)
      why = "only root may change " + name + "; a udev rule lets the seat's users:\n" +
            wheel->WheelSettingsRule();
    if (!why.empty()) {
      std::fprintf(stderr, "Tamric axiscope: %s.\n", why.c_str());
      return 2;
    }
    // The range check has passed, so the value fits an int. A name given twice is stored twice and
    // written twice, the later value last.
    sets.emplace_back(name, static_cast<int>(v));
  }
  for (const auto& [name, value] : sets) {
    if (const dinput::TResult r = wheel->SetWheelSetting(name, value); !r.Done()) {
      wheel->PutBackWheelSettings();  // nothing half done
      std::fprintf(stderr, "Tamric axiscope: %s.\n", r.Reason.c_str());
      return 2;
    }
    std::printf("%s set to %d\n", name.c_str(), value);
  }
  if (keep) {
    wheel->KeepWheelSettings();
    std::printf("kept: they stay until changed or the wheel is unplugged\n");
    return 0;
  }
  std::printf("put back when this ends (Ctrl+C); --keep keeps them\n");
  std::fflush(stdout);
  // What another copy (or program) sets meanwhile is the value in force:
  // said once for each change, so this copy never claims a value that no
  // longer holds.
  std::map<std::string, std::string> said;
  // Kept as text to compare with the driver's text. to_string drops odd spellings: "+900" was
  // parsed to 900 and is stored as "900". For a repeated name the last value stays, as on the
  // wheel.
  for (const auto& [name, value] : sets) said[name] = std::to_string(value);
  int turns = 0;
  console::HoldUntilEnd([&] {
    if (!wheel->WheelPresent()) return true;
    if (++turns % 50 != 0) return false;  // about once a second
    for (const dinput::TWheelSetting& s : wheel->WheelSettings()) {
      // Settings that were not part of this request are passed over; a changed one is recorded
      // below, so the next look is silent until it changes again.
      const auto it = said.find(s.Name);
      if (it == said.end() || it->second == s.Value) continue;
      std::printf("%s is now %s: another copy of this tool or another program set it\n",
                  s.Name.c_str(), s.Value.c_str());
      std::fflush(stdout);
      it->second = s.Value;
    }
    return false;
  });
  std::printf(wheel->PutBackWheelSettings()
                  ? "put back\n"
                  : "left to another copy of this tool that changed them too: the last to end puts "
                    "back what there was before the first\n");
  return 0;
}

namespace {

// FfCommand stores the addresses of these two modifiers, so they must live as long as its static
// command does.
const console::TModifier kGain{"--gain",
                               console::TModifier::EValue::Whole,
                               0,
                               100,
                               "from 0 to 100",
                               "usage: Tamric_Axiscope --ff N --gain 0..100\n",
                               nullptr,
                               "  --gain      with --ff N: G, the device's gain 0..100 %, until "
                               "interrupted\n"};
const console::TModifier kAutocentre{
    "--autocenter",
    console::TModifier::EValue::Whole,
    0,
    100,
    "from 0 to 100",
    "usage: Tamric_Axiscope --ff N --autocenter 0..100\n",
    nullptr,
    "  --autocenter  with --ff N: A, its autocentre 0..100 %, until interrupted\n"};

}  // namespace

// Built on the first call and shared by later ones, so the reference stays valid. RunFf calls it
// too, for the usage text after a bad effect.
const console::TCommand& FfCommand() {
  static const console::TCommand command{
      "--ff",
      "[--demo] --ff N [EFFECT [strength] [ms] [name=value ...] [--csv] | --probe]\n"
      "--ff N [--gain G] [--autocenter A] [--keep]",
      "  --ff N      play one force-feedback effect on controller N (strength\n"
      "              0..100, default 75; length in ms, default 1000; forces held to\n"
      "              30% unless cap=100), wait for it to end, erase it and exit;\n"
      "              EFFECT: rumble constant ramp square triangle sine saw-up\n"
      "              saw-down spring friction damper inertia, each with its\n"
      "              name=value parameters; without an effect, list what N supports\n"
      "              names: strength length delay direction start end period offset\n"
      "              phase attack attack-level fade fade-level strong weak trigger\n"
      "              repeat; for a condition coefficient, left-/right-coefficient,\n"
      "              saturation, left-/right-saturation, deadband, centre, each also\n"
      "              for one axis as x.NAME or y.NAME; cap (forces are held to 30%\n"
      "              unless cap=100)\n"
      "  --probe     with --ff N: what N takes of each effect, and how many it holds\n",
      console::EHolds::One,
      [](console::TArgs& args, console::TRequest& out) {
        if (!args.Index(out, console::IndexUsage("--ff"))) return false;
        // The effect, its strength and length, its name=value parameters:
        // anything out of range (a negative number too) is the command's to
        // refuse.
        if (args.Next() && std::strcmp(args.Next(), "--probe") == 0) {
          // Pushed as the first word, where RunFf looks for it, and stepped over so that Words
          // starts after it. It is recognised directly after the index.
          out.Words.push_back(args.Next());
          ++args.At;
        }
        args.Words(out.Words, 64);
        return true;
      },
      {&kGain, &kAutocentre, &console::kKeep, &console::kCsv},
      false,
      [](TdxInputManager* manager, int index, const console::TRequest& request) {
        // -1 lies outside the 0..100 both modifiers accept, so it can stand for not given.
        return RunFf(*manager, index, request.Words, static_cast<int>(request.Number("--gain", -1)),
                     static_cast<int>(request.Number("--autocenter", -1)), request.Has("--keep"),
                     request.Has("--csv"));
      }};
  return command;
}

// The name=value words are passed on unparsed, because names and ranges come from the driver and
// are known only once RunWheel has found the device.
const console::TCommand& WheelCommand() {
  static const console::TCommand command{
      "--wheel",
      "--wheel N [name=value ...] [--keep]",
      "  --wheel N   the wheel driver's own settings of controller N (lg4ff: range in\n"
      "              degrees, combine_pedals); with name=value, change them until\n"
      "              interrupted, then put them back\n",
      console::EHolds::One,
      [](console::TArgs& args, console::TRequest& out) {
        if (!args.Index(out, console::IndexUsage("--wheel"))) return false;
        args.Words(out.Words, 8);
        return true;
      },
      {&console::kKeep},
      false,
      [](TdxInputManager* manager, int index, const console::TRequest& request) {
        return RunWheel(*manager, index, request.Words, request.Has("--keep"));
      }};
  return command;
}

}  // namespace ff
