// Playing a long recording: the memory it takes does not grow with the
// file. Two recordings of one stick, one ten times the other, are each read
// (every line checked) and played to their end through the replay backend
// as fast as it goes, each in a process of its own; the figure is the peak
// resident memory of the long one against the short one.
//   build/bench/replay_bench [events of the long one, 10000000 by default]
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "platform/dinput/abilities.h"
#include "platform/dinput/native.h"
#include "platform/recording/recording.h"
#include "platform/dinput/replay/replay_backend.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace {

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  return -1;
}

// A stick moving on every report: two axes and a report end, at 1 kHz.
void Write(const std::string& path, long events) {
  replay::TDescription d;
  d.Name = "Tamric Bench Stick";
  d.Types.set(EV_ABS);
  d.Abs.set(ABS_X);
  d.Abs.set(ABS_Y);
  d.AbsValues[ABS_X] = d.AbsValues[ABS_Y] = {.Min = 0, .Max = 1023};
  std::FILE* f = std::fopen(path.c_str(), "w");
  std::fputs(replay::EvemuDescription(d).c_str(), f);
  for (long i = 0; i < events / 3; ++i) {
    const std::int64_t t = i * 1000;
    const auto v = static_cast<std::int32_t>(i % 1024);
    std::fputs(replay::EvemuEvent({t, EV_ABS, ABS_X, v}).c_str(), f);
    std::fputs(replay::EvemuEvent({t, EV_ABS, ABS_Y, 1023 - v}).c_str(), f);
    std::fputs(replay::EvemuEvent({t, EV_SYN, SYN_REPORT, 0}).c_str(), f);
  }
  std::fclose(f);
}

struct TRun {
  long PeakKb = 0;
  double ReadS = 0, PlayS = 0;
  std::uint64_t Frames = 0;
};

// Reads and plays one file; its figures through a pipe.
TRun Run(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    TRun run;
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    replay::TReadResult file = replay::ReadRecordingFile(path);
    if (!file.Error.empty() || file.Recordings.size() != 1) _exit(1);
    const std::uint64_t reports = file.Recordings[0].EventCount / 3;
    const auto t1 = Clock::now();
    replay::TReplayBackend backend(std::move(file.Recordings), path, {false, 1e9});
    std::vector<DIDEVICEINSTANCEA> found;
    backend.Enumerate(found);
    IDirectInputDevice8A* device = nullptr;
    if (found.size() != 1 || backend.CreateDevice(found[0].guidInstance, &device) != DI_OK)
      _exit(1);
    device->SetDataFormat(&c_dfDIJoystick2);
    device->Acquire();
    const INativeSource* source = NativeSourceOf(device);
    while (source->Frames().Written() < reports)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto t2 = Clock::now();
    run.Frames = source->Frames().Written();
    device->Unacquire();
    device->Release();
    run.PeakKb = StatusKb("VmHWM:");
    run.ReadS = std::chrono::duration<double>(t1 - t0).count();
    run.PlayS = std::chrono::duration<double>(t2 - t1).count();
    (void)!write(fds[1], &run, sizeof(run));
    _exit(0);
  }
  close(fds[1]);
  TRun run;
  if (read(fds[0], &run, sizeof(run)) != sizeof(run)) run = {};
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  const long events = argc > 1 ? std::atol(argv[1]) : 10000000;
  const char* dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
  const std::string shortFile = std::string(dir) + "/axiscope-bench-short.evemu";
  const std::string longFile = std::string(dir) + "/axiscope-bench-long.evemu";
  Write(shortFile, events / 10);
  Write(longFile, events);
  std::ifstream sizes(longFile, std::ios::ate);
  const double megabytes = static_cast<double>(sizes.tellg()) / (1 << 20);
  const TRun a = Run(shortFile);
  const TRun b = Run(longFile);
  std::remove(shortFile.c_str());
  std::remove(longFile.c_str());
  if (a.PeakKb <= 0 || b.PeakKb <= 0) {
    std::printf("11. replay: a run failed\n");
    return 1;
  }
  const long growth = b.PeakKb - a.PeakKb;
  std::printf(
      "11. replay of %ld events (%.0f MB), peak resident %ld KiB against %ld KiB for a tenth: "
      "%+ld KiB (goal <= 1024: %s)\n",
      events, megabytes, b.PeakKb, a.PeakKb, growth, growth <= 1024 ? "met" : "not met");
  std::printf("    (checked in %.1f s, %.1f M events/s; played %llu reports in %.1f s)\n", b.ReadS,
              static_cast<double>(events) / b.ReadS / 1e6,
              static_cast<unsigned long long>(b.Frames), b.PlayS);
  return 0;
}
