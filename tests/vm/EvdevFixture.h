// What the VM tests of the evdev backend share: the fixture that gives
// each test the evdev backend alone, the program run in the terminal, the
// kernel devices the test bed makes, and the checks several features make.
#pragma once

#include <fcntl.h>
#include <fnmatch.h>
#include <gtest/gtest.h>
#include <libevdev/libevdev.h>
#include <linux/joystick.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "diagnose/Diagnosis.h"
#include "input/Catalogue.h"
#include "input/DxInputManager.h"
#include "measure/Coverage.h"
#include "parts/LiveParts.h"
#include "platform/dinput/axis_scale.h"
#include "platform/dinput/code_names.h"
#include "platform/dinput/evdev/backend.h"
#include "platform/dinput/kernel_node.h"
#include "platform/dinput/native.h"
#include "platform/tick.h"
#include "platform/udev_db.h"
#include "sdl/Capture.h"
#include "sdl/Mapping.h"
#include "sdl/SdlGuid.h"
#include "sdl/SdlReference.h"
#include "testbed/CallCounters.h"
#include "testbed/DrivingForceGt.h"
#include "testbed/DualSense.h"
#include "testbed/KernelDevices.h"
#include "testbed/PidWheel.h"
#include "testbed/Xbox360Pad.h"
#include "tune/Install.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace evdevtest {

using namespace std::chrono_literals;

// The kernel's stacks of a process's threads (where each waits in the
// kernel: a driver's lock, a device's queue) and their signals.
inline std::string KernelStacksOf(pid_t pid) {
  std::string text;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& t : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(t.path() / "stack");
    std::ifstream call(t.path() / "syscall"), comm(t.path() / "comm");
    std::string syscall, name;
    std::getline(call, syscall);
    std::getline(comm, name);
    text += "task " + t.path().filename().string() + " (" + name + "), in system call " + syscall +
            ":\n";
    for (std::string line; std::getline(in, line);) text += "  " + line + "\n";
    // Its signals: pending, blocked, caught (a signal that never arrives).
    std::ifstream status(t.path() / "status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigPnd", 0) == 0 || line.rfind("ShdPnd", 0) == 0 ||
          line.rfind("SigBlk", 0) == 0 || line.rfind("SigCgt", 0) == 0)
        text += "  " + line + "\n";
  }
  return text;
}

// Each test has its own deadline (AXISCOPE_VM_TEST_SECONDS, 300 s): one that
// runs out is told where it was (the kernel's stacks of its own threads and
// of the programs it started), named, and the process ends, so that the VM
// goes on with the tests after it.
class TWatchdog {
 public:
  static TWatchdog& Get() {
    static TWatchdog* watchdog = new TWatchdog;  // lives with the process
    return *watchdog;
  }
  void Started() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FName = test ? std::string(test->test_suite_name()) + "." + test->name() : "";
    }
    FSince = Now();
  }

 private:
  TWatchdog() {
    const char* seconds = std::getenv("AXISCOPE_VM_TEST_SECONDS");
    if (seconds && std::atol(seconds) > 0) FLimit = std::atol(seconds);
    std::thread([this] { Watch(); }).detach();
  }
  static long Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  void Watch() {
    for (;;) {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      const long since = FSince;
      if (since == 0 || Now() - since < FLimit) continue;
      std::string name;
      {
        std::lock_guard<std::mutex> lock(FMutex);
        name = FName;
      }
      std::string text = "WATCHDOG: the test has run " + std::to_string(FLimit) +
                         " s; its threads:\n" + KernelStacksOf(getpid());
      std::error_code error;
      for (const auto& e : std::filesystem::directory_iterator("/proc", error)) {
        const std::string pid = e.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(e.path() / "stat");
        std::string stat;
        std::getline(in, stat);
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(stat.substr(close + 2));
        std::string state;
        long parent = 0;
        rest >> state >> parent;
        if (parent != getpid()) continue;
        const pid_t child = static_cast<pid_t>(std::stol(pid));
        text +=
            "a program it started, " + stat.substr(0, close + 1) + ":\n" + KernelStacksOf(child);
      }
      std::fprintf(stdout, "%s\n[  FAILED  ] %s (out of time)\nAXISCOPE-VM-TEST-TIMEOUT %s\n",
                   text.c_str(), name.c_str(), name.c_str());
      std::fflush(stdout);
      _exit(124);
    }
  }
  long FLimit = 300;
  std::atomic<long> FSince{0};
  std::mutex FMutex;
  std::string FName;
};

class Evdev : public ::testing::Test {
 protected:
  void SetUp() override {
    // Inside the test VM a missing node is a fault of the VM, never a reason
    // to pass on nothing.
    if (access("/dev/uinput", W_OK) != 0 || access("/dev/uhid", W_OK) != 0) {
      if (std::getenv("AXISCOPE_VM")) FAIL() << "no /dev/uinput or /dev/uhid in the test VM";
      GTEST_SKIP() << "no /dev/uinput or /dev/uhid here: run in the test VM";
    }
    dinput::ClearBackends();
    dinput::RegisterBackend(std::make_shared<dinput::TEvdevBackend>());
    TWatchdog::Get().Started();
  }
  void TearDown() override {
    manager.reset();
    dinput::ClearBackends();
  }
  TdxInputManager& Open() {
    manager = std::make_unique<TdxInputManager>(1);
    manager->FJoyFormat = c_dfDIJoystick2;
    EXPECT_EQ(manager->InitDevices(), DI_OK);
    manager->SetActiveMask(4);
    return *manager;
  }
  // Reads until the predicate holds or a second has passed.
  template <class P>
  bool ReadUntil(int index, DIJOYSTATE2& s, P done) {
    const auto end = std::chrono::steady_clock::now() + 1s;
    do {
      if (SUCCEEDED(manager->GetJoyState(index, s)) && done(s)) return true;
      std::this_thread::sleep_for(2ms);
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }
  std::unique_ptr<TdxInputManager> manager;
};

inline input_absinfo AbsOf(const std::string& node, unsigned code) {
  input_absinfo abs{};
  const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK);
  ioctl(fd, EVIOCGABS(code), &abs);
  close(fd);
  return abs;
}

inline libevdev* GamepadTemplate(const char* name, const char* phys, int buttons) {
  libevdev* t = libevdev_new();
  libevdev_set_name(t, name);
  libevdev_set_phys(t, phys);
  libevdev_set_id_bustype(t, 0x03);
  libevdev_set_id_vendor(t, 0x0B0B);
  libevdev_set_id_product(t, 0x0C0C);
  input_absinfo abs{};
  abs.minimum = -25;
  abs.maximum = 56;
  libevdev_enable_event_code(t, EV_ABS, ABS_X, &abs);
  abs.minimum = 0;
  abs.maximum = 1023;
  abs.fuzz = 3;
  libevdev_enable_event_code(t, EV_ABS, ABS_Y, &abs);
  abs.minimum = 7;
  abs.maximum = 7;
  abs.fuzz = 0;
  libevdev_enable_event_code(t, EV_ABS, ABS_Z, &abs);  // min = max
  abs.minimum = -3000;
  abs.maximum = -1000;
  libevdev_enable_event_code(t, EV_ABS, ABS_RX, &abs);  // a range below zero
  for (int b = 0; b < buttons; ++b) {
    const unsigned code = b < 16 ? BTN_JOYSTICK + b : BTN_TRIGGER_HAPPY1 + (b - 16);
    libevdev_enable_event_code(t, EV_KEY, code, nullptr);
  }
  return t;
}

// The terminal mode, end to end.
inline std::string Program() {
  const char* p = std::getenv("AXISCOPE_PROGRAM");
  return p ? p : "";
}

// The program in the terminal, its standard output (and error) read line by line.
struct TWatcher {
  pid_t Pid = -1;
  FILE* Out = nullptr;
  FILE* Err = nullptr;
  int In = -1;        // its standard input
  std::string Words;  // its command line, for a failure's message
  TWatcher(const std::vector<std::string>& args) {
    for (const auto& a : args) Words += (Words.empty() ? "" : " ") + a;
    int out[2], err[2], in[2];
    if (pipe(out) != 0 || pipe(err) != 0 || pipe2(in, O_CLOEXEC) != 0) return;
    Pid = fork();
    if (Pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      close(out[0]);
      close(err[0]);
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(Program().c_str()));
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(Program().c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    close(in[0]);
    // Room for what a test does not read (a sanitizer's reports on standard
    // error): a full pipe would hold the program in its write.
    fcntl(out[0], F_SETPIPE_SZ, 1 << 20);
    fcntl(err[0], F_SETPIPE_SZ, 1 << 20);
    In = in[1];
    Out = fdopen(out[0], "r");
    Err = fdopen(err[0], "r");
    // Unbuffered: a line waiting in a buffer would hide from poll().
    setvbuf(Out, nullptr, _IONBF, 0);
    setvbuf(Err, nullptr, _IONBF, 0);
  }
  // The next line of standard output within the time, or "" at its end. The
  // time is generous: under the sanitizers a program may take seconds to start.
  std::string Line(FILE* from = nullptr, int ms = 15000) {
    FILE* f = from ? from : Out;
    pollfd p{fileno(f), POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return "(nothing within " + std::to_string(ms) + " ms)";
    char line[512] = {};
    return fgets(line, sizeof(line), f) ? line : "";
  }
  // Its standard output until a line holds `text`, its end, or `ms` pass:
  // what it printed, for the failure that says which.
  std::string OutputUntil(const std::string& text, int ms = 20000) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.find(text) == std::string::npos) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) break;
      pollfd p{fileno(Out), POLLIN, 0};
      char line[512] = {};
      if (poll(&p, 1, static_cast<int>(left)) <= 0 || !fgets(line, sizeof(line), Out)) break;
      out += line;
    }
    return out;
  }
  // Ends it with the signal (0: waits for it to end by itself), within
  // `ms`: a program still running then is a failure, and killed.
  int End(int sig, int ms = 180000) {
    if (sig) kill(Pid, sig);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (waitpid(Pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "`" << Words << "` still running " << ms << " ms after "
                      << (sig ? "signal " + std::to_string(sig) : std::string("it was waited for"))
                      << ", its threads:\n"
                      << KernelStacksOf(Pid);
        kill(Pid, SIGKILL);
        waitpid(Pid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    Pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Typed on its standard input.
  void Type(const std::string& text) {
    EXPECT_EQ(write(In, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  ~TWatcher() {
    if (In >= 0) close(In);
    if (Pid > 0) End(SIGKILL);
    if (Out) fclose(Out);
    if (Err) fclose(Err);
  }
};

// Reports every 5 ms for three seconds, at absolute times.
inline void Burst(TUhidStick& stick, std::chrono::milliseconds every, int count) {
  auto at = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    at += every;
    std::this_thread::sleep_until(at);
    stick.Send(i % 2 ? 100 : 900, 512, 128, 0, 8, 0);
  }
}

inline dinput::TAxisTune Tune(std::optional<int> min, std::optional<int> max,
                              std::optional<int> fuzz, std::optional<int> flat) {
  dinput::TAxisTune t;
  t.Min = min;
  t.Max = max;
  t.Fuzz = fuzz;
  t.Flat = flat;
  return t;
}

// The whole path with udev itself: the privileged mode installs the hwdb
// file (called directly as root, as polkit would), udev applies it, and after
// an unplug and a replug the kernel has the kept values, not the device's.

// systemd-udevd for one test, with a writable /etc/udev and /run; it goes
// with the test however it ends, and takes the program's hwdb files and its
// database with it (the database would speak for nodes the kernel gives to
// other devices in the tests that follow).
struct TUdevd {
  pid_t Pid = -1;
  // "" when it runs, otherwise why not.
  std::string Start() {
    const char* udevd = "/usr/lib/systemd/systemd-udevd";
    if (access(udevd, X_OK) != 0 || access("/run", W_OK) != 0 || access("/etc/udev", W_OK) != 0)
      return "no udev to run here (or no writable /run and /etc/udev)";
    Pid = fork();
    if (Pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execl(udevd, udevd, static_cast<char*>(nullptr));
      _exit(127);
    }
    if (!WaitUntil([] { return access("/run/udev/control", F_OK) == 0; }, 15000))
      return "udevd did not start";
    // Its control socket is there before it listens for the kernel's
    // events: a device plugged in then would never be handled. It answers a
    // ping only from its main loop, once it listens for both.
    const auto ping = [] {
      const pid_t p = fork();
      if (p == 0) {
        execl("/usr/bin/udevadm", "udevadm", "control", "--ping", "--timeout=5",
              static_cast<char*>(nullptr));
        _exit(127);
      }
      int status = 0;
      return p > 0 && waitpid(p, &status, 0) == p && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    return WaitUntil(ping, 30000) ? "" : "udevd does not answer";
  }
  ~TUdevd() {
    if (Pid > 0) {
      kill(Pid, SIGTERM);
      waitpid(Pid, nullptr, 0);
    }
    unlink("/etc/udev/hwdb.d/61-tamric-axiscope.hwdb");
    unlink("/etc/udev/hwdb.d/61-tamric-axiscope-input-id.hwdb");
    std::filesystem::remove_all("/run/udev");
  }
};

// The privileged mode with a file on its standard input: its exit status
// and what it printed.
inline std::pair<int, std::string> InstallHwdb(const std::string& node, const std::string& file) {
  int in[2], out[2];
  if (pipe(in) != 0 || pipe(out) != 0) return {-1, ""};
  const pid_t install = fork();
  if (install == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[1]);
    close(out[0]);
    execl(Program().c_str(), Program().c_str(), "--install-hwdb", node.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  const bool written = write(in[1], file.data(), file.size()) == static_cast<ssize_t>(file.size());
  close(in[1]);
  std::string text;
  char buf[1024];
  for (ssize_t n; (n = read(out[0], buf, sizeof(buf))) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(install, &status, 0);
  return {written && WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// The program's standard output and exit status, run as a given user.
inline std::pair<std::string, int> RunAs(uid_t uid, const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return {"", -1};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    if (uid != 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
    std::vector<char*> argv{const_cast<char*>(Program().c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(Program().c_str(), argv.data());
    _exit(127);
  }
  close(out[1]);
  // Read until it ends, within three minutes: one still running then is a
  // failure, and killed.
  std::string text;
  char buf[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      std::string words;
      for (const auto& a : args) words += " " + a;
      ADD_FAILURE() << "`" << words << "` as user " << uid << " still running after 3 minutes";
      kill(pid, SIGKILL);
      break;
    }
    if (poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    if (!(p.revents & (POLLIN | POLLHUP))) continue;
    const ssize_t n = read(out[0], buf, sizeof(buf));
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The rows of a --csv watcher after its header, until it ends.
inline std::vector<std::vector<std::string>> CsvRows(TWatcher& w) {
  std::vector<std::vector<std::string>> rows;
  for (std::string line; !(line = w.Line(nullptr, 1000)).empty() && line[0] != '(';) {
    if (line.rfind("time_us", 0) == 0) continue;
    std::vector<std::string> cells;
    std::stringstream in(line.substr(0, line.size() - 1));
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// Controller 0's axes as the kernel gives them, by code, and the codes of
// its buttons pressed in `s`.
inline std::pair<std::map<unsigned, int>, std::set<unsigned>> NativeRead(TdxInputManager& m,
                                                                         const DIJOYSTATE2& s) {
  std::map<unsigned, int> values;
  std::set<unsigned> pressed;
  dinput::INativeSource* source = dinput::NativeSourceOf(m.Joystick(0));
  EXPECT_NE(source, nullptr);
  if (!source) return {values, pressed};
  const dinput::TNativeInfo native = source->NativeInfo();
  for (const auto& a : native.Axes) values[a.Code] = a.Value;
  for (std::size_t b = 0; b < native.Buttons.size() && b < 128; ++b)
    if (s.rgbButtons[b]) pressed.insert(native.Buttons[b]);
  return {values, pressed};
}

// A terminal command's whole output, once it ended with status 0, holds
// each of the texts.
inline void ExpectPrinted(const std::vector<std::string>& args,
                          const std::vector<std::string>& expected) {
  TWatcher command(args);
  std::string out;
  // Until it ends (a probe takes a while), not a moment's silence.
  for (std::string line; !(line = command.Line(nullptr, 60000)).empty() && line[0] != '(';)
    out += line;
  EXPECT_EQ(command.End(0), 0) << args[0];
  for (const std::string& text : expected)
    EXPECT_NE(out.find(text), std::string::npos) << text << " in " << args[0] << ":\n" << out;
}

// What a pad's owners need of the tool on it: a recording of it plays back
// with the same numbers. `move(i)` sends the pad's i-th report.
inline void ExpectRecordingRoundTrip(const std::function<void(int)>& move,
                                     const std::string& file) {
  std::vector<std::vector<std::string>> live;
  {
    TWatcher watch({"--watch", "0", "--csv"});
    TWatcher rec({"--record", "0", file});
    ASSERT_EQ(watch.Line(nullptr, 20000).rfind("time_us,", 0), 0u);
    ASSERT_NE(rec.Line(rec.Err, 20000).find("recording /dev/input/event"), std::string::npos);
    for (int i = 0; i < 20; ++i) {
      move(i);
      std::this_thread::sleep_for(std::chrono::milliseconds(8 + (i % 3) * 4));
    }
    // Every move's row, however slowly the watcher writes (a sanitizer's
    // pace, a busy machine): waited for, not counted within a time.
    for (std::string line;
         live.size() < 20 && !(line = watch.Line(nullptr, 20000)).empty() && line[0] != '(';) {
      std::vector<std::string> cells;
      std::stringstream in(line.substr(0, line.size() - 1));
      for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
      live.push_back(cells);
    }
    // The recorder reads the same node: what is queued for it when the
    // signal comes is recorded before it ends.
    EXPECT_EQ(rec.End(SIGINT), 0);
    EXPECT_EQ(watch.End(SIGINT), 0);
    for (auto& row : CsvRows(watch)) live.push_back(std::move(row));
  }
  ASSERT_GE(live.size(), 20u);
  TWatcher replay({"--replay", file, "--watch", file, "--csv"});
  std::vector<std::vector<std::string>> played;
  ASSERT_EQ(replay.Line(nullptr, 20000).rfind("time_us,", 0), 0u);
  for (std::string line; played.size() < live.size() &&
                         !(line = replay.Line(nullptr, 5000)).empty() && line[0] != '(';) {
    std::vector<std::string> cells;
    std::stringstream in(line.substr(0, line.size() - 1));
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    played.push_back(cells);
  }
  EXPECT_EQ(replay.End(SIGINT), 0);
  ASSERT_EQ(played.size(), live.size());
  for (std::size_t r = 0; r < live.size(); ++r)
    for (std::size_t c = 3; c < live[r].size() && c < played[r].size(); ++c)
      EXPECT_EQ(played[r][c], live[r][c]) << "row " << r << " column " << c;
}

// The strength (0..255) the last report of a kind asks for: `strength(report)`
// says it, -1 for a report of another kind; -1 before any.
inline int LastStrength(const std::vector<std::vector<unsigned char>>& reports,
                        const std::function<int(const std::vector<unsigned char>&)>& strength) {
  int now = -1;
  for (const auto& r : reports)
    if (const int m = strength(r); m >= 0) now = m;
  return now;
}

// An effect left playing by a copy that a signal ends (`--ff 0 <effect>`):
// SIGTERM, which the copy answers by stopping its effects and exiting 0,
// and SIGKILL, after which the kernel takes the dead holder's effects
// away. Either way the device is told to stop. `now()` is how strong a
// force or rumble the device plays (0..255).
inline void ExpectForceStopsAfterASignal(const std::string& effect,
                                         const std::function<int()>& now) {
  for (const int sig : {SIGTERM, SIGKILL}) {
    std::vector<std::string> args = {"--ff", "0", effect, "75", "20000"};
    if (effect != "rumble") args.push_back("cap=100");  // a force is held to 30% otherwise
    TWatcher ff(args);
    ASSERT_TRUE(WaitUntil([&] { return now() >= 150; }, 20000))
        << "the " << effect << " never played";
    const int status = ff.End(sig);
    if (sig == SIGTERM) {
      EXPECT_EQ(status, 0) << "a terminated --ff stops its effect and exits 0";
    }
    EXPECT_TRUE(WaitUntil([&] { return now() == 0; }, 10000))
        << "still " << now() << " after signal " << sig;
  }
}

// What `--motion 0 --seconds S` prints, the program's whole output.
inline std::string MeasuredMotion(const char* seconds) {
  TWatcher command({"--motion", "0", "--seconds", seconds});
  std::string out;
  for (std::string line; !(line = command.Line(nullptr, 30000)).empty();) out += line;
  EXPECT_EQ(command.End(0), 0) << out;
  return out;
}

// The numbers on the line of `out` that begins with `label`.
inline std::vector<double> NumbersOn(const std::string& out, const std::string& label) {
  std::vector<double> v;
  const std::size_t at = out.find(label);
  if (at == std::string::npos) return v;
  std::istringstream line(out.substr(at + label.size(), out.find('\n', at) - at - label.size()));
  for (std::string word; line >> word;) {
    char* end = nullptr;
    const double x = std::strtod(word.c_str(), &end);
    if (end != word.c_str()) v.push_back(x);
  }
  return v;
}

// The motion sensors at rest as a responder sends them: the gyro with a
// known bias on each axis and noise about it (degrees a second), the
// sensor's clock at `hz` reports a second with one report in `lostOneIn`
// never sent. `--motion` must find each within its tolerance, and tell the
// drift the bias makes of the angle over a minute.
struct TRestMotion {
  std::array<double, 3> Bias{};
  double Noise = 0, Hz = 0;
  int LostOneIn = 0;
  double BiasWithin = 0.05, NoiseWithin = 0.04, HzWithin = 3, LostWithin = 2;
};
inline void ExpectRestFigures(const std::string& rest, const TRestMotion& sent) {
  const auto mean = NumbersOn(rest, "gyro mean:"), rms = NumbersOn(rest, "gyro noise (RMS):");
  const auto clock = NumbersOn(rest, "sensor clock:"), magnitude = NumbersOn(rest, "magnitude:");
  ASSERT_EQ(mean.size(), 3u) << rest;
  ASSERT_EQ(rms.size(), 3u) << rest;
  ASSERT_EQ(clock.size(), 3u) << rest;
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(mean[i], sent.Bias[i], sent.BiasWithin) << "gyro bias, axis " << i << "\n" << rest;
    EXPECT_NEAR(rms[i], sent.Noise, sent.NoiseWithin) << "gyro noise, axis " << i << "\n" << rest;
  }
  ASSERT_FALSE(magnitude.empty()) << rest;
  EXPECT_NEAR(magnitude[0], 1.0, 0.01) << rest;
  EXPECT_NEAR(clock[1], sent.Hz, sent.HzWithin) << "reports a second by the sensor's clock\n"
                                                << rest;
  // One lost for each LostOneIn - 1 that came.
  const auto came = NumbersOn(rest, "reports:");
  ASSERT_FALSE(came.empty()) << rest;
  EXPECT_NEAR(clock[2], came[0] / (sent.LostOneIn - 1), sent.LostWithin)
      << "one report in " << sent.LostOneIn << " lost\n"
      << rest;
  EXPECT_NE(rest.find("at rest: gyro bias RX "), std::string::npos) << rest;
  const auto drift = NumbersOn(rest, "drift of the integrated angle over 60 s:");
  ASSERT_GE(drift.size(), 3u) << rest;
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(drift[i], sent.Bias[i] * 60, 3)
        << sent.Bias[i] << " deg/s for 60 s, axis " << i << "\n"
        << rest;
}

// Two fingers on a touchpad, read as the details read it: the fingers
// already down when the node is opened (`touch(0)`: finger 3 at 300,200 and
// finger 4 at 1500,900), then each change as it comes (`touch(1)`: the
// first lifts, the second moves to 1600,900, the pad is clicked; `touch(2)`:
// all lifted).
inline void ExpectTouchpadFollows(const std::string& touchpad, int maxX, int maxY,
                                  const std::function<void(int)>& touch) {
  touch(0);
  dinput::TResult error;
  const std::unique_ptr<dinput::IPartStream> part = dinput::OpenPartNode(touchpad, error);
  ASSERT_TRUE(part) << error.Reason;
  parts::TTouchState touches;
  parts::TTouchArea area;
  bool read = false;
  ASSERT_TRUE(WaitUntil(
      [&] {
        read = parts::ReadTouchNow(*part, touches, area);
        return read && touches.Contacts().size() == 2;
      },
      5000))
      << "fingers already down";
  EXPECT_EQ(area.MaxX, maxX);
  EXPECT_EQ(area.MaxY, maxY);
  const auto contacts = touches.Contacts();
  EXPECT_EQ(contacts[0].X, 300);
  EXPECT_EQ(contacts[0].Y, 200);
  EXPECT_EQ(contacts[1].X, 1500);
  EXPECT_EQ(contacts[1].Y, 900);
  touch(1);
  ASSERT_TRUE(WaitUntil(
      [&] {
        input_event events[64];
        for (int got; (got = part->Read(events, 64)) > 0;)
          for (int k = 0; k < got; ++k) touches.Apply(events[k]);
        return touches.Contacts().size() == 1 && touches.Clicked();
      },
      5000));
  EXPECT_EQ(touches.Contacts()[0].X, 1600);
  touch(2);
}

// Wine's bus reads some pads (Sony's) only through hidraw, which is root's
// without a rule: for a user the pad's event node is open to but not its
// hidraw node, the doors table says so and gives the rule, whose KERNELS
// glob takes the pad's own HID device, on the bus it came by (0005 for
// Bluetooth); with the hidraw node open to the user, Wine's bus lists the
// pad through it. `ids` as the table writes them ("054c:09cc").
inline void ExpectWineReadsThroughHidraw(const std::string& node, const std::string& ids) {
  const std::string event = node.substr(node.rfind('/') + 1);
  const std::string hid =
      std::filesystem::canonical("/sys/class/input/" + event + "/device/device");
  std::string raw;
  for (const auto& e : std::filesystem::directory_iterator(hid + "/hidraw"))
    raw = "/dev/" + e.path().filename().string();
  ASSERT_FALSE(raw.empty()) << "no hidraw node under " << hid;
  struct stat eventMode {
  }, rawMode{};
  ASSERT_EQ(stat(node.c_str(), &eventMode), 0);
  ASSERT_EQ(stat(raw.c_str(), &rawMode), 0);
  ASSERT_EQ(chmod(node.c_str(), 0666), 0);
  ASSERT_EQ(chmod(raw.c_str(), 0600), 0);
  auto [closed, status] = RunAs(65534, {"--games"});
  EXPECT_EQ(status, 0) << closed;
  EXPECT_NE(closed.find("Wine's bus reads " + ids +
                        " only through hidraw, and this user may not open " + raw),
            std::string::npos)
      << closed;
  std::string upper = ids;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The HID device's own folder, BUS:VENDOR:PRODUCT.n: its bus and ids.
  const std::string device = hid.substr(hid.rfind('/') + 1);
  const std::string glob =
      device.substr(0, 4) + ":" + upper.substr(0, 4) + ":" + upper.substr(5) + ".*";
  EXPECT_NE(closed.find("SUBSYSTEM==\"hidraw\", KERNEL==\"hidraw*\", KERNELS==\"" + glob +
                        "\", TAG+=\"uaccess\""),
            std::string::npos)
      << closed;
  EXPECT_EQ(fnmatch(glob.c_str(), device.c_str(), 0), 0) << "the rule misses " << device;
  ASSERT_EQ(chmod(raw.c_str(), 0666), 0);
  auto [open, again] = RunAs(65534, {"--games"});
  EXPECT_EQ(again, 0) << open;
  EXPECT_NE(open.find("through " + raw + " (Wine's bus reads " + ids + " through hidraw)"),
            std::string::npos)
      << open;
  chmod(node.c_str(), eventMode.st_mode & 07777);
  chmod(raw.c_str(), rawMode.st_mode & 07777);
}

// The mapping --mapping says games get is the one libSDL2 itself applies to
// the device at `node` (asked through the program's child), from the
// source said (`from`: "libSDL2's own database", ...); the whole output is
// returned for the checks of each pad.
inline std::string ExpectMappingIsLibSdlsOwn(const std::string& node, const std::string& from) {
  if (access("/usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0", F_OK) != 0) return "";
  auto [view, status] = RunAs(0, {"--sdl-view"});
  EXPECT_EQ(status, 0) << view;
  std::string applied;
  std::stringstream lines(view);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("applies " + node + " ", 0) == 0) applied = line.substr(8 + node.size() + 1);
  EXPECT_FALSE(applied.empty()) << "libSDL2 applies no mapping to " << node << ":\n" << view;
  auto [said, code] = RunAs(0, {"--mapping", "0"});
  EXPECT_EQ(code, 0) << said;
  EXPECT_NE(said.find("what games started from here get:\n  " + applied + "\n  from " + from),
            std::string::npos)
      << "libSDL2 applies " << applied << "\n"
      << said;
  return said;
}

// What libSDL2 itself calls the device at `node` (asked through the
// program's child) is what SDL's rules, as the tool follows them where the
// library is missing, make of its ids and name.
inline void ExpectSdlGuidIsLibSdlsOwn(const std::string& node) {
  if (access("/usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0", F_OK) != 0) return;
  auto [text, status] = RunAs(0, {"--sdl-view"});
  ASSERT_EQ(status, 0) << text;
  std::string asked;
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("joystick " + node + " ", 0) == 0) asked = line.substr(9 + node.size() + 1, 32);
  ASSERT_FALSE(asked.empty()) << "libSDL2 does not list " << node << ":\n" << text;
  const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  libevdev* dev = nullptr;
  ASSERT_EQ(libevdev_new_from_fd(fd, &dev), 0);
  const auto vendor = static_cast<std::uint16_t>(libevdev_get_id_vendor(dev));
  const auto product = static_cast<std::uint16_t>(libevdev_get_id_product(dev));
  const std::string known = sdl::KnownPadName(vendor, product);
  const std::string rules = sdl::SdlGuidText(
      sdl::SdlGuid(static_cast<std::uint16_t>(libevdev_get_id_bustype(dev)), vendor, product,
                   static_cast<std::uint16_t>(libevdev_get_id_version(dev)),
                   known.empty() ? libevdev_get_name(dev) : known));
  EXPECT_EQ(rules, asked) << "SDL's rules for \"" << libevdev_get_name(dev) << "\" against libSDL2";
  libevdev_free(dev);
  close(fd);
}

}  // namespace evdevtest
