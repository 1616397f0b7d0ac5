#include "diagnose/Diagnosis.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "diagnose/HidDescriptor.h"
#include "diagnose/SdlGuid.h"
#include "diagnose/UdevVerdict.h"
#include "platform/udev_db.h"

namespace diagnose {
namespace {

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

unsigned Hex(const std::string& path) {
  return static_cast<unsigned>(std::strtoul(Trim(ReadSmall(path, 32)).c_str(), nullptr, 16));
}

std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
  return out;
}

// How this user may open a node: owner, a seat ACL (uaccess), a group, or
// not at all.
TCheck Access(const std::string& title, const std::string& node, const std::string& rule) {
  TCheck c;
  c.Title = title;
  struct stat st {};
  if (stat(node.c_str(), &st) != 0) {
    c.Verdict = EVerdict::Warning;
    c.Facts = node + " is not there";
    return c;
  }
  const bool rw = access(node.c_str(), R_OK | W_OK) == 0;
  const bool r = rw || access(node.c_str(), R_OK) == 0;
  std::string by;
  if (geteuid() == 0)
    by = "root";
  else if (st.st_uid == geteuid())
    by = "its owner";
  else if (getxattr(node.c_str(), "system.posix_acl_access", nullptr, 0) > 0 && r)
    by = "a seat ACL (uaccess)";
  else if (r)
    by = "a group or everyone's mode bits";
  c.Facts = node + ": " + (rw ? "read and write" : r ? "read only" : "no access") +
            (by.empty() ? "" : ", granted by " + by);
  if (!r) {
    c.Verdict = EVerdict::Problem;
    c.Fix = "a udev rule that gives the user at the seat access (never the input group, which "
            "reads every keyboard):\n" + rule;
  } else if (!rw) {
    c.Verdict = EVerdict::Warning;
    c.Fix = "write access is needed for force feedback and for tuning:\n" + rule;
  }
  return c;
}

}  // namespace

std::vector<TCheck> Diagnose(const std::string& node) {
  std::vector<TCheck> checks;
  const std::string event = node.substr(node.rfind('/') + 1);
  const std::string sys = "/sys/class/input/" + event + "/device/";
  struct stat st {};
  if (event.rfind("event", 0) != 0 || stat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
    checks.push_back({EVerdict::Problem, "The node", node + " is no event node here", ""});
    return checks;
  }
  const unsigned bus = Hex(sys + "id/bustype"), vendor = Hex(sys + "id/vendor"),
                 product = Hex(sys + "id/product"), version = Hex(sys + "id/version");
  const std::string name = Trim(ReadSmall(sys + "name", 256));
  dinput::evdev::TCapabilities caps;
  dinput::evdev::ParseSysfsBitmap(Trim(ReadSmall(sys + "capabilities/key")), caps.Keys);
  dinput::evdev::ParseSysfsBitmap(Trim(ReadSmall(sys + "capabilities/abs")), caps.Abs);
  dinput::evdev::ParseSysfsBitmap(Trim(ReadSmall(sys + "properties")), caps.Props);
  char ids[64];
  std::snprintf(ids, sizeof(ids), "%04x:%04x", vendor, product);

  // 1. udev's classification.
  {
    const TUdevVerdict v = UdevJoystickVerdict(caps, static_cast<std::uint16_t>(bus),
                                               static_cast<std::uint16_t>(vendor),
                                               static_cast<std::uint16_t>(product));
    const auto udev = UdevProperties(node);
    const std::string db = udev.count("ID_INPUT_JOYSTICK") ? udev.at("ID_INPUT_JOYSTICK") : "";
    TCheck c;
    c.Title = "udev calls it a joystick (SDL, Steam and most games list only those)";
    c.Facts = std::string("udev's database: ") +
              (db == "1" ? "ID_INPUT_JOYSTICK=1"
                         : !udev.count("ID_INPUT") ? "nothing for this node"
                                                                 : "no ID_INPUT_JOYSTICK") +
              "; from the capabilities: " + v.Reason;
    if (db != "1" && !v.Joystick) {
      c.Verdict = EVerdict::Problem;
      c.Fix = v.Fix.empty() ? "" : "this hwdb entry, then systemd-hwdb update and a replug:\n" + v.Fix;
    } else if (db != "1") {
      c.Verdict = EVerdict::Warning;
    }
    checks.push_back(c);
  }
  // 2. Access.
  char rule[256];
  std::snprintf(rule, sizeof(rule),
                "SUBSYSTEMS==\"input\", ATTRS{id/vendor}==\"%04x\", ATTRS{id/product}==\"%04x\", "
                "TAG+=\"uaccess\"",
                vendor, product);
  checks.push_back(Access("This user can open the event node", node, rule));
  // 3. Buttons the kernel dropped.
  {
    const std::string descriptor = ReadSmall(sys + "device/report_descriptor", 16384);
    TCheck c;
    c.Title = "Every button the device declares reaches evdev";
    const int keys = static_cast<int>(caps.Keys.count());
    if (descriptor.empty()) {
      c.Facts = "no HID report descriptor (not a HID device): " + std::to_string(keys) + " keys";
    } else {
      const THidButtons b = CountHidButtons(
          reinterpret_cast<const std::uint8_t*>(descriptor.data()), descriptor.size());
      if (!b.Valid) {
        c.Verdict = EVerdict::Warning;
        c.Facts = "the HID report descriptor could not be read: " + b.Fault;
      } else {
        c.Facts = "the HID descriptor declares " + std::to_string(b.Count) + " buttons; evdev has " +
                  std::to_string(keys) + " keys";
        if (b.Count > keys) {
          c.Verdict = EVerdict::Problem;
          c.Facts += ": buttons " + std::to_string(keys + 1) + " to " + std::to_string(b.Count) +
                     " are lost";
          c.Fix = "a newer kernel maps more buttons (older ones stop at 80 joystick buttons); "
                  "games see only what evdev has";
        }
      }
    }
    checks.push_back(c);
  }
  // 4. SDL's name for it.
  {
    TCheck c;
    c.Title = "What SDL will call it";
    std::string facts =
        "GUID " + SdlGuidText(SdlGuid(static_cast<std::uint16_t>(bus),
                                      static_cast<std::uint16_t>(vendor),
                                      static_cast<std::uint16_t>(product),
                                      static_cast<std::uint16_t>(version), name)) +
        " (" + Printable(name) + ", " + ids + ")";
    checks.push_back({EVerdict::Ok, c.Title, facts, ""});
  }
  // 5. Grabbed or held.
  {
    TCheck c;
    c.Title = "Nobody keeps it from other programs";
    const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      c.Verdict = EVerdict::Warning;
      c.Facts = "the node cannot be opened to look: " + std::string(std::strerror(errno));
    } else {
      const bool grabbed = ioctl(fd, EVIOCGRAB, 1) < 0 && errno == EBUSY;
      if (!grabbed) ioctl(fd, EVIOCGRAB, 0);
      const bool held = flock(fd, LOCK_SH | LOCK_NB) != 0;
      if (!held) flock(fd, LOCK_UN);
      close(fd);
      c.Facts = grabbed ? "another program has grabbed it: no other program receives its events"
                        : held ? "another copy of this program holds it (other programs still "
                                 "receive its events)"
                               : "not grabbed, not held";
      if (grabbed) {
        c.Verdict = EVerdict::Problem;
        c.Fix = "close the program that grabbed it (a remapper, a VM's passthrough, Steam Input)";
      }
    }
    checks.push_back(c);
  }
  return checks;
}

std::string DiagnosisText(const std::vector<TCheck>& checks) {
  std::string text;
  for (const TCheck& c : checks) {
    text += c.Verdict == EVerdict::Ok ? "OK       " : c.Verdict == EVerdict::Warning ? "warning  " : "PROBLEM  ";
    text += c.Title + "\n         " + c.Facts + "\n";
    if (!c.Fix.empty()) {
      std::istringstream in(c.Fix);
      std::string line;
      bool first = true;
      while (std::getline(in, line)) {
        text += (first ? "  fix:   " : "         ") + line + "\n";
        first = false;
      }
    }
  }
  return text;
}

}  // namespace diagnose
