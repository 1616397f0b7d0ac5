// The terminal beside the tools people compare it with, on one stream of a
// real kernel device (run it in the test VM):
// 15. idle: the wake-ups in 5 s of --watch 0 --csv, --record 0 FILE, evtest
//     and evemu-record following a stick that sends nothing;
// 16. a stick reporting at 1 kHz: the CPU time each spends per 1,000
//     reports, and --watch's and --record's against evtest's and
//     evemu-record's;
// 17. the resident memory of each at the end.
//   tests/vm/run-vm-tests.sh build build/bench/terminal_bench
// A number as the first argument sets the seconds of figure 16 (10).
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testbed/KernelDevices.h"

namespace {

struct TFollower {
  std::string Name;
  std::vector<std::string> Args;
  pid_t Pid = -1;
};

pid_t Start(const std::vector<std::string>& args) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// User and system time so far, in clock ticks.
long CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream rest(stat.substr(close + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 10;
  const char* program = std::getenv("AXISCOPE_PROGRAM");
  if (!program) {
    std::printf("15. AXISCOPE_PROGRAM is not set\n");
    return 1;
  }
  libevdev* t = StickTemplate("Tamric Bench Stick", "usb-bench-0/input0", 0x7100);
  TUinputDevice stick(t);
  libevdev_free(t);
  const std::string node = stick.Node();
  if (!stick.Ok() || node.empty()) {
    std::printf("15. no uinput stick\n");
    return 1;
  }
  std::vector<TFollower> followers = {
      {"--watch 0 --csv", {program, "--watch", "0", "--csv"}},
      {"--record 0", {program, "--record", "0", "/tmp/terminal-bench.evemu"}},
      {"evtest", {"evtest", node}},
      {"evemu-record", {"evemu-record", node}},
  };
  for (TFollower& f : followers) f.Pid = Start(f.Args);
  // Until each reads the stick (ours mark the node; the others are given
  // the same time).
  WaitForHolder(node, 30000);
  std::this_thread::sleep_for(std::chrono::seconds(3));

  std::vector<long> idle;
  for (const TFollower& f : followers) idle.push_back(WakeUps(f.Pid));
  std::this_thread::sleep_for(std::chrono::seconds(5));
  for (std::size_t i = 0; i < followers.size(); ++i) {
    idle[i] = WakeUps(followers[i].Pid) - idle[i];
    std::printf("15. idle, 5 s: %-16s %5ld wake-ups\n", followers[i].Name.c_str(), idle[i]);
  }

  std::vector<long> before;
  for (const TFollower& f : followers) before.push_back(CpuTicks(f.Pid));
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  long reports = 0;
  for (; clock::now() - start < std::chrono::seconds(seconds); ++reports) {
    stick.Write(EV_ABS, ABS_X, static_cast<int>(reports % 1024));
    stick.Sync();
    std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * (reports + 1)));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the last ones read
  const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
  std::vector<double> perThousand;
  for (std::size_t i = 0; i < followers.size(); ++i) {
    const double ms = static_cast<double>(CpuTicks(followers[i].Pid) - before[i]) * 1000.0 / tick;
    perThousand.push_back(ms * 1000.0 / static_cast<double>(reports));
    std::printf("16. %ld reports at 1 kHz: %-16s %7.2f ms of CPU per 1,000 reports\n", reports,
                followers[i].Name.c_str(), perThousand.back());
  }
  const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("16. --watch 0 --csv against evtest: %.2fx (goal <= 1: %s)\n",
              ratio(perThousand[0], perThousand[2]),
              perThousand[0] <= perThousand[2] ? "met" : "not met");
  std::printf("16. --record 0 against evemu-record: %.2fx (goal <= 1: %s)\n",
              ratio(perThousand[1], perThousand[3]),
              perThousand[1] <= perThousand[3] ? "met" : "not met");
  for (const TFollower& f : followers)
    std::printf("17. resident: %-16s %6ld KiB\n", f.Name.c_str(), ResidentKb(f.Pid));
  for (const TFollower& f : followers) {
    kill(f.Pid, SIGTERM);
    waitpid(f.Pid, nullptr, 0);
  }
  unlink("/tmp/terminal-bench.evemu");
  return 0;
}
