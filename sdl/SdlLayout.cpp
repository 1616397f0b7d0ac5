/*
 * Numbers a device's keys and absolute axes the way SDL does and translates between those numbers
 * and kernel codes. SdlLayout builds three maps from code to index, which the naming functions
 * then read in either direction; SdlLayoutOf feeds it from a device description. A code or index
 * that the maps lack comes out as an empty string.
 */
#include "sdl/SdlLayout.h"

#include "platform/dinput/code_names.h"

namespace sdl {

bool SdlDigitalHat(const dinput::TAxisValues* x, const dinput::TAxisValues* y) {
  if (!x && !y) return false;
  const auto unit = [](const dinput::TAxisValues* a) {
    return !a || (a->Min == -1 && a->Max == 1);
  };
  const auto bare = [](const dinput::TAxisValues* a) {
    return !a || (a->Fuzz == 0 && a->Flat == 0 && a->Resolution == 0);
  };
  // Both halves must pass the same test: an X of -1..1 with some fuzz beside a bare Y of 0..255
  // passes neither, and the pair stays two axes.
  return (unit(x) && unit(y)) || (bare(x) && bare(y));
}

TSdlLayout SdlLayout(const std::bitset<KEY_CNT>& keys,
                     const std::map<unsigned, dinput::TAxisValues>& abs) {
  TSdlLayout out;
  int next = 0;
  for (unsigned code = BTN_JOYSTICK; code < KEY_MAX; ++code)
    if (keys.test(code)) out.Buttons[code] = next++;
  for (unsigned code = 0; code < BTN_JOYSTICK; ++code)
    if (keys.test(code)) out.Buttons[code] = next++;

  // Hats are settled before axes because the axis loop skips the codes found in Hats. A pair
  // judged analog uses up no hat number, so with HAT0 analog, a digital HAT1 becomes h0.
  next = 0;
  for (unsigned x = ABS_HAT0X; x <= ABS_HAT3Y; x += 2) {
    const auto fx = abs.find(x), fy = abs.find(x + 1);
    const dinput::TAxisValues* px = fx == abs.end() ? nullptr : &fx->second;
    const dinput::TAxisValues* py = fy == abs.end() ? nullptr : &fy->second;
    if (!SdlDigitalHat(px, py)) continue;
    if (px) out.Hats[x] = next;
    if (py) out.Hats[x + 1] = next;
    ++next;
  }
  next = 0;
  for (const auto& [code, range] : abs)
    if (code < ABS_MAX && !out.Hats.count(code)) out.Axes[code] = next++;
  return out;
}

std::string SdlKeyName(const TSdlLayout& layout, unsigned code) {
  const auto b = layout.Buttons.find(code);
  return b == layout.Buttons.end() ? "" : "b" + std::to_string(b->second);
}

std::string SdlAbsName(const TSdlLayout& layout, unsigned code) {
  if (const auto h = layout.Hats.find(code); h != layout.Hats.end()) {
    const std::string hat = "h" + std::to_string(h->second);
    return (code - ABS_HAT0X) % 2 == 0 ? hat + ".8/" + hat + ".2" : hat + ".1/" + hat + ".4";
  }
  const auto a = layout.Axes.find(code);
  return a == layout.Axes.end() ? "" : "a" + std::to_string(a->second);
}

TSdlLayout SdlLayoutOf(const dinput::TNativeInfo& info) {
  std::bitset<KEY_CNT> keys;
  for (unsigned code : info.Buttons)
    if (code < KEY_CNT) keys.set(code);
  std::map<unsigned, dinput::TAxisValues> abs;
  for (const auto& a : info.Axes) abs[a.Code] = a.Values();
  return SdlLayout(keys, abs);
}

std::string KernelNameOf(const TSdlLayout& layout, char kind, int index) {
  const auto find = [&](const std::map<unsigned, int>& numbers, unsigned type) -> std::string {
    for (const auto& [code, n] : numbers)
      if (n == index) return dinput::CodeName(type, code);
    return "";
  };
  if (kind == 'b') return find(layout.Buttons, EV_KEY);
  if (kind == 'a') return find(layout.Axes, EV_ABS);
  // X codes are even and each Y is the next code, so clearing and setting the low bit names the
  // whole pair, whichever half is met first.
  for (const auto& [code, n] : layout.Hats)
    if (n == index)
      return "hat " + dinput::CodeName(EV_ABS, code & ~1u) + "/" +
             dinput::CodeName(EV_ABS, code | 1u);
  return "";
}

}  // namespace sdl
