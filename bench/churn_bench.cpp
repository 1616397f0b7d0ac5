// --watch all --csv on real kernel devices (run it in the test VM), as a
// user's script would run it for hours:
// 12. eight sticks plugged and unplugged 200 times: every report of every
//     one of them has its row, and the program's resident memory after the
//     churn against before it;
// 13. then one stick reporting at 500 Hz for ten minutes: the resident memory
//     once its frame ring has filled (70 s) against at the end.
//   AXISCOPE_VM_TIMEOUT=900 tests/vm/run-vm-tests.sh build build/bench/churn_bench
// A number as the first argument sets the seconds of figure 13 (600).
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testbed/KernelDevices.h"

namespace {

long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

libevdev* Stick(int index) {
  return StickTemplate("Tamric Bench Stick " + std::to_string(index),
                       "usb-bench-" + std::to_string(index) + "/input0", 0x7100 + index);
}

// The program's rows, read as they come: how many, and the X values seen.
struct TRows {
  std::mutex Mutex;
  std::multiset<int> Values;
  std::atomic<long> Count{0};
  void Read(int fd) {
    std::string pending;
    char buf[65536];
    for (ssize_t n; (n = read(fd, buf, sizeof(buf))) > 0;) {
      pending.append(buf, static_cast<std::size_t>(n));
      std::size_t end;
      while ((end = pending.find('\n')) != std::string::npos) {
        const std::string row = pending.substr(0, end);
        pending.erase(0, end + 1);
        ++Count;
        const std::size_t at = row.find("ABS_X=");
        if (at == std::string::npos) continue;
        std::lock_guard lock(Mutex);
        Values.insert(std::atoi(row.c_str() + at + 6));
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (access("/dev/uinput", W_OK) != 0) {
    std::printf("12. --watch all --csv under churn: needs /dev/uinput (run it in the test VM)\n");
    return 0;
  }
  const int seconds = argc > 1 && std::atoi(argv[1]) > 0 ? std::atoi(argv[1]) : 600;
  const char* program = std::getenv("AXISCOPE_PROGRAM");
  if (!program) {
    std::printf("12. AXISCOPE_PROGRAM is not set\n");
    return 1;
  }
  int out[2];
  if (pipe(out) != 0) return 1;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execl(program, program, "--watch", "all", "--csv", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(out[1]);
  TRows rows;
  std::thread reader([&] { rows.Read(out[0]); });
  WaitUntil([&] { return rows.Count > 0; }, 20000);  // the header
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long before = ResidentKb(pid);

  constexpr int kSticks = 8, kRounds = 25, kReports = 3;
  std::set<int> sent;
  const auto churnStart = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<TUinputDevice>> sticks;
    for (int s = 0; s < kSticks; ++s) {
      libevdev* t = Stick(s);
      sticks.push_back(std::make_unique<TUinputDevice>(t));
      libevdev_free(t);
    }
    for (const auto& stick : sticks) WaitForHolder(stick->Node(), 10000);
    for (int k = 0; k < kReports; ++k)
      for (int s = 0; s < kSticks; ++s) {
        const int value = 1 + round * 40 + s * 4 + k;
        sticks[static_cast<std::size_t>(s)]->Write(EV_ABS, ABS_X, value);
        sticks[static_cast<std::size_t>(s)]->Sync();
        sent.insert(value);
      }
    for (const auto& stick : sticks) stick->Destroy();
  }
  const double churnS =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - churnStart).count();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long afterChurn = ResidentKb(pid);
  std::size_t kept = 0;
  {
    std::lock_guard lock(rows.Mutex);
    for (int v : sent) kept += rows.Values.count(v) == 1;
  }
  std::printf(
      "12. --watch all --csv, %d sticks plugged and unplugged %d times in %.0f s: %zu of %zu "
      "reports have their row (goal all: %s)\n",
      kSticks, kSticks * kRounds, churnS, kept, sent.size(),
      kept == sent.size() ? "met" : "not met");
  std::printf("    resident %ld KiB before the churn, %ld KiB after: %+ld KiB\n", before,
              afterChurn, afterChurn - before);
  std::fflush(stdout);

  // One stick at 500 Hz, on absolute times.
  libevdev* t = Stick(9);
  TUinputDevice stick(t);
  libevdev_free(t);
  WaitForHolder(stick.Node(), 10000);
  std::atomic<bool> stop{false};
  std::thread reporter([&] {
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (int i = 0; !stop; ++i) {
      stick.Write(EV_ABS, ABS_X, i % 1024);
      stick.Sync();
      next.tv_nsec += 2000000;
      if (next.tv_nsec >= 1000000000) {
        next.tv_nsec -= 1000000000;
        ++next.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
  });
  const long rowsBefore = rows.Count;
  const int filled = std::min(70, seconds);
  std::this_thread::sleep_for(std::chrono::seconds(filled));
  const long atFilled = ResidentKb(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds - filled));
  const long atEnd = ResidentKb(pid);
  const long rowsAt500 = rows.Count - rowsBefore;
  stop = true;
  reporter.join();
  kill(pid, SIGINT);
  waitpid(pid, nullptr, 0);
  reader.join();
  const long growth = atEnd - atFilled;
  std::printf(
      "13. --watch all --csv, one stick at 500 Hz for %d s: resident %ld KiB at %d s, %ld KiB at "
      "the end: %+ld KiB (goal <= 256: %s)\n",
      seconds, atFilled, filled, atEnd, growth, growth <= 256 ? "met" : "not met");
  std::printf("    (%ld rows, %.0f a second; the ring of 32768 frames fills in 66 s at 500 Hz)\n",
              rowsAt500, static_cast<double>(rowsAt500) / seconds);
  return 0;
}
