/*
 * Lists a controller's LED-class lights, or sets them from LIGHT=VALUE words and normally puts
 * them back at the end. The command entry parses the index and words and hands them to RunLights,
 * which takes one snapshot of the lights and reads each word against it through ReadLightWord. The
 * lights are changed only once the whole list has passed, in the order given. After that the
 * values are either kept, or held until the wait ends and then undone.
 */
#include "parts/LightsCommand.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

#include "console/Console.h"
#include "parts/PadParts.h"
#include "platform/dinput/native.h"
#include "platform/signals.h"
#include "platform/text.h"

namespace parts {

namespace {

// Digits only, so a sign, a space or an empty string is refused. The limit of six digits keeps
// atoi within int: 999999 is the largest value. On refusal out is left as it was.
bool Number(const std::string& s, int& out) {
  if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out = std::atoi(s.c_str());
  return true;
}

}  // namespace

std::string ReadLightWord(const std::vector<dinput::TLight>& leds, const std::string& word,
                          std::string& name, int& brightness, std::vector<int>& intensities) {
  // The first '=' splits the word, and both sides must be non-empty: "=5" and "player-1=" are
  // refused here.
  const std::size_t eq = word.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == word.size())
    return "what is " + Printable(word) + "? (lights are LIGHT=VALUE)";
  const std::string light = word.substr(0, eq), value = word.substr(eq + 1);
  const dinput::TLight* found = nullptr;
  // With the light "player-1", a name ending in ":player-1" matches by its end. The strict size
  // test comes first so that the index of the colon cannot fall below zero.
  for (const auto& led : leds) {
    const bool whole = led.Name == light;
    const bool end = led.Name.size() > light.size() &&
                     led.Name[led.Name.size() - light.size() - 1] == ':' &&
                     led.Name.compare(led.Name.size() - light.size(), light.size(), light) == 0;
    if (!whole && !end) continue;
    // A second match by ending is ambiguous and refused, while an exact name replaces an earlier
    // match by ending and stops the search.
    if (found && !whole)
      return "which light is " + Printable(light) + "? (" + found->Name + " and " + led.Name + ")";
    found = &led;
    if (whole) break;
  }
  if (!found) return "the pad has no light " + Printable(light);
  name = found->Name;
  // The caller's vector may hold old values; leaving it empty is what marks a plain brightness.
  intensities.clear();
  if (value.find(',') == std::string::npos) {
    if (!Number(value, brightness))
      return "what is " + Printable(value) + "? (a brightness, or R,G,B)";
    return "";
  }
  // "255,0,64" gives three intensities, and an empty part as in "1,,2" is refused by Number. How
  // many there are is not checked here; RunLights passes them on to LightValueRefused.
  std::istringstream parts(value);
  for (std::string part; std::getline(parts, part, ',');) {
    int v = 0;
    if (!Number(part, v)) return "what is " + Printable(value) + "? (R,G,B: numbers)";
    intensities.push_back(v);
  }
  brightness = found->MaxBrightness;
  return "";
}

int RunLights(TdxInputManager& manager, int index, const std::vector<std::string>& args,
              bool keep) {
  dinput::IDirectInputDevice8A* device = manager.Joystick(index);
  if (!device || !dinput::NativeSourceOf(device)) return console::NoController(index);
  dinput::ILights* lights = dinput::LightsOf(device);
  const std::vector<dinput::TLight> leds =
      lights ? lights->Lights() : std::vector<dinput::TLight>{};
  // A null lights pointer also ends up here as an empty list, so below this point lights can be
  // used without a test.
  if (leds.empty()) {
    std::fprintf(
        stderr, "Tamric axiscope: controller %d has no lights in the kernel's LED class.\n", index);
    return 1;
  }
  if (args.empty()) {
    bool rootOnly = false;
    for (const auto& led : leds) {
      std::printf("%s%s\n", Printable(LedText(led)).c_str(),
                  led.Writable ? "" : ", only root may set it");
      // Remembered over the whole list so that the udev rule is printed once, after the last
      // light.
      rootOnly = rootOnly || !led.Writable;
    }
    if (rootOnly)
      std::printf("a udev rule lets the seat's users set them:\n%s\n",
                  lights->LightsRule().c_str());
    return 0;
  }
  // Every word is read and checked against its light before any light
  // changes: a refusal changes nothing.
  struct TSet {
    std::string Name;
    int Brightness = 0;
    std::vector<int> Intensities;
  };
  std::vector<TSet> sets;
  for (const std::string& word : args) {
    TSet set;
    std::string why = ReadLightWord(leds, word, set.Name, set.Brightness, set.Intensities);
    // ReadLightWord returns the full name, so this finds the light again by equality. The value is
    // judged before the permission, so a bad value is reported even for a light only root may set.
    for (const auto& led : leds)
      if (why.empty() && led.Name == set.Name) {
        why = dinput::LightValueRefused(led, set.Brightness, set.Intensities);
        if (why.empty() && !led.Writable)
          why = "only root may set " + led.Name + "; a udev rule lets the seat's users:\n" +
                lights->LightsRule();
      }
    if (!why.empty()) {
      std::fprintf(stderr, "Tamric axiscope: %s.\n", why.c_str());
      return 2;
    }
    sets.push_back(std::move(set));
  }
  // Each word added exactly one entry, so sets[i] and args[i] belong together. A light named twice
  // is set twice, and the later word wins.
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const TSet& set = sets[i];
    if (const dinput::TResult r = lights->SetLight(set.Name, set.Brightness, set.Intensities);
        !r.Done()) {
      lights->PutBackLights();  // nothing half done
      std::fprintf(stderr, "Tamric axiscope: %s.\n", r.Reason.c_str());
      return 2;
    }
    std::printf("%s set to %s\n", set.Name.c_str(), args[i].substr(args[i].find('=') + 1).c_str());
  }
  if (keep) {
    lights->KeepLights();
    std::printf("kept: they stay until changed or the pad is unplugged\n");
    return 0;
  }
  std::printf("put back when this ends (Ctrl+C); --keep keeps them\n");
  // The next call blocks, so buffered output has to go out first or a reader on a pipe would not
  // see it. The predicate turns true once the lights are gone, as when the pad is unplugged.
  console::Flush();
  console::HoldUntilEnd([lights] { return !lights->LightsPresent(); });
  if (!lights->PutBackLights())
    std::printf(
        "left to another copy of this tool that changed them too: the last to end puts back what "
        "there was before the first\n");
  return 0;
}

// Built once on the first call and returned by reference, so the entry outlives its callers. The
// run step dereferences the manager and therefore needs one.
const console::TCommand& LightsCommand() {
  static const console::TCommand command{
      "--lights",
      "--lights N [LIGHT=VALUE ...] [--keep]",
      "  --lights N  controller N's lights (player lamps, a colour lightbar); with\n"
      "              LIGHT=VALUE (a brightness, or R,G,B), set them until\n"
      "              interrupted, then put them back\n",
      console::EHolds::None,
      [](console::TArgs& args, console::TRequest& out) {
        if (!args.Index(out, console::IndexUsage("--lights"))) return false;
        args.Words(out.Words, 16);
        return true;
      },
      {&console::kKeep},
      false,
      [](TdxInputManager* manager, int index, const console::TRequest& request) {
        return RunLights(*manager, index, request.Words, request.Has("--keep"));
      }};
  return command;
}

}  // namespace parts
