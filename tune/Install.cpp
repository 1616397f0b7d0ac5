#include "tune/Install.h"

#include <dirent.h>
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "platform/dinput/axis_tune.h"
#include "platform/dinput/code_names.h"
#include "platform/dinput/kernel_node.h"
#include "platform/dinput/udev_rules.h"
#include "platform/safe_file.h"
#include "platform/udev_db.h"
#include "tune/Hwdb.h"

namespace tune {
namespace {

// One byte above the limit in CheckBlocks, so input that is too long is noticed and not silently
// cut: a full buffer holds 262145 bytes, and anything over 262144 is refused.
constexpr std::size_t kMaxInput = 256 * 1024 + 1;

int Fail(const std::string& what, int code = 1) {
  std::fprintf(stderr, "Tamric axiscope: %s\n", what.c_str());
  return code;
}

// Looks only at the absolute paths given, so PATH has no say in what runs as root. The result is
// "" when none is executable.
std::string FirstExisting(std::initializer_list<const char*> paths) {
  for (const char* p : paths)
    if (access(p, X_OK) == 0) return p;
  return {};
}

// Runs a program with fixed arguments (no shell) and waits; true on exit 0.
bool Run(const std::vector<std::string>& argv) {
  const pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // execv wants an array of pointers ended by a null. They point into `argv`, which the child
    // has in its own copy of the memory.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // Reached only when execv fails. _exit skips the exit handlers and the stdio buffers copied
    // from the parent, which would otherwise be flushed twice; 127 makes Run return false.
    _exit(127);
  }
  int status = 0;
  // A signal can interrupt the wait before the child ends, so it is taken up again.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WriteAtomically(const std::string& path, const std::string& text, std::string& error) {
  const std::string dir = path.substr(0, path.rfind('/'));
  mkdir("/etc/udev", 0755);
  mkdir(dir.c_str(), 0755);
  if (const int e =
          ReplaceFile(path, text, [](int fd) { return fchmod(fd, 0644) == 0 ? 0 : errno; })) {
    error = "cannot write " + path + ": " + std::strerror(e);
    return false;
  }
  return true;
}

// Reads back every field the device's block names, as the kernel has it
// now; the number that differ (printing the axes when asked), or -1.
int Confirm(const std::string& node, const std::string& text, const std::string& match,
            bool print) {
  const int check = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (check < 0) return -1;
  std::istringstream in(text.substr(text.find(match + "\n") + match.size() + 1));
  static const std::regex property(
      " EVDEV_ABS_([0-9A-F]{2})=(-?[0-9]*):(-?[0-9]*):([0-9]*):([0-9]*):([0-9]*)");
  std::string line;
  int mismatches = 0;
  while (std::getline(in, line) && !line.empty() && line[0] == ' ') {
    std::smatch m;
    if (!std::regex_match(line, m, property)) continue;
    const unsigned code = static_cast<unsigned>(std::stoul(m[1].str(), nullptr, 16));
    input_absinfo abs{};
    if (ioctl(check, EVIOCGABS(code), &abs) < 0) continue;
    const int now[] = {abs.minimum, abs.maximum, abs.resolution, abs.fuzz, abs.flat};
    for (int f = 0; f < 5; ++f)
      if (!m[f + 2].str().empty() && std::stol(m[f + 2].str()) != now[f]) ++mismatches;
    if (print || mismatches == 0)
      std::printf("%s: %d:%d:%d:%d:%d\n", dinput::CodeName(EV_ABS, code).c_str(), abs.minimum,
                  abs.maximum, abs.resolution, abs.fuzz, abs.flat);
  }
  close(check);
  return mismatches;
}

}  // namespace

namespace {

// The values of each EVDEV_ABS_ line, checked as --tune checks them against
// the axis as the kernel has it now. "" when every line is sound.
std::string CheckBlockValues(std::string_view block, int fd,
                             const dinput::evdev::TCapabilities& caps) {
  std::istringstream lines{std::string(block)};
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(" EVDEV_ABS_", 0) != 0) continue;
    const unsigned code =
        static_cast<unsigned>(std::strtoul(line.substr(11, 2).c_str(), nullptr, 16));
    input_absinfo now{};
    // The kernel answers EVIOCGABS for any code: the device's own are its
    // capabilities.
    if (code >= ABS_CNT || !caps.Abs.test(code) || ioctl(fd, EVIOCGABS(code), &now) < 0)
      return "the device has no " + dinput::CodeName(EV_ABS, code);
    dinput::TAxisTune tune;
    std::string error;
    if (!dinput::ParseAxisTune(line.substr(line.find('=') + 1), tune, error))
      return dinput::CodeName(EV_ABS, code) + ": " + error;
    const dinput::TAxisValues next = tune.Over(dinput::AxisValuesOf(now));
    if (const std::string fault = dinput::CheckAxisValues(next); !fault.empty())
      return dinput::CodeName(EV_ABS, code) + ": " + fault;
  }
  return {};
}

}  // namespace

int RunInstallHwdb(const std::string& node) {
  static const std::regex nodeForm("/dev/input/event[0-9]{1,4}");
  if (!std::regex_match(node, nodeForm))
    return Fail("--install-hwdb needs an event node, /dev/input/eventN", 2);
  if (geteuid() != 0) return Fail("--install-hwdb runs as root, through pkexec");
  std::string text(kMaxInput, '\0');
  std::size_t got = 0;
  for (;;) {
    const ssize_t n = read(STDIN_FILENO, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (got == text.size()) break;
  }
  text.resize(got);
  // The block of one device: its comment lines, one match line, its
  // properties. Which of the program's two files: the kind of its match line.
  std::istringstream lines(text);
  std::string line;
  int matches = 0, properties = 0;
  std::string match;
  while (std::getline(lines, line))
    if (!line.empty() && line[0] != '#' && line[0] != ' ') {
      ++matches;
      match = line;
    } else if (!line.empty() && line[0] == ' ' && line.find('=') != std::string::npos) {
      ++properties;
    }
  const bool inputId = match.rfind("id-input:", 0) == 0;
  const char* target = inputId ? kInputIdHwdbFile : kHwdbFile;
  std::string error;
  if (!(inputId ? CheckInputIdHwdbFile(text, error) : CheckHwdbFile(text, error)))
    return Fail("refused, nothing written: " + error, 2);
  if (matches != 1)
    return Fail("refused, nothing written: one device's block is taken, with one match line", 2);
  // A match line alone would replace the device's block with nothing that
  // systemd-hwdb takes (it warns and ignores it).
  if (properties == 0)
    return Fail("refused, nothing written: the block has a match line and no property", 2);
  // The device: a game controller, and the block its own.
  const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  input_id id{};
  if (fd < 0 || ioctl(fd, EVIOCGID, &id) < 0) {
    if (fd >= 0) close(fd);
    return Fail("cannot open " + node + ": " + std::strerror(errno));
  }
  dinput::evdev::TCapabilities caps;
  if (!dinput::evdev::SysfsCapabilities(node, caps) || !dinput::evdev::IsGameController(caps)) {
    close(fd);
    return Fail("refused, nothing written: " + node + " is no game controller", 2);
  }
  const std::string own = inputId ? InputIdMatch(id.bustype, id.vendor, id.product)
                                  : HwdbMatch(id.bustype, id.vendor, id.product);
  char version[8];
  std::snprintf(version, sizeof(version), "e%04X*", id.version);
  const std::string ownVersion =
      own.substr(0, own.size() - (inputId ? 1 : 2)) + version;  // the same with its version
  if (match != own && match != ownVersion) {
    close(fd);
    return Fail("refused, nothing written: the block is not " + node + "'s own (" + own + ")", 2);
  }
  if (inputId && dinput::evdev::HasKeyboardKeys(caps)) {
    close(fd);
    return Fail("refused, nothing written: " + node +
                    " has keyboard keys, and a joystick's "
                    "seat access would let the user read every key typed on it",
                2);
  }
  // The input-id block matches every node of the bus and ids: a keyboard
  // of the same HID device (one with a keyboard and a joystick collection)
  // would be made a joystick, and given to the seat, too.
  if (inputId)
    if (const std::string other = dinput::KeyboardOrMouseWithIds(id.bustype, id.vendor, id.product,
                                                                 "/sys/class/input", node);
        !other.empty()) {
      close(fd);
      return Fail("refused, nothing written: " + other +
                      " has the same bus and ids: the block would give the seat every key typed "
                      "or move made on it",
                  2);
    }
  if (!inputId)
    if (const std::string fault = CheckBlockValues(text, fd, caps); !fault.empty()) {
      close(fd);
      return Fail("refused, nothing written: " + fault, 2);
    }
  close(fd);
  // The other devices' blocks stay as they are, byte for byte.
  std::string file;
  if (const int e = ReadFileBounded(target, kMaxInput - 1, file); e != 0 && e != ENOENT)
    return Fail(std::string("cannot read ") + target + ": " + std::strerror(e));
  text = MergeHwdb(file, text);
  if (!WriteAtomically(target, text, error)) return Fail(error);
  const std::string hwdb = FirstExisting({"/usr/bin/systemd-hwdb", "/bin/systemd-hwdb"});
  const std::string udevadm =
      FirstExisting({"/usr/bin/udevadm", "/bin/udevadm", "/sbin/udevadm", "/usr/sbin/udevadm"});
  if (hwdb.empty() || !Run({hwdb, "update"})) return Fail("systemd-hwdb update failed");
  const std::string sys = "/sys/class/input/" + node.substr(node.rfind('/') + 1);
  // udev looks at its database again at most every 3 s, when an event comes
  // (asking it to reload does not reach the database, and restarts that
  // time): a device plugged in just before may be handled with the old one,
  // so a second trigger follows after that time where the values do not
  // show.
  int mismatches = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (attempt) sleep(4);
    if (udevadm.empty() || !Run({udevadm, "trigger", "--action=change", "--settle", sys}))
      return Fail("udevadm trigger failed for " + sys);
    if (inputId) {
      const auto udev = UdevProperties(node);
      const auto joystick = udev.find("ID_INPUT_JOYSTICK");
      mismatches = joystick == udev.end() || joystick->second != "1";
    } else {
      mismatches = Confirm(node, text, match, attempt == 1);
    }
    if (mismatches <= 0) break;
  }
  if (mismatches < 0) return Fail("cannot open " + node + " to confirm: " + std::strerror(errno));
  if (mismatches && inputId)
    return Fail("written, but udev does not call it a joystick yet (replug it)");
  if (mismatches) return Fail("written, but the device does not show every value yet (replug it)");
  std::printf("Installed %s; %s %s.\n", target, node.c_str(),
              inputId ? "is a joystick for udev" : "shows the values");
  return 0;
}

bool PkexecAvailable() { return !FirstExisting({"/usr/bin/pkexec", "/bin/pkexec"}).empty(); }

std::vector<std::string> UdevOverrides(const std::string& node) {
  std::vector<std::string> found;
  for (const auto& [key, value] : UdevProperties(node))
    if (key.rfind("EVDEV_ABS_", 0) == 0) found.push_back(key + "=" + value);
  return found;
}

namespace {

std::string SysfsId(const std::string& event) {
  std::string id;
  for (const char* part : {"bustype", "vendor", "product"}) {
    const int fd =
        open(("/sys/class/input/" + event + "/device/id/" + part).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char buf[16] = {};
    const ssize_t n = read(fd, buf, sizeof(buf) - 1);
    close(fd);
    if (n <= 0) return {};
    id += std::string(buf, static_cast<std::size_t>(n));
  }
  return id;
}

}  // namespace

int TwinsOf(const std::string& node) {
  const std::string event = node.substr(node.rfind('/') + 1);
  const std::string id = SysfsId(event);
  // An empty id would equal that of every other device whose id cannot be read, and all of those
  // would be counted as twins.
  if (id.empty()) return 0;
  int twins = 0;
  if (DIR* dir = opendir("/sys/class/input")) {
    while (const dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      // The directory also lists entries such as js0 and mouse0, which the prefix leaves out.
      if (name.rfind("event", 0) == 0 && name != event && SysfsId(name) == id) ++twins;
    }
    closedir(dir);
  }
  return twins;
}

std::string IdPathOf(const std::string& node) {
  const auto properties = UdevProperties(node);
  const auto it = properties.find("ID_PATH");
  return it == properties.end() ? std::string() : it->second;
}

std::string ManualInstallCommands(const std::string& saved, const std::string& node,
                                  const std::string& target) {
  const std::string sys = "/sys/class/input/" + node.substr(node.rfind('/') + 1);
  // -D makes the target's directories if needed. The quotes keep a saved path with spaces in one
  // piece. As in RunInstallHwdb, the update has to precede the trigger; /dev/input/event7 is
  // triggered as /sys/class/input/event7.
  return "sudo install -D -m 644 '" + saved + "' " + target +
         "\nsudo systemd-hwdb update\nsudo udevadm trigger --action=change --settle " + sys + "\n";
}

}  // namespace tune
