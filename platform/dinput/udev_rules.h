// Is an event node a game controller? Decided from the node's capabilities
// alone: udev's joystick rules (its input_id builtin, which SDL, Steam and
// most games follow), with this program's listing policy on top. No kernel
// is needed, so a table of real devices' capability sets can test both.
#pragma once

#include <linux/input.h>

#include <bitset>
#include <map>
#include <string>
#include <vector>

namespace dinput::evdev {

struct TCapabilities {
  std::bitset<KEY_CNT> Keys;
  std::bitset<ABS_CNT> Abs;
  std::bitset<INPUT_PROP_CNT> Props;
};

// The udev id-input hwdb block that would mark the device a joystick,
// whether or not udev's rules do already.
enum class EUdevFix {
  None,                     // none may (a keyboard, a mouse, a tablet, motion sensors)
  Joystick,                 // ID_INPUT_JOYSTICK=1
  JoystickNotAccelerometer  // the same, and ID_INPUT_ACCELEROMETER=0 (X, Y, Z and no button)
};

struct TUdevVerdict {
  bool Joystick = false;  // udev marks it ID_INPUT_JOYSTICK=1
  std::string Reason;     // why, or why not, in a user's words
  EUdevFix Fix = EUdevFix::None;
};

// udev's joystick rules (systemd's src/udev/udev-builtin-input_id.c,
// test_pointers) on the capabilities.
TUdevVerdict UdevJoystickVerdict(const TCapabilities& caps);

// What games see of a node: udev's database where udev has handled the node
// (its database has an entry for it, whatever it says), udev's rules on the
// capabilities where it has not (yet); the rules say why either way.
struct TNodeVerdict {
  bool Handled = false;   // udev's database has the node
  bool Joystick = false;  // what games see: ID_INPUT_JOYSTICK=1
  TUdevVerdict Rules;     // udev's rules on the capabilities
};
TNodeVerdict UdevVerdictOfNode(const TCapabilities& caps,
                               const std::map<std::string, std::string>& properties);

// The listing policy over udev's verdict: a joystick with at least two
// controls, never a keyboard, a mouse or a pointer. Pedals with X, Y and Z
// and no button, which udev takes for an accelerometer, are listed all the
// same: they are controllers to test, and the diagnosis says why games do
// not see them.
bool IsGameController(const TCapabilities& caps);
// Whether it has a keyboard's keys (KEY_ESC up to BTN_MISC): every one of
// them a user could read through a joystick's seat access.
bool HasKeyboardKeys(const TCapabilities& caps);

// The capabilities sysfs lists for an event node (/dev/input/eventN, or
// eventN): what udev's rules read, known before anyone opens the node.
// False where sysfs cannot say (the node is gone).
bool SysfsCapabilities(const std::string& node, TCapabilities& out);

// A capability bitmap as sysfs writes it (capabilities/key, abs and the
// properties file): hexadecimal words of the kernel's long, the most
// significant first, separated by blanks. Bits past the set are ignored.
template <std::size_t N>
bool ParseSysfsBitmap(const std::string& text, std::bitset<N>& out);

template <std::size_t N>
bool ParseSysfsBitmap(const std::string& text, std::bitset<N>& out) {
  std::vector<unsigned long long> words;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && (text[at] == ' ' || text[at] == '\n')) ++at;
    if (at >= text.size()) break;
    std::size_t end = at;
    unsigned long long word = 0;
    for (; end < text.size() && text[end] != ' ' && text[end] != '\n'; ++end) {
      const char c = text[end];
      const int digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'f' ? c - 'a' + 10
                        : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                               : -1;
      if (digit < 0 || end - at >= 16) return false;
      word = word << 4 | static_cast<unsigned>(digit);
    }
    words.push_back(word);
    at = end;
  }
  if (words.empty()) return false;
  out.reset();
  const std::size_t bitsPerWord = sizeof(long) * 8;
  for (std::size_t w = 0; w < words.size(); ++w) {
    const unsigned long long word = words[words.size() - 1 - w];
    for (std::size_t b = 0; b < bitsPerWord; ++b)
      if ((word >> b) & 1u && w * bitsPerWord + b < N) out.set(w * bitsPerWord + b);
  }
  return true;
}

}  // namespace dinput::evdev
