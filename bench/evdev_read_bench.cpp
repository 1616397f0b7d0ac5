// The evdev read path on a real kernel device (run it in the test VM): the
// reader thread reads the node, so one GetDeviceState with nothing new is no
// read() and no allocation, and costs at most 1.5 times a bare read() on the
// same node. And the recorder, reading the node on a thread of its own,
// leaves the reads of the pass at least 90% of their rate without it.
//   tests/vm/run-vm-tests.sh build build/bench/evdev_read_bench
#include <fcntl.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "input/DxInputManager.h"
#include "platform/dinput/evdev/backend.h"
#include "record/Recorder.h"
#include "testbed/CallCounters.h"
#include "testbed/KernelDevices.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace {

using Clock = std::chrono::steady_clock;

double MedianNs(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  if (access("/dev/uinput", W_OK) != 0) {
    std::printf("6. evdev read path: needs /dev/uinput (run it in the test VM)\n");
    return 0;
  }
  libevdev* t = libevdev_new();
  libevdev_set_name(t, "Tamric Bench Pad");
  input_absinfo abs{};
  abs.maximum = 1023;
  libevdev_enable_event_code(t, EV_ABS, ABS_X, &abs);
  libevdev_enable_event_code(t, EV_ABS, ABS_Y, &abs);
  libevdev_enable_event_code(t, EV_KEY, BTN_TRIGGER, nullptr);
  libevdev_enable_event_code(t, EV_KEY, BTN_THUMB, nullptr);
  TUinputDevice pad(t);
  const std::string node = WaitForNode("Tamric Bench Pad");

  dinput::RegisterBackend(std::make_shared<dinput::TEvdevBackend>());
  TdxInputManager manager(0);
  manager.FJoyFormat = c_dfDIJoystick2;
  if (FAILED(manager.InitDevices())) return 1;
  manager.SetActiveMask(4);
  IDirectInputDevice8A* device = manager.Joystick(0);
  DIJOYSTATE2 state{};
  device->GetDeviceState(sizeof(state), &state);

  constexpr int kCalls = 200000;
  TCallCounters::Start();
  for (int i = 0; i < kCalls; ++i) device->GetDeviceState(sizeof(state), &state);
  TCallCounters::Stop();
  const double reads = static_cast<double>(TCallCounters::Reads) / kCalls;
  const double allocations = static_cast<double>(TCallCounters::Allocations) / kCalls;

  const int bare = open(node.c_str(), O_RDONLY | O_NONBLOCK);
  input_event buffer[64];
  std::vector<double> ours, theirs;
  for (int round = 0; round < 15; ++round) {
    auto a = Clock::now();
    for (int i = 0; i < 20000; ++i) device->GetDeviceState(sizeof(state), &state);
    ours.push_back(std::chrono::duration<double, std::nano>(Clock::now() - a).count() / 20000);
    a = Clock::now();
    for (int i = 0; i < 20000; ++i) (void)!read(bare, buffer, sizeof(buffer));
    theirs.push_back(std::chrono::duration<double, std::nano>(Clock::now() - a).count() / 20000);
  }
  close(bare);
  const double ratio = MedianNs(ours) / MedianNs(theirs);
  std::printf(
      "6. evdev GetDeviceState, nothing pending: %.2f read() and %.2f allocations a call "
      "(goal 0 and 0: %s)\n",
      reads, allocations, reads == 0.0 && allocations == 0.0 ? "met" : "MISSED");
  std::printf("   cost %.0f ns against a bare read() %.0f ns: %.2f x (goal <= 1.5: %s)\n",
              MedianNs(ours), MedianNs(theirs), ratio, ratio <= 1.5 ? "met" : "MISSED");

  // 10. A recording running beside the pass: the pad reports at 1 kHz, the
  // pass reads as fast as it can, with and without the recorder.
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    auto next = Clock::now();
    for (int i = 0; !stop; ++i) {
      pad.Write(EV_ABS, ABS_X, i % 1024);
      pad.Sync();
      next += std::chrono::milliseconds(1);
      std::this_thread::sleep_until(next);
    }
  });
  const auto passRate = [&] {
    const auto a = Clock::now();
    long n = 0;
    while (Clock::now() - a < std::chrono::seconds(2)) {
      for (int i = 0; i < 1000; ++i) device->GetDeviceState(sizeof(state), &state);
      n += 1000;
    }
    return n / std::chrono::duration<double>(Clock::now() - a).count();
  };
  const double without = passRate();
  record::TRecorder recorder;
  const std::string started = recorder.Start(node, "/tmp/evdev_read_bench.evemu");
  std::atomic<bool> recording{true};
  std::thread writer([&] {
    while (recording && recorder.Pump(100)) {
    }
  });
  const double with = passRate();
  recording = false;
  writer.join();
  recorder.Stop();
  stop = true;
  sender.join();
  std::printf(
      "10. reads a second while recording at 1 kHz: %.0f against %.0f without: %.1f %% (goal >= "
      "90%%: %s)%s\n",
      with, without, 100 * with / without, with >= 0.9 * without ? "met" : "MISSED",
      started.empty() ? "" : (" (" + started + ")").c_str());
  std::printf("    (%llu frames recorded)\n", static_cast<unsigned long long>(recorder.Frames()));
  libevdev_free(t);
  return 0;
}
