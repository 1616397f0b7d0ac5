/*
 * Reads and sets the lights under a device's leds/ folder in sysfs, and gives them back their
 * earlier values. An event node leads to a device folder, and that folder's path keys the shared
 * journal entry. A change reads the lights, checks the request against what was read, joins the
 * journal with a text of their values, and only then writes to sysfs. Letting go and recovering
 * both take the entry out of the journal first and then write its lines back through the same
 * parser that checked them. No state is held here between calls: it lives in sysfs and the
 * journal.
 */
#include "platform/dinput/evdev/led_settings.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/dinput/evdev/settings_journal.h"

namespace dinput::evdev {

namespace {

constexpr const char* kMagic = "tamric-axiscope leds 1";
constexpr std::size_t kMaxEntryBytes = 4096;

// A file that cannot be opened gives "", and so does a line over 256 bytes, so callers treat both
// as a missing value. Number then refuses it.
std::string ReadLine(const std::string& path) {
  std::ifstream in(path);
  std::string value;
  std::getline(in, value);
  return value.size() <= 256 ? value : std::string();
}

// Digits only, at most six, so the largest value is 999999 and atoi cannot overflow an int. A
// sign, a space or an empty text is refused, and `out` then keeps what it had.
bool Number(const std::string& s, int& out) {
  if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out = std::atoi(s.c_str());
  return true;
}

// A light's name as the class lists it: one path component, never "." or "..".
bool SafeName(const std::string& name) {
  return !name.empty() && name.size() < 128 && name.find('/') == std::string::npos && name != "." &&
         name != "..";
}

std::string Joined(const std::vector<int>& values) {
  std::string text;
  for (int v : values) text += (text.empty() ? "" : " ") + std::to_string(v);
  return text;
}

bool WriteValue(const std::string& path, const std::string& value) {
  std::ofstream out(path);
  out << value;
  // The stream buffers, so a driver's refusal shows only when the bytes go out. Without the flush
  // the result would be read before the write happened.
  out.flush();
  return static_cast<bool>(out);
}

// A sysfs folder an entry may name: a device's, never one found by going up.
bool SafeFolder(const std::string& folder) {
  return folder.rfind("/sys/devices/", 0) == 0 && folder.find("/../") == std::string::npos &&
         folder.find(' ') == std::string::npos;
}

// The lights to put back, a line each: "led NAME BRIGHTNESS [INTENSITY ...]".
bool ReadLedLines(const std::string& values, std::vector<TLight>& out) {
  // Serves both as the journal's check and as the reader when lights are put back, so one bad line
  // refuses the whole text. "led input7:rgb:indicator 255 0 0 128" gives brightness 255 and
  // intensities 0, 0 and 128; without further numbers the intensities stay empty and the colour is
  // left alone later. An empty text is valid and holds no lights.
  std::istringstream in(values);
  std::string line, word;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    TLight led;
    std::string value;
    // Only a light's name and numbers: never a path from the file.
    if (!(fields >> word >> led.Name >> value) || word != "led" || !SafeName(led.Name) ||
        !Number(value, led.Brightness))
      return false;
    while (fields >> value) {
      int v = 0;
      if (!Number(value, v)) return false;
      led.Intensities.push_back(v);
    }
    out.push_back(std::move(led));
  }
  return true;
}

TSharedJournal JournalOf(const std::string& folder) {
  // The check runs on both halves of an entry, the device folder and the lines of values, because
  // both end up in paths that are written to.
  return TSharedJournal(JournalPath(folder, "leds"), kMagic, kMaxEntryBytes,
                        [](const std::string& device, const std::string& values) {
                          std::vector<TLight> leds;
                          return SafeFolder(device) && ReadLedLines(values, leds);
                        });
}

void PutBack(const TSharedEntry& entry) {
  std::vector<TLight> leds;
  if (!ReadLedLines(entry.Values, leds)) return;
  for (const TLight& led : leds) {
    // The folder comes from the entry, not from a new lookup, so the values go to the device they
    // were read from. A write that fails does not stop the lights after it.
    const std::string dir = entry.Device + "/leds/" + led.Name;
    // The colour first: brightness scales it as it is written.
    if (!led.Intensities.empty()) WriteValue(dir + "/multi_intensity", Joined(led.Intensities));
    WriteValue(dir + "/brightness", std::to_string(led.Brightness));
  }
}

// What to put back of a light. hid-playstation lights a DualSense's bar
// blue (0 0 128) as it binds it without telling the LED class, which says
// 0 0 0 until someone sets it: that blue is what the pad shows then.
TLight ToPutBack(const std::string& folder, TLight led) {
  const std::string driver = [&] {
    char target[PATH_MAX];
    // readlink adds no terminator, so one byte is kept back for it. The link's last component is
    // the driver's name; without a link the name is "" and the light stays as read.
    const ssize_t n = readlink((folder + "/driver").c_str(), target, sizeof(target) - 1);
    if (n <= 0) return std::string();
    target[n] = '\0';
    const char* base = std::strrchr(target, '/');
    return std::string(base ? base + 1 : target);
  }();
  // all_of is also true for an empty list, but the colour test beside it needs three colours, and
  // ReadLeds keeps colours only with as many intensities. The 14 in the name test is the length of
  // ":rgb:indicator", and a name must have something before it.
  const bool untouched =
      std::all_of(led.Intensities.begin(), led.Intensities.end(), [](int v) { return v == 0; });
  if (driver == "playstation" && led.Colours == std::vector<std::string>{"red", "green", "blue"} &&
      untouched && led.Name.size() > 14 &&
      led.Name.compare(led.Name.size() - 14, 14, ":rgb:indicator") == 0)
    led.Intensities = {0, 0, 128};
  return led;
}

}  // namespace

std::string LedFolder(const std::string& node) {
  const std::size_t slash = node.rfind('/');
  // "/dev/input/event5" and a bare "event5" both give "event5". The name must be "event" and at
  // least one digit, so "js0" or "event" alone has no folder.
  const std::string event = node.substr(slash == std::string::npos ? 0 : slash + 1);
  if (event.rfind("event", 0) != 0 || event.size() == 5 ||
      event.find_first_not_of("0123456789", 5) != std::string::npos)
    return {};
  char real[PATH_MAX];
  // The first "device" is the input device and the second is what it hangs from. realpath resolves
  // the links, which gives the /sys/devices path that SafeFolder asks of an entry.
  if (!realpath(("/sys/class/input/" + event + "/device/device").c_str(), real)) return {};
  return LedFolderOf(real);
}

std::string LedFolderOf(const std::string& device) {
  if (device.empty()) return {};
  if (access((device + "/leds").c_str(), F_OK) == 0) return device;
  // xpad hangs its lights from the USB device, above the interface its
  // input device hangs from.
  const std::string usb = device.substr(0, device.rfind('/'));
  if (access((usb + "/idVendor").c_str(), F_OK) == 0 && access((usb + "/leds").c_str(), F_OK) == 0)
    return usb;
  return {};
}

std::vector<TLight> ReadLeds(const std::string& folder) {
  std::vector<TLight> out;
  if (folder.empty()) return out;
  std::vector<std::string> names;
  if (DIR* d = opendir((folder + "/leds").c_str())) {
    while (const dirent* e = readdir(d))
      if (SafeName(e->d_name) && e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(d);
  }
  // readdir gives no fixed order, so sorting keeps the list and the journal's lines the same from
  // one read to the next.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string dir = folder + "/leds/" + name;
    TLight led;
    led.Name = name;
    // A light without a readable brightness and maximum is left out, so it can neither be set nor
    // be journaled.
    if (!Number(ReadLine(dir + "/brightness"), led.Brightness) ||
        !Number(ReadLine(dir + "/max_brightness"), led.MaxBrightness))
      continue;
    std::istringstream colours(ReadLine(dir + "/multi_index")),
        intensities(ReadLine(dir + "/multi_intensity"));
    for (std::string c; colours >> c;) led.Colours.push_back(c);
    for (std::string v; intensities >> v;) {
      int n = 0;
      if (Number(v, n)) led.Intensities.push_back(n);
    }
    // Intensities count by position, one for each colour. If the counts differ, say three colours
    // and two readable numbers, no pairing can be relied on, and the light is treated as one with
    // brightness only.
    if (led.Colours.size() != led.Intensities.size()) led.Colours.clear(), led.Intensities.clear();
    led.Writable = access((dir + "/brightness").c_str(), W_OK) == 0;
    out.push_back(std::move(led));
  }
  return out;
}

TResult SetLed(const std::string& folder, const std::string& name, int brightness,
               const std::vector<int>& intensities) {
  // Read afresh, so the checks and the journal use the values of this moment. The refusals up to
  // the journal step leave the device as it was.
  const std::vector<TLight> leds = ReadLeds(folder);
  const auto it =
      std::find_if(leds.begin(), leds.end(), [&](const TLight& l) { return l.Name == name; });
  if (it == leds.end()) return Refused(EINVAL, "the pad has no light " + name);
  if (std::string why = LightValueRefused(*it, brightness, intensities); !why.empty())
    return Refused(EINVAL, why);
  if (!it->Writable)
    return Refused(EACCES, "only root may set " + folder + "/leds/" + name +
                               "; a udev rule lets the seat's users:\n" + LedsRule(folder));
  // Every light's value goes to the journal before the first change; a
  // change without a journal would be a change for good. Where another
  // copy changed them first, what it found is what comes back.
  if (JournalPath(folder, "leds").empty())
    return Refused(EACCES,
                   "no private state folder to keep the lights to put back in: nothing changed");
  // Covers the whole pad, not just the light being set, so a later change to another light has its
  // old value kept as well. Each line has the form that ReadLedLines takes back.
  if (!JournalOf(folder).Join(folder, [&] {
        std::string text;
        for (const TLight& l : leds) {
          const TLight back = ToPutBack(folder, l);
          text += "led " + back.Name + " " + std::to_string(back.Brightness) +
                  (back.Intensities.empty() ? "" : " " + Joined(back.Intensities)) + "\n";
        }
        return text;
      }))
    return Refused(EIO, "the lights to put back could not be kept: nothing changed");
  const std::string dir = folder + "/leds/" + name;
  // Colour before brightness, as in PutBack. Empty intensities leave the colour alone. If the
  // colour goes through and the brightness is refused, the colour stays changed until the
  // journal's values are put back.
  if (!intensities.empty() && !WriteValue(dir + "/multi_intensity", Joined(intensities)))
    return Refused(errno, "the driver refused " + name + "'s colour: " + std::strerror(errno));
  if (!WriteValue(dir + "/brightness", std::to_string(brightness)))
    return Refused(errno, "the driver refused " + name + "'s brightness: " + std::strerror(errno));
  return Done();
}

bool RestoreLeds(const std::string& folder) {
  TSharedEntry entry;
  // Lights are written only when Leave hands the entry over. False means that nothing was written.
  if (!JournalOf(folder).Leave(entry)) return false;
  PutBack(entry);
  return true;
}

void KeepLeds(const std::string& folder) { JournalOf(folder).Keep(); }

bool RecoverLeds(const std::string& node) {
  const std::string folder = LedFolder(node);
  TSharedEntry entry;
  // The folder is found from the node as it is now, and Recover is given it to compare with the
  // entry. Without a folder the journal is not touched.
  if (folder.empty() || !JournalOf(folder).Recover(folder, entry)) return false;
  PutBack(entry);
  return true;
}

std::string LedsRule(const std::string& folder) {
  unsigned bus = 0, vendor = 0, product = 0;
  if (!HidIdOf(folder, bus, vendor, product)) {
    // A USB device's own lights: matched by its ids.
    const std::string id[] = {ReadLine(folder + "/idVendor"), ReadLine(folder + "/idProduct")};
    // The ids go into the rule's text as they are, so each must be exactly four hex digits. A
    // missing file reads as "" and gives no rule.
    for (const std::string& hex : id)
      if (hex.size() != 4 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return {};
    return PlugdevRule("70-pad-lights.rules",
                       "ACTION==\"add\", SUBSYSTEM==\"leds\", ATTRS{idVendor}==\"" + id[0] +
                           "\", ATTRS{idProduct}==\"" + id[1] + "\"",
                       {"brightness"});
  }
  char match[96];
  // A HID device is named bus:vendor:product.instance in upper-case hex, hence %04X. Ids 3, 0x54c
  // and 0xce6 give "0003:054C:0CE6.*"; the star stands for the instance number, which changes when
  // the pad is plugged in again.
  std::snprintf(match, sizeof(match),
                "ACTION==\"add\", SUBSYSTEM==\"leds\", KERNELS==\"%04X:%04X:%04X.*\"", bus, vendor,
                product);
  return PlugdevRule("70-pad-lights.rules", match, {"brightness", "multi_intensity"});
}

}  // namespace dinput::evdev
