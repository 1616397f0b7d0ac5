/*
 * Examines one event node and reports, as a list of checks, what could keep games from using the
 * controller. Diagnose gathers the facts from sysfs, udev's database, the HID descriptor, the node
 * itself and joydev, then hands them to the functions that judge them. HatsAndCodes,
 * UdevClassification and JoydevCorrection work on values passed in, so they need no device. The
 * seat access functions write the udev rules that the access checks offer as a remedy.
 * DiagnosisText finally lays the finished list out for the terminal.
 */
#include "diagnose/Diagnosis.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <linux/joystick.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "diagnose/HidDescriptor.h"
#include "diagnose/UdevVerdict.h"
#include "platform/dinput/code_names.h"
#include "platform/dinput/kernel_node.h"
#include "platform/text.h"
#include "platform/udev_db.h"
#include "sdl/SdlGuid.h"
#include "sdl/SdlReference.h"
#include "tune/Hwdb.h"

namespace diagnose {

using sdl::SdlAbsName;
using sdl::SdlGuid;
using sdl::SdlGuidText;
using sdl::SdlKeyName;
using sdl::SdlLayout;
using sdl::TSdlLayout;
namespace {

// Reads at most `limit` bytes, and binary, because the HID descriptor read through here may hold
// zero bytes. A file that cannot be opened gives "", the same as an empty one, so callers treat
// both as "not there".
std::string ReadSmall(const std::string& path, std::size_t limit = 65536) {
  std::ifstream in(path, std::ios::binary);
  std::string text(limit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(limit));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// The sysfs id files hold bare hexadecimal digits: "0003" and a newline gives 3. A missing file
// gives 0, which is not told apart from a real 0.
unsigned Hex(const std::string& path) {
  return static_cast<unsigned>(std::strtoul(Trim(ReadSmall(path, 32)).c_str(), nullptr, 16));
}

// How this user may open a node: owner, a seat ACL (uaccess), a group, or
// not at all. `without`: the verdict when it cannot be read.
TCheck Access(const std::string& title, const std::string& node, const std::string& rules,
              EVerdict without, const std::string& whatFor, bool writeNeeded = true) {
  TCheck c;
  c.Title = title;
  struct stat st {};
  if (stat(node.c_str(), &st) != 0) {
    c.Verdict = EVerdict::Warning;
    c.Facts = node + " is not there";
    return c;
  }
  // access leaves the judgement to the kernel, so ACLs count as well as the mode bits.
  const bool rw = access(node.c_str(), R_OK | W_OK) == 0;
  const bool r = rw || access(node.c_str(), R_OK) == 0;
  std::string by;
  // The order matters: the first reason that fits is the one named. The ACL comes before the
  // group, because on a node with an ACL the group bits of the mode show the ACL's mask rather
  // than the group's own rights. With a size of 0, getxattr only returns the attribute's length,
  // so a result above 0 means there is an ACL.
  if (geteuid() == 0) {
    by = "root";
  } else if (st.st_uid == geteuid()) {
    by = "its owner";
  } else if (getxattr(node.c_str(), "system.posix_acl_access", nullptr, 0) > 0 && r) {
    by = "a seat ACL (uaccess)";
  } else if (r) {
    // A group id with no entry in the group database gives null; the number is shown instead.
    const group* g = getgrgid(st.st_gid);
    // Compares the bits for others with the access found: 06 for read and write, 04 for read only.
    // A node of mode 0666 is open to everyone, while one of mode 0660 that this user can open is
    // credited to its group.
    const bool everyone = (st.st_mode & (rw ? 06 : 04)) == (rw ? 06u : 04u);
    by = everyone ? "its mode bits, to everyone"
                  : "the group " + std::string(g ? g->gr_name : std::to_string(st.st_gid));
  }
  c.Facts = node + ": " +
            (rw  ? "read and write"
             : r ? "read only"
                 : "no access") +
            (by.empty() ? "" : ", granted by " + by);
  // An unreadable node gets the caller's verdict, since losing the event node is worse than losing
  // the js node. A node that can only be read is a warning, unless the caller said that writing is
  // not needed, as for motion sensors.
  if (!r) {
    c.Verdict = without;
    c.Facts += " (" + whatFor + ")";
  } else if (!rw && writeNeeded) {
    c.Verdict = EVerdict::Warning;
    c.Facts += " (writing is needed for force feedback)";
  }
  if (c.Verdict != EVerdict::Ok)
    c.Fix =
        "a udev rule that gives the user at the seat access (never the input group, which "
        "reads every keyboard), then udevadm control --reload and a replug:\n" +
        rules;
  return c;
}

// Whether this process has the node open on a descriptor other than `probe`:
// then the hold is its own.
bool OpenHere(const std::string& node, int probe) {
  bool found = false;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (dirent* e = readdir(d)) {
      // Passes over "." and "..", the caller's own probe, and the descriptor that opendir itself
      // uses to list the folder.
      if (e->d_name[0] == '.' || std::atoi(e->d_name) == probe || std::atoi(e->d_name) == dirfd(d))
        continue;
      char target[256];
      const ssize_t n = readlinkat(dirfd(d), e->d_name, target, sizeof(target) - 1);
      // readlinkat writes no terminating zero, so the string is built from the length returned.
      // The comparison is of text: the node must be spelled as the kernel spells the open file's
      // path.
      if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == node) found = true;
    }
    closedir(d);
  }
  return found;
}

std::string Join(const std::vector<std::string>& parts, const char* with) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : with) + p;
  return out;
}

std::string KeyName(unsigned code) { return dinput::CodeName(EV_KEY, code); }

// "b0-b11 BTN_TRIGGER...BTN_BASE6": runs of consecutive codes with
// consecutive numbers.
std::string Runs(const std::map<unsigned, int>& byCode, const char* prefix,
                 std::string (*name)(unsigned)) {
  // The map is ordered by code, but the text must follow SDL's numbers, so the pairs are turned
  // round and sorted by number first.
  std::vector<std::pair<int, unsigned>> byIndex;
  for (const auto& [code, index] : byCode) byIndex.emplace_back(index, code);
  std::sort(byIndex.begin(), byIndex.end());
  std::vector<std::string> parts;
  for (std::size_t i = 0; i < byIndex.size();) {
    std::size_t j = i;
    // A run goes on only while number and code both rise by one. Codes 0x120, 0x121 and 0x130
    // numbered 0, 1 and 2 give "b0-b1" with the first and last names, then "b2" on its own, as the
    // code jumps there.
    while (j + 1 < byIndex.size() && byIndex[j + 1].first == byIndex[j].first + 1 &&
           byIndex[j + 1].second == byIndex[j].second + 1)
      ++j;
    const std::string first = prefix + std::to_string(byIndex[i].first);
    parts.push_back(j == i ? first + " " + name(byIndex[i].second)
                           : first + "-" + prefix + std::to_string(byIndex[j].first) + " " +
                                 name(byIndex[i].second) + "..." + name(byIndex[j].second));
    // Continues after the run's last member, so each control is listed once.
    i = j + 1;
  }
  return Join(parts, ", ");
}

std::string AbsNameOf(unsigned code) { return AbsCodeName(code); }

}  // namespace

std::string AbsCodeName(unsigned code) { return dinput::CodeName(EV_ABS, code); }

std::string SdlControlsText(const TSdlLayout& layout) {
  // The layout maps each code to its hat; this turns it round so that the codes of one hat stand
  // together, as in "h0 ABS_HAT0X/ABS_HAT0Y".
  std::map<int, std::vector<unsigned>> hats;
  for (const auto& [code, hat] : layout.Hats) hats[hat].push_back(code);
  std::vector<std::string> hatParts;
  for (const auto& [hat, codes] : hats) {
    std::vector<std::string> names;
    for (unsigned code : codes) names.push_back(AbsCodeName(code));
    hatParts.push_back("h" + std::to_string(hat) + " " + Join(names, "/"));
  }
  const auto part = [](const char* what, const std::string& list) {
    return std::string(what) + (list.empty() ? "none" : list);
  };
  return part("axes: ", Runs(layout.Axes, "a", &AbsNameOf)) + "; " +
         part("hats: ", Join(hatParts, ", ")) + "; " +
         part("buttons: ", Runs(layout.Buttons, "b", &KeyName));
}

TCheck HatsAndCodes(const std::map<unsigned, dinput::TAxisValues>& abs, int declaredHats) {
  TCheck c;
  c.Title = "Hats are hats, and axes are on codes games read";
  // Only axes and hats are judged here, so the layout is worked out with no keys at all.
  std::bitset<KEY_CNT> none;
  const TSdlLayout sdl = SdlLayout(none, abs);
  std::vector<std::string> found, fixes;
  const auto warn = [&](const std::string& what) {
    c.Verdict = EVerdict::Warning;
    found.push_back(what);
  };
  int hats = 0;
  // Hat codes come in pairs, X on the even code and Y on the next, so steps of two visit the four
  // possible hats. A pair with just one code present still counts as a hat, and is warned about
  // below.
  for (unsigned x = ABS_HAT0X; x <= ABS_HAT3Y; x += 2) {
    const bool hx = abs.count(x), hy = abs.count(x + 1);
    if (!hx && !hy) continue;
    ++hats;
    const std::string pair = AbsCodeName(x) + "/" + AbsCodeName(x + 1);
    if (hx != hy)
      warn(AbsCodeName(hx ? x : x + 1) + " without " + AbsCodeName(hx ? x + 1 : x) +
           ": half a hat, which moves on one line only");
    // The code that is present stands for the pair. When the layout did not put it among the hats,
    // its range is quoted, as that and the fuzz, flat and resolution are what made SDL take it for
    // an axis.
    if (!sdl.Hats.count(hx ? x : x + 1)) {
      const dinput::TAxisValues& r = abs.at(hx ? x : x + 1);
      warn(pair + " range " + std::to_string(r.Min) + ".." + std::to_string(r.Max) +
           " with fuzz, flat or resolution: SDL takes it for axes (" +
           SdlAbsName(sdl, hx ? x : x + 1) + (hx && hy ? ", " + SdlAbsName(sdl, x + 1) : "") +
           "), not for a hat");
      fixes.push_back(
          "SDL_LINUX_DIGITAL_HATS=1 (SDL 2) or SDL_JOYSTICK_LINUX_DIGITAL_HATS=1 "
          "(SDL 3) in a game's environment makes SDL treat every hat code as a hat");
    }
  }
  for (const auto& [code, r] : abs) {
    const bool hatCode = code >= ABS_HAT0X && code <= ABS_HAT3Y;
    const long span = static_cast<long>(r.Max) - r.Min;
    // A span of 3 to 8 means 4 to 9 distinct values, too few for a real axis. A range of 0..7 has
    // span 7 and is reported as 8 values. Real hat codes are left out, and so are axes with three
    // values or fewer.
    if (!hatCode && span >= 3 && span <= 8)
      warn(AbsCodeName(code) + " takes only " + std::to_string(span + 1) + " values (" +
           std::to_string(r.Min) + ".." + std::to_string(r.Max) +
           "): a hat sent as one axis, which games see as an axis that jumps, not as a hat");
    // The multitouch codes lie above ABS_MISC, so they must be tested first or the second branch
    // would take them too.
    if (code >= ABS_MT_SLOT)
      warn(AbsCodeName(code) +
           " is a multitouch code: libevdev and libinput take the device "
           "for a touch device and may drop its values");
    else if (code >= ABS_MISC)
      warn(AbsCodeName(code) + " is past the named axes: SDL numbers it (" + SdlAbsName(sdl, code) +
           "), while games that map named axes (X, Y, Z, throttle, "
           "rudder, ...) ignore it");
  }
  // The caller passes -1 when the descriptor gave no valid count; that is never more than the hats
  // found, so the comparison is then skipped without a case of its own.
  if (declaredHats > hats) {
    warn("the HID descriptor declares " + std::to_string(declaredHats) +
         (declaredHats == 1 ? " hat switch" : " hat switches") + ", evdev has " +
         std::to_string(hats) + ": hats folded into one or lost");
    fixes.push_back("a newer kernel or a driver of its own for the device may map every hat");
  }
  c.Facts = found.empty() ? std::to_string(hats) + (hats == 1 ? " hat" : " hats") +
                                " on hat codes, every axis on a named code"
                          : Join(found, "\n");
  // Each misread hat adds the same advice. Sorting brings the copies together, which unique needs
  // in order to drop them.
  std::sort(fixes.begin(), fixes.end());
  fixes.erase(std::unique(fixes.begin(), fixes.end()), fixes.end());
  c.Fix = Join(fixes, "\n");
  return c;
}

TCheck UdevClassification(const dinput::evdev::TCapabilities& caps,
                          const std::map<std::string, std::string>& udev, const std::string& name,
                          std::uint16_t bus, std::uint16_t vendor, std::uint16_t product) {
  // The result holds two answers: what udev's database says of the node, and what udev's rules
  // would make of its capabilities.
  const dinput::evdev::TNodeVerdict node = dinput::evdev::UdevVerdictOfNode(caps, udev);
  const dinput::evdev::TUdevVerdict& v = node.Rules;
  const std::string db = node.Handled && node.Joystick ? "1" : "";
  // What games see is what udev's database says, where udev has handled
  // the node; its rules read from the capabilities only say why.
  const bool handled = node.Handled;
  TCheck c;
  c.Title = "udev calls it a joystick (SDL, Steam and most games list only those)";
  c.Facts = std::string("udev's database: ") +
            (db == "1"  ? "ID_INPUT_JOYSTICK=1"
             : !handled ? "nothing for this node"
                        : "no ID_INPUT_JOYSTICK") +
            "; " +
            (handled && (db == "1") != v.Joystick
                 ? "its rules alone would say otherwise (a hwdb entry or rule decided): "
                 : "from the capabilities: ") +
            v.Reason;
  // Once udev has handled the node its database alone decides, even where the rules disagree; the
  // facts then say that something else decided. Before that the rules stand in: if they call it no
  // joystick this is a Problem, and if they do, the branch below lowers it to a Warning, because
  // db is still empty.
  if (handled ? db != "1" : !v.Joystick) {
    c.Verdict = EVerdict::Problem;
    // The block that marks it, where one may (never a keyboard, a mouse, a
    // tablet or a touch device); no accelerometer either, where udev or its
    // rules took it for one.
    if (v.Fix != dinput::evdev::EUdevFix::None) {
      const std::string block = JoystickBlock(
          bus, vendor, product,
          v.Fix == dinput::evdev::EUdevFix::JoystickNotAccelerometer ||
              (udev.count("ID_INPUT_ACCELEROMETER") && udev.at("ID_INPUT_ACCELEROMETER") == "1"));
      c.HwdbBlock = "# " + Printable(name, ECharset::Ascii) + "\n" + block;
      c.Fix = std::string("this block in ") + tune::kInputIdHwdbFile +
              ", then systemd-hwdb update and a replug:\n" + c.HwdbBlock;
    }
  } else if (db != "1") {
    c.Verdict = EVerdict::Warning;  // udev has not handled the node yet
  }
  return c;
}

TCheck JoydevCorrection(const std::vector<unsigned>& jsAxes,
                        const std::vector<TJsCorrection>& corrections,
                        const std::map<unsigned, dinput::TAxisValues>& abs) {
  TCheck c;
  c.Title = "joydev passes the device's range on (older games read js nodes)";
  std::vector<std::string> found;
  // The two lists run in parallel, index i being js axis i; the shorter one sets the end.
  for (std::size_t i = 0; i < jsAxes.size() && i < corrections.size(); ++i) {
    const auto a = abs.find(jsAxes[i]);
    const TJsCorrection& k = corrections[i];
    // Without the range the device reports there is nothing to compare the correction with.
    if (a == abs.end()) continue;
    const dinput::TAxisValues& r = a->second;
    // joydev_connect leaves an axis uncorrected only where its range is a
    // single value; anywhere else "none" was set by someone (jscal -s).
    if (k.Type == JS_CORR_NONE && r.Max == r.Min) continue;
    // What joydev sets up when the device connects (drivers/input/joydev.c,
    // joydev_connect): a dead zone of `flat` around the centre, and the
    // rest of the range stretched to the full scale.
    const int centre = (r.Max + r.Min) / 2;
    // Worked through for a range of 0..255 with flat 15: centre is 127, half is 127 - 30 = 97,
    // scale is 536870912 / 97 = 5534751, and the dead zone runs from 112 to 142. The integer
    // divisions must round as the kernel's do, since the comparison below is exact.
    const int half = (r.Max - r.Min) / 2 - 2 * r.Flat;
    // A range so narrow that half comes to 0 gets scale 0 rather than a division by zero.
    const int scale = half ? (1 << 29) / half : 0;
    const std::array<int, 4> kernel = {centre - r.Flat, centre + r.Flat, scale, scale};
    if (k.Type == JS_CORR_BROKEN && k.Coef == kernel) continue;
    std::string what = "js axis " + std::to_string(i) + " (" + AbsCodeName(jsAxes[i]) + "): ";
    if (k.Type == JS_CORR_NONE) {
      what += "no correction: js passes the raw " + std::to_string(r.Min) + ".." +
              std::to_string(r.Max) + " where the kernel scales to -32767..32767";
    } else if (k.Type != JS_CORR_BROKEN) {
      what += "a correction of unknown type " + std::to_string(k.Type);
    } else {
      // Works back from a correction to the raw values at which js reaches full scale.
      // Coefficients 112, 142, 5534751 and 5534751 give 112 - 97 = 15 and 142 + 97 = 239. A scale
      // of 0 has no such point, so the edge of the dead zone is shown.
      const long low = k.Coef[2] ? k.Coef[0] - (1L << 29) / k.Coef[2] : k.Coef[0];
      const long high = k.Coef[3] ? k.Coef[1] + (1L << 29) / k.Coef[3] : k.Coef[1];
      what += "full scale at " + std::to_string(low) + ".." + std::to_string(high) + ", centre " +
              std::to_string((k.Coef[0] + k.Coef[1]) / 2) + ", dead zone " +
              std::to_string(std::max(0, (k.Coef[1] - k.Coef[0]) / 2)) + "; the device reports " +
              std::to_string(r.Min) + ".." + std::to_string(r.Max);
    }
    found.push_back(what);
  }
  if (found.empty()) {
    c.Facts = jsAxes.empty() ? "no js axes" : "the kernel's own correction on every js axis";
    return c;
  }
  c.Verdict = EVerdict::Warning;
  c.Facts =
      "a calibration (jscal), or a range set after the device connected (a hwdb entry, "
      "a tune):\n" +
      Join(found, "\n");
  c.Fix =
      "a replug gives it the kernel's correction for its range at that moment, unless a "
      "udev rule loads a saved calibration (the joystick package's jscal-restore, from "
      "/var/lib/joystick/joystick.state)";
  return c;
}

std::string SeatAccessRule(ESeatNode node, std::uint16_t bus, std::uint16_t vendor,
                           std::uint16_t product) {
  // snprintf cuts a longer text short without an error, so a rule that grows needs a larger
  // buffer.
  char rule[240];
  // The case of the hex digits matters, because udev compares text: the HID folder's name has
  // capitals, while the id attributes of an input device are in small letters.
  if (node == ESeatNode::Hidraw)
    // The raw node of that HID device alone (its folder is named
    // BUS:VENDOR:PRODUCT.n), not of every device with those ids.
    std::snprintf(rule, sizeof(rule),
                  "SUBSYSTEM==\"hidraw\", KERNEL==\"hidraw*\", KERNELS==\"%04X:%04X:%04X.*\", "
                  "TAG+=\"uaccess\"",
                  bus, vendor, product);
  else
    // The event node of a joystick alone: a keyboard or mouse that claims
    // the same ids (0001:0001 is the AT keyboard's) gains nothing from it.
    std::snprintf(rule, sizeof(rule),
                  "SUBSYSTEM==\"input\", KERNEL==\"event*\", ENV{ID_INPUT_JOYSTICK}==\"1\", "
                  "ATTRS{id/bustype}==\"%04x\", ATTRS{id/vendor}==\"%04x\", "
                  "ATTRS{id/product}==\"%04x\", TAG+=\"uaccess\"",
                  bus, vendor, product);
  return rule;
}

// Returns the reason why no rule may be offered, or "" when one may. A rule by ids cannot tell two
// devices with equal ids apart, so a keyboard or mouse that shares them rules it out.
std::string NoSeatAccessRule(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product,
                             const std::string& own, const std::string& sysDir) {
  const std::string other = dinput::KeyboardOrMouseWithIds(bus, vendor, product, sysDir, own);
  if (other.empty()) return {};
  return "no rule is proposed: " + other +
         " has the same bus and ids, and a rule by ids (its raw node shares them too) could give "
         "the seat what is typed or moved on it; give this user the node by hand (setfacl -m "
         "u:USER:rw NODE), which lasts until the replug";
}

std::string SeatAccessRules(std::uint16_t bus, std::uint16_t vendor, std::uint16_t product,
                            bool hidraw, const std::string& own, const std::string& sysDir) {
  // The refusal takes the place of the rules in the returned text, so a caller shows either one in
  // the same spot.
  if (std::string why = NoSeatAccessRule(bus, vendor, product, own, sysDir); !why.empty())
    return why;
  std::string rules = std::string(kSeatAccessRulesFile) + "\n" +
                      SeatAccessRule(ESeatNode::Event, bus, vendor, product);
  if (hidraw) rules += "\n" + SeatAccessRule(ESeatNode::Hidraw, bus, vendor, product);
  return rules;
}

namespace {

// The HID driver bound to a HID device's sysfs folder ("hid-generic",
// "playstation"), or "" for none.
std::string HidDriverOf(const std::string& hid) {
  // "driver" in the device's folder is a symbolic link to the bound driver's folder, whose last
  // path part is its name. The `hid` path must end in a slash, as the name is simply appended.
  char resolved[PATH_MAX];
  if (!realpath((hid + "driver").c_str(), resolved)) return {};
  const std::string path = resolved;
  return path.substr(path.rfind('/') + 1);
}

// Whether a HID driver reads the reports itself and gives each control the
// code it means (the pads with drivers of their own), rather than leaving
// the mapping to hid-input, which follows the report descriptor.
bool MapsItself(const std::string& driver) {
  // The names are matched whole. A driver that is not listed has its buttons compared with the
  // descriptor, so one that maps controls by itself belongs here, or its pad may be reported as
  // losing buttons.
  static const char* const kOwnMapping[] = {"playstation", "sony", "nintendo", "steam", "wiimote"};
  for (const char* d : kOwnMapping)
    if (driver == d) return true;
  return false;
}

}  // namespace

// One read-only descriptor serves both the axis values and the grab check, and is closed after the
// latter. A node that cannot be opened does not end the diagnosis: the checks that draw on sysfs
// and udev still run, and the sixth says why the opening failed.
std::vector<TCheck> Diagnose(const std::string& node) {
  std::vector<TCheck> checks;
  const std::string event = node.substr(node.rfind('/') + 1);
  const std::string sys = "/sys/class/input/" + event + "/device/";
  struct stat st {};
  // The name must begin with "event", because every sysfs path below is built from it, and the
  // node must be a character device. Otherwise this one check is the whole answer.
  if (event.rfind("event", 0) != 0 || stat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
    checks.push_back({EVerdict::Problem, "The node", node + " is no event node here", "", ""});
    return checks;
  }
  const unsigned bus = Hex(sys + "id/bustype"), vendor = Hex(sys + "id/vendor"),
                 product = Hex(sys + "id/product"), version = Hex(sys + "id/version");
  const std::string name = Trim(ReadSmall(sys + "name", 256));
  dinput::evdev::TCapabilities caps;
  // The capabilities come from sysfs rather than the node, so they do not depend on this user's
  // right to open it.
  dinput::evdev::SysfsCapabilities(node, caps);
  char ids[64];
  std::snprintf(ids, sizeof(ids), "%04x:%04x", vendor, product);
  // The HID device behind it, where there is one: its descriptor and hidraw.
  const std::string hid = sys + "device/";
  const std::string descriptor = ReadSmall(hid + "report_descriptor", 16384);
  const THidButtons declared =
      descriptor.empty() ? THidButtons{}
                         : CountHidButtons(reinterpret_cast<const std::uint8_t*>(descriptor.data()),
                                           descriptor.size());

  // The axes with the device's own values: while a copy of this program
  // holds it the kernel has fuzz 0, and the copy's journal has the fuzz.
  std::map<unsigned, dinput::TAxisValues> abs;
  const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // Kept at once, because later calls overwrite errno before the sixth check reports it.
  const int openError = fd < 0 ? errno : 0;
  if (fd >= 0) {
    libevdev* dev = nullptr;
    std::map<unsigned, int> published;
    if (libevdev_new_from_fd(fd, &dev) == 0) {
      published = dinput::HolderFuzzOfNode(node, dev, fd);
      libevdev_free(dev);
    }
    for (unsigned code = 0; code < ABS_CNT; ++code) {
      input_absinfo a{};
      // An axis the device lacks, or whose values cannot be read, stays out of the map, and the
      // later checks do not see it.
      if (!caps.Abs.test(code) || ioctl(fd, EVIOCGABS(code), &a) != 0) continue;
      const auto p = published.find(code);
      abs[code] = dinput::AxisValuesOf(a);
      // Only the fuzz is replaced; the range, flat and resolution are the kernel's current ones.
      if (p != published.end()) abs[code].Fuzz = p->second;
    }
  }

  // 1. udev's classification.
  checks.push_back(
      UdevClassification(caps, UdevProperties(node), name, static_cast<std::uint16_t>(bus),
                         static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product)));
  // 2. Access: the event node, joydev's node, the HID device's raw node.
  {
    // The event, js and hidraw checks share this text, so it holds the raw node's rule as well.
    // The motion sensors and the lights get rules of their own.
    const std::string rules =
        SeatAccessRules(static_cast<std::uint16_t>(bus), static_cast<std::uint16_t>(vendor),
                        static_cast<std::uint16_t>(product), true, node);
    checks.push_back(Access("This user can open the event node", node, rules, EVerdict::Problem,
                            "no game can read it"));
    const std::string js = SysfsEntry(sys, "js");
    // Having no js node is no fault of the access rights, and only older games would miss it, so
    // the verdict stays Ok.
    if (js.empty()) {
      checks.push_back({EVerdict::Ok, "This user can open the joydev node",
                        "no js node: the joydev module is not loaded or does not take this "
                        "device (only older games read js nodes)",
                        "", ""});
    } else {
      checks.push_back(Access("This user can open the joydev node", "/dev/input/" + js, rules,
                              EVerdict::Warning, "older games read js nodes"));
    }
    const std::string raw = SysfsEntry(hid + "hidraw/", "hidraw");
    // A device without a raw node gets no line about it at all.
    if (!raw.empty())
      checks.push_back(Access("This user can open the hidraw node", "/dev/" + raw, rules,
                              EVerdict::Warning,
                              "SDL's HIDAPI drivers and Steam read it for the gamepads they know; "
                              "without it they fall back to the event node"));
    // A pad's motion sensors are a node of their own, which the seat's
    // rules do not give (udev calls it an accelerometer, not a joystick).
    const dinput::TNodeParts padParts = dinput::PartsOfNode(node);
    const auto motion = std::find_if(
        padParts.Nodes.begin(), padParts.Nodes.end(),
        [](const dinput::TPartNode& n) { return n.Role == dinput::EPartRole::Motion; });
    if (motion != padParts.Nodes.end())
      checks.push_back(Access(
          "This user can read the motion sensors", motion->Node,
          dinput::MotionAccessRule(static_cast<std::uint16_t>(vendor),
                                   static_cast<std::uint16_t>(product)),
          EVerdict::Warning,
          "games and emulators that use the gyro (Steam Input, Dolphin, Cemu) read it", false));
    // Its lights: games and Steam set the player lamps and the bar's colour.
    if (!padParts.Lights.empty()) {
      std::string fixed;
      // Gathers only the lights that cannot be set; an empty list is what makes the check Ok.
      for (const dinput::TLight& led : padParts.Lights)
        if (!led.Writable) fixed += (fixed.empty() ? "" : ", ") + led.Name;
      TCheck c;
      c.Title = "This user can set the pad's lights";
      c.Verdict = fixed.empty() ? EVerdict::Ok : EVerdict::Warning;
      c.Facts = fixed.empty() ? std::to_string(padParts.Lights.size()) +
                                    " lights in the kernel's LED class, all writable"
                              : "only root may set " + fixed +
                                    " (games and Steam set the player lamps and the colour)";
      if (!fixed.empty())
        c.Fix = "a udev rule that lets the seat's users, then a replug:\n" +
                dinput::LightsRuleOf(padParts.Device);
      checks.push_back(c);
    }
  }
  // 3. Buttons the kernel dropped.
  {
    TCheck c;
    c.Title = "Every button the device declares reaches evdev";
    const int keys = static_cast<int>(caps.Keys.count());
    // hid-input maps the buttons the descriptor declares; a pad's driver of
    // its own (hid-playstation, hid-nintendo) reads the reports itself and
    // gives each control the code it means, some to the pad's other nodes.
    const std::string driver = HidDriverOf(hid);
    const bool ownMapping = MapsItself(driver);
    // The order matters: the descriptor's count is compared with evdev only when there is a
    // descriptor, the driver does not map the controls itself, and the descriptor could be parsed.
    if (descriptor.empty()) {
      c.Facts = "no HID report descriptor (not a HID device): " + std::to_string(keys) + " keys";
    } else if (ownMapping) {
      c.Facts = "its driver (" + driver +
                ") maps the controls itself, not by the HID descriptor: " + std::to_string(keys) +
                " keys";
    } else if (!declared.Valid) {
      c.Verdict = EVerdict::Warning;
      c.Facts = "the HID report descriptor could not be read: " + declared.Fault;
    } else {
      c.Facts = "the HID descriptor declares " + std::to_string(declared.Count) +
                " buttons; evdev has " + std::to_string(keys) + " keys";
      // The lost buttons are taken to be the last ones: 128 declared and 80 keys reads "buttons 81
      // to 128 are lost". More keys than declared buttons is no problem, since other controls can
      // send key codes too.
      if (declared.Count > keys) {
        c.Verdict = EVerdict::Problem;
        c.Facts += ": buttons " + std::to_string(keys + 1) + " to " +
                   std::to_string(declared.Count) + " are lost";
        c.Fix =
            "a newer kernel maps more buttons (older ones stop at 80 joystick buttons); "
            "games see only what evdev has";
      }
    }
    // SDL's last button is the code below KEY_MAX.
    if (caps.Keys.test(KEY_MAX)) {
      // Raises Ok to Warning but leaves a Problem found above as it is.
      if (c.Verdict == EVerdict::Ok) c.Verdict = EVerdict::Warning;
      c.Facts += "\nSDL sees " + std::to_string(keys - 1) +
                 " of them: KEY_MAX (0x2ff), the last "
                 "code, is past SDL's last button";
    }
    checks.push_back(c);
  }
  // 4. Hats and unusual codes.
  checks.push_back(HatsAndCodes(abs, declared.Valid ? declared.Hats : -1));
  // 5. SDL's name for it and its numbers.
  {
    // libSDL2 itself where it is installed; SDL's rules otherwise, with its
    // own name for a pad it knows.
    const sdl::TSdlView reference = sdl::AskSdl();
    const std::string guid = reference.GuidOf(
        node, static_cast<std::uint16_t>(bus), static_cast<std::uint16_t>(vendor),
        static_cast<std::uint16_t>(product), static_cast<std::uint16_t>(version), name);
    std::string source;
    // Says where the name and numbers come from: libSDL2 itself when it lists this node, otherwise
    // SDL's rules, and then also whether the library is missing or merely does not list the
    // device.
    if (reference.Find(node)) {
      source = "libSDL2 " + reference.Version + "'s own answer";
    } else {
      const std::string known = sdl::KnownPadName(static_cast<std::uint16_t>(vendor),
                                                  static_cast<std::uint16_t>(product));
      source = known.empty()
                   ? std::string("by SDL's rules, from the device's name")
                   : "by SDL's rules, from SDL's own name for this pad, \"" + known + "\"";
      source += reference.Version.empty()
                    ? std::string("; libSDL2 is not here to ask")
                    : "; libSDL2 " + reference.Version + " does not list it as a joystick";
    }
    checks.push_back({EVerdict::Ok, "What SDL will call it",
                      "GUID " + guid + " (" + Printable(name) + ", " + ids + "; " + source + ")\n" +
                          SdlControlsText(SdlLayout(caps.Keys, abs)),
                      "", ""});
  }
  // 6. Grabbed or held, and joydev's correction.
  {
    TCheck c;
    c.Title = "Nobody keeps it from other programs";
    if (fd < 0) {
      c.Verdict = EVerdict::Warning;
      c.Facts = "the node cannot be opened to look: " + std::string(std::strerror(openError));
    } else {
      // The only way to learn of a grab is to try one: it fails with EBUSY while another open
      // handle has the device. Other failures do not count as a grab.
      const bool grabbed = ioctl(fd, EVIOCGRAB, 1) < 0 && errno == EBUSY;
      // A grab that succeeded must be given up at once, or other programs would get no events from
      // the device until this descriptor closes.
      if (!grabbed) ioctl(fd, EVIOCGRAB, 0);
      // A shared lock is refused while someone holds an exclusive one. The lock belongs to the
      // open file, not to the process, so a lock taken by this very program through another
      // descriptor refuses it as well; OpenHere tells the two cases apart.
      const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
      if (!held) flock(fd, LOCK_UN);
      const bool here = held && OpenHere(node, fd);
      c.Facts = grabbed ? "another program has grabbed it: no other program receives its events"
                : here  ? "this program holds it (other programs still receive its events)"
                : held  ? "another copy of this program holds it (other programs still receive "
                          "its events)"
                        : "not grabbed, not held";
      // Only a grab is a Problem. Being held leaves the verdict alone, because events still reach
      // everyone.
      if (grabbed) {
        c.Verdict = EVerdict::Problem;
        c.Fix = "close the program that grabbed it (a remapper, a VM's passthrough, Steam Input)";
      }
    }
    checks.push_back(c);
  }
  if (fd >= 0) close(fd);
  if (const std::string js = SysfsEntry(sys, "js"); !js.empty()) {
    const int jfd = open(("/dev/input/" + js).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::uint8_t count = 0;
    std::array<std::uint8_t, ABS_CNT> map{};
    std::array<js_corr, ABS_CNT> corr{};
    // JSIOCGAXMAP returns the number of bytes copied, so any value from 0 up is success, while the
    // other two return 0. If one of them fails, the joydev check is left out of the list.
    if (jfd >= 0 && ioctl(jfd, JSIOCGAXES, &count) == 0 &&
        ioctl(jfd, JSIOCGAXMAP, map.data()) >= 0 && ioctl(jfd, JSIOCGCORR, corr.data()) == 0) {
      std::vector<unsigned> axes;
      std::vector<TJsCorrection> corrections;
      // The arrays have room for every axis code, but only the first `count` entries describe real
      // js axes.
      for (unsigned i = 0; i < count && i < ABS_CNT; ++i) {
        axes.push_back(map[i]);
        corrections.push_back(
            {corr[i].type, {corr[i].coef[0], corr[i].coef[1], corr[i].coef[2], corr[i].coef[3]}});
      }
      checks.push_back(JoydevCorrection(axes, corrections, abs));
    }
    if (jfd >= 0) close(jfd);
  }
  return checks;
}

std::string DiagnosisText(const std::vector<TCheck>& checks) {
  std::string text;
  // Prints a block line by line, the first line after `first` and the rest after nine blanks.
  // Every lead is nine characters wide, like the verdicts, so the text lines up. An empty block
  // prints nothing, which is why a check without a remedy has no "fix:" line.
  const auto lines = [&](const std::string& block, const char* first) {
    std::istringstream in(block);
    std::string line;
    for (const char* lead = first; std::getline(in, line); lead = "         ")
      text += lead + line + "\n";
  };
  for (const TCheck& c : checks) {
    text += c.Verdict == EVerdict::Ok        ? "OK       "
            : c.Verdict == EVerdict::Warning ? "warning  "
                                             : "PROBLEM  ";
    text += c.Title + "\n";
    lines(c.Facts, "         ");
    lines(c.Fix, "  fix:   ");
  }
  return text;
}

}  // namespace diagnose
