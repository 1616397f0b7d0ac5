/*
 * Sets, restores and prints the axis values that the kernel applies to a controller, for use from
 * the terminal. Setting and restoring share one path: HeldSource acquires the controller, then
 * ApplyTunes checks the new values of the whole request before it writes the first one. Printing
 * the hwdb block reads the values and skips that path. Exit codes follow one scheme: 2 where
 * ApplyTunes or the argument parsing refuses the input, 1 where a later step fails. The command
 * objects at the end tie the option words to these functions.
 */
#include "tune/TuneCommand.h"

#include <libevdev/libevdev.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "console/Console.h"
#include "measure/Format.h"
#include "platform/dinput/code_names.h"
#include "platform/dinput/native.h"
#include "tune/Hwdb.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace tune {
namespace {

using console::NoController;

// The controller's native side and tuning, held by this program when nobody
// else holds it; empty (said) when there is none, it cannot be tuned, or
// another copy of this program holds it (its fuzz would overwrite a tune
// when it lets go).
dinput::TAbilities HeldSource(TdxInputManager& manager, int index, int& exitCode) {
  IDirectInputDevice8A* device = manager.Joystick(index);
  const dinput::TAbilities abilities = dinput::AbilitiesOf(device);
  // An empty result is the sign of failure, and callers test Native for it. The exit code travels
  // separately through exitCode, so it has to be set before each empty return.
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
  // This is the one result that stops the tune. Others pass, such as S_FALSE, which DirectInput
  // gives for a device that is already acquired.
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

// The map serves as a set of codes: its values are not read. What is printed comes from info, so
// the lines after a change show what the device reports and not what was asked for.
void PrintAxes(const dinput::TNativeInfo& info,
               const std::map<unsigned, dinput::TAxisValues>& only) {
  for (const auto& axis : info.Axes)
    if (only.count(axis.Code)) std::printf("%s\n", InfoAxisLine(axis).c_str());
}

// Sets each axis, after checking them all: one refused value changes
// nothing. Prints the axes before and after.
int ApplyTunes(const dinput::TAbilities& device, int index,
               const std::map<unsigned, dinput::TAxisTune>& tunes) {
  // Native and Tuning are used without a test here. HeldSource gives both or neither, and its
  // callers stop when Native is missing.
  dinput::INativeSource& source = *device.Native;
  const dinput::TNativeInfo before = source.NativeInfo();
  std::map<unsigned, dinput::TAxisValues> next;
  for (const auto& [code, tune] : tunes) {
    const dinput::TNativeAxis* axis = nullptr;
    for (const auto& a : before.Axes)
      if (a.Code == code) axis = &a;
    if (!axis) {
      std::fprintf(stderr, "Tamric axiscope: controller %d has no %s.\n", index,
                   dinput::CodeName(EV_ABS, code).c_str());
      return 2;
    }
    // Fields left empty take the axis's present value. With 0:1023:0:4:8 now, ABS_Z=:::0:0 gives
    // 0:1023:0:0:0. The check then sees five complete values, so a new minimum is judged beside
    // the maximum that stays.
    next[code] = tune.Over(axis->Values());
    if (const std::string fault = dinput::CheckAxisValues(next[code]); !fault.empty()) {
      std::fprintf(stderr, "Tamric axiscope: %s: %s; nothing was changed.\n", axis->Name.c_str(),
                   fault.c_str());
      return 2;
    }
  }
  std::printf("before:\n");
  PrintAxes(before, next);
  // Writing waits until the loop above has passed every axis. The map is ordered, so axes are set
  // by rising code; if the device refuses one, those before it keep their new values and no
  // "after" lines are printed.
  for (const auto& [code, values] : next) {
    const dinput::TAxisTune all = dinput::TAxisTune::Every(values);
    if (const dinput::TResult r = device.Tuning->TuneAxis(code, all); !r.Done()) {
      std::fprintf(stderr, "Tamric axiscope: %s\n", r.Reason.c_str());
      return 1;
    }
  }
  std::printf("after:\n");
  // The information is asked for again because before is a copy taken ahead of the writes.
  PrintAxes(source.NativeInfo(), next);
  return 0;
}

}  // namespace

// --tune N CODE=min:max:res:fuzz:flat ...
int RunTune(TdxInputManager& manager, int index, const std::vector<std::string>& args) {
  // The arguments are parsed in full before the controller is looked up, so a typing mistake ends
  // with exit code 2 and leaves the device alone.
  std::map<unsigned, dinput::TAxisTune> tunes;
  for (const std::string& arg : args) {
    const std::size_t eq = arg.find('=');
    // A missing "=" and an unknown name both end as -1 and share one message. Zero is a real code
    // (ABS_X), which is why the test below is for less than zero.
    const int code =
        eq == std::string::npos ? -1 : dinput::CodeFromName(EV_ABS, arg.substr(0, eq), ABS_MAX);
    std::string error;
    dinput::TAxisTune tune;
    if (code < 0) {
      error = "expected CODE=min:max:res:fuzz:flat (CODE an axis such as ABS_X)";
    } else if (tunes.count(static_cast<unsigned>(code))) {
      // Which of the two was meant is not ours to guess.
      error = dinput::CodeName(EV_ABS, static_cast<unsigned>(code)) + " is given twice";
    } else {
      // The return value is not used: the branches all report through error, and an empty string
      // means the argument was accepted.
      dinput::ParseAxisTune(arg.substr(eq + 1), tune, error);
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
  // The defaults become complete tunes and go through ApplyTunes like typed ones, so they are
  // checked and printed before and after in the same way.
  std::map<unsigned, dinput::TAxisTune> tunes;
  for (const auto& [code, v] : defaults) tunes[code] = dinput::TAxisTune::Every(v);
  return ApplyTunes(device, index, tunes);
}

// --hwdb N: the block that keeps the controller's values now.
int RunHwdb(TdxInputManager& manager, int index) {
  // HeldSource is not needed here, since nothing is set: a controller with a native side but no
  // tuning will do as well.
  IDirectInputDevice8A* device = manager.Joystick(index);
  dinput::INativeSource* source = device ? dinput::NativeSourceOf(device) : nullptr;
  if (!source) return NoController(index);
  DIJOYSTATE2 state{};
  manager.GetJoyState(index, state);
  const dinput::TNativeInfo info = source->NativeInfo();
  std::map<unsigned, dinput::TAxisValues> axes;
  for (const auto& axis : info.Axes) axes[axis.Code] = axis.Values();
  // The first line starts with "#", which hwdb files treat as a comment, so the output can be
  // pasted into the named file as it is.
  std::printf("# for %s\n%s", tune::kHwdbFile,
              tune::HwdbBlock(info.Name, info.Bus, info.Vendor, info.Product, axes).c_str());
  return 0;
}

// The object is built at the first call and lives until the program ends, so callers may keep the
// reference. The same holds for the two commands below.
const console::TCommand& TuneCommand() {
  static const console::TCommand command{
      "--tune",
      "[--demo] --tune N CODE=min:max:res:fuzz:flat ...",
      "  --tune N    set axes of controller N for every program until it is\n"
      "              unplugged, e.g. ABS_Z=:::0:0 (no smoothing, no dead zone);\n"
      "              empty fields stay; prints the axes before and after\n",
      console::EHolds::One,
      [](console::TArgs& args, console::TRequest& out) {
        // The index is taken first, so N has to stand before the CODE words.
        if (!args.Index(out, console::IndexUsage("--tune"))) return false;
        args.Words(out.Words, ~std::size_t{0});
        // An index with no tune after it is refused while the command line is parsed, before
        // RunTune is called.
        if (out.Words.empty())
          return args.Usage(
              "usage: Tamric_Axiscope --tune <device index> CODE=min:max:res:fuzz:flat ...\n");
        return true;
      },
      {},
      false,
      [](TdxInputManager* manager, int index, const console::TRequest& request) {
        return RunTune(*manager, index, request.Words);
      }};
  return command;
}

// There is no parsing function because nothing follows N, and the handler leaves its request
// argument unnamed for the same reason.
const console::TCommand& HwdbCommand() {
  static const console::TCommand command{
      "--hwdb",
      "--hwdb N",
      "  --hwdb N    print the udev hwdb block of controller N's values now, which\n"
      "              keeps them at every plug-in once installed\n",
      console::EHolds::One,
      nullptr,
      {},
      false,
      [](TdxInputManager* manager, int index, const console::TRequest&) {
        return RunHwdb(*manager, index);
      }};
  return command;
}

// Unlike the panel's button for defaults, which fills in the table, this command writes the values
// to the device at once.
const console::TCommand& DefaultsCommand() {
  static const console::TCommand command{
      "--defaults",
      "--defaults N",
      "  --defaults N  put back controller N's values from when it was plugged in\n",
      console::EHolds::One,
      nullptr,
      {},
      false,
      [](TdxInputManager* manager, int index, const console::TRequest&) {
        return RunDefaults(*manager, index);
      }};
  return command;
}

}  // namespace tune
