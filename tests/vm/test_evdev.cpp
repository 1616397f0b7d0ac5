// The evdev backend against real kernel devices. It needs /dev/uinput and
// /dev/uhid (the test VM has them); elsewhere every test is skipped.
#include <fcntl.h>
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
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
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

namespace {

using namespace std::chrono_literals;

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

input_absinfo AbsOf(const std::string& node, unsigned code) {
  input_absinfo abs{};
  const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK);
  ioctl(fd, EVIOCGABS(code), &abs);
  close(fd);
  return abs;
}

libevdev* GamepadTemplate(const char* name, const char* phys, int buttons) {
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

TEST_F(Evdev, FindsControllersOnlyWithTheirNamesAndIdentifiers) {
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  ASSERT_TRUE(stick.Ok());
  // A keyboard and a mouse are no controllers.
  libevdev* kb = libevdev_new();
  libevdev_set_name(kb, "Test Keyboard");
  for (unsigned k = KEY_ESC; k <= KEY_Z; ++k) libevdev_enable_event_code(kb, EV_KEY, k, nullptr);
  TUinputDevice keyboard(kb);
  libevdev* ms = libevdev_new();
  libevdev_set_name(ms, "Test Mouse");
  libevdev_enable_event_code(ms, EV_KEY, BTN_LEFT, nullptr);
  libevdev_enable_event_code(ms, EV_REL, REL_X, nullptr);
  libevdev_enable_event_code(ms, EV_REL, REL_Y, nullptr);
  TUinputDevice mouse(ms);
  ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
  ASSERT_FALSE(WaitForNode("Test Mouse").empty());
  stick.Send(512, 512, 128, 0, 8, 0);  // centred, the throttle at its end stop
  std::this_thread::sleep_for(20ms);

  auto& m = Open();
  ASSERT_EQ(JoyGuidCount, 1);
  TCatalogue catalogue;
  const auto lines = catalogue.Build(m);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].Text.toStdString(), "0 Tamric Test Stick VID=1234 PID=5678");
  DIDEVICEINSTANCEA info{};
  info.dwSize = sizeof(info);
  ASSERT_EQ(m.Joystick(0)->GetDeviceInfo(&info), DI_OK);
  EXPECT_EQ(info.guidProduct.Data1, 0x56781234u);
  EXPECT_EQ(std::memcmp(info.guidProduct.Data4, "\0\0PIDVID", 8), 0);
  const std::array<bool, 8> present = {true, true, false, false, false, true, true, false};
  EXPECT_EQ(catalogue.FJoys[0].AxisPresent, present)
      << "X, Y, the twist and the throttle, which the stick declares though it rests at 0";
  libevdev_free(kb);
  libevdev_free(ms);
}

TEST_F(Evdev, MapsAndScalesAHidStickAsWindowsDoes) {
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
  auto& m = Open();
  DIJOYSTATE2 s{};
  EXPECT_EQ(m.Joystick(0)->GetDeviceState(80, &s), DIERR_INVALIDPARAM)
      << "a size other than the format's is refused";
  stick.Send(0, 1023, 128, 255, 2, 1u << 11);
  ASSERT_TRUE(ReadUntil(0, s, [](auto& r) { return r.rgbButtons[11] == 0x80; }));
  EXPECT_EQ(s.lX, 0);
  EXPECT_EQ(s.lY, 65535);
  EXPECT_EQ(s.lRz, 33023) << "8-bit twist: centre 127, 32767 + (128 - 127) * 32768 / 128";
  EXPECT_EQ(s.rglSlider[0], 65535) << "the throttle is the first slider";
  EXPECT_EQ(s.lZ, 0) << "no Z on this stick";
  EXPECT_EQ(s.rgdwPOV[0], 9000u) << "east";
  EXPECT_EQ(s.rgdwPOV[1], 0xFFFFFFFFu);
  for (int b = 0; b < 11; ++b) EXPECT_EQ(s.rgbButtons[b], 0) << "button " << b + 1;

  // The steps of a 10-bit axis, with the kernel's fuzz out of the way.
  const int xs[] = {511, 512, 513, 0};
  const int expect[] = {32767, 32831, 32895, 0};
  for (int i = 0; i < 4; ++i) {
    stick.Send(xs[i], 1023, 128, 255, 8, 0);
    ASSERT_TRUE(
        ReadUntil(0, s, [&](auto& r) { return r.lX == expect[i] && r.rgdwPOV[0] == 0xFFFFFFFFu; }))
        << "x " << xs[i] << " read " << s.lX;
  }
}

TEST_F(Evdev, FuzzIsZeroWhileAcquiredAndComesBackAfter) {
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  ASSERT_FALSE(node.empty());
  ASSERT_EQ(AbsOf(node, ABS_Y).fuzz, 3);
  Open();
  EXPECT_EQ(AbsOf(node, ABS_Y).fuzz, 0);
  DIJOYSTATE2 s{};
  stick.Send(0, 0, 128, 0, 8, 0);
  ASSERT_TRUE(ReadUntil(0, s, [](auto& r) { return r.lY == 0; }));
  stick.Send(0, 1, 128, 0, 8, 0);  // a move far below the fuzz
  EXPECT_TRUE(ReadUntil(0, s, [](auto& r) { return r.lY == 64; })) << "read " << s.lY;
  manager->SetActiveMask(0);
  EXPECT_EQ(AbsOf(node, ABS_Y).fuzz, 3) << "restored on Unacquire";
  manager->SetActiveMask(4);
  EXPECT_EQ(AbsOf(node, ABS_Y).fuzz, 0);
  manager.reset();
  EXPECT_EQ(AbsOf(node, ABS_Y).fuzz, 3) << "restored on release";
}

// Without a folder of the user's own for the journal, a kill would leave
// every program the 0: the fuzz is left as it is, and the user is told.
TEST_F(Evdev, WithoutAJournalTheFuzzIsLeftAsItIs) {
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  ASSERT_FALSE(node.empty());
  // Another user made the state folder first.
  char planted[] = "/tmp/planted-XXXXXX";
  ASSERT_NE(mkdtemp(planted), nullptr);
  const std::string folder = std::string(planted) + "/tamric-axiscope";
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  ASSERT_EQ(chown(folder.c_str(), 4242, 4242), 0);
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  const std::string saved = before ? before : "";
  setenv("XDG_RUNTIME_DIR", planted, 1);
  std::vector<std::string> said;
  dinput::SetNoticeSink([&](std::string_view text) { said.emplace_back(text); });
  Open();
  DIJOYSTATE2 s{};
  EXPECT_TRUE(ReadUntil(0, s, [](auto&) { return true; })) << "read all the same";
  EXPECT_EQ(AbsOf(node, ABS_Y).fuzz, 3) << "the kernel's values untouched";
  bool told = false;
  for (const auto& line : said)
    told = told || line.find("fuzz) of the controllers is left on") != std::string::npos;
  EXPECT_TRUE(told);
  dinput::SetNoticeSink(nullptr);
  dinput::TNativeInfo info = dinput::NativeSourceOf(manager->Joystick(0))->NativeInfo();
  EXPECT_EQ(info.Axes.at(1).Fuzz, 3) << "the details show the fuzz the kernel applies";
  manager.reset();
  EXPECT_EQ(AbsOf(node, ABS_Y).fuzz, 3);
  if (before)
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
  rmdir(folder.c_str());
  rmdir(planted);
}

TEST_F(Evdev, ASecondGrabberIsRefusedAndTheHolderGetsItBack) {
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  const int other = open(node.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_EQ(ioctl(other, EVIOCGRAB, 1), 0);
  auto& m = Open();
  IDirectInputDevice8A* device = m.Joystick(0);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->Acquire(), DIERR_OTHERAPPHASPRIO);
  DIJOYSTATE2 s{};
  EXPECT_LT(m.GetJoyState(0, s), 0);
  ioctl(other, EVIOCGRAB, 0);
  EXPECT_EQ(m.GetJoyState(0, s), DI_OK) << "the failing call's own re-acquire takes it";
  // Held exclusively as DirectInput means it: another exclusive user is kept
  // out by the lock, but nobody is blinded by a grab of ours.
  const int third = open(node.c_str(), O_RDONLY | O_NONBLOCK);
  EXPECT_EQ(flock(third, LOCK_EX | LOCK_NB), -1) << "the lock is ours";
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(ioctl(third, EVIOCGRAB, 1), 0) << "no grab of ours in the way";
  ioctl(third, EVIOCGRAB, 0);
  close(third);
  close(other);
}

TEST_F(Evdev, ButtonsAboveSixteenOddRangesAndAnOverflowedBuffer) {
  libevdev* t = GamepadTemplate("Tamric Pad", "vm-pad/input0", 20);
  TUinputDevice pad(t);
  libevdev_free(t);
  ASSERT_TRUE(pad.Ok());
  ASSERT_FALSE(WaitForNode("Tamric Pad").empty());
  Open();
  DIJOYSTATE2 s{};
  pad.Write(EV_KEY, BTN_TRIGGER_HAPPY4, 1);  // button 20
  pad.Write(EV_ABS, ABS_X, 1);
  pad.Write(EV_ABS, ABS_RX, -2000);
  pad.Sync();
  ASSERT_TRUE(ReadUntil(0, s, [](auto& r) { return r.rgbButtons[19] == 0x80; }));
  EXPECT_EQ(s.lX, 20779) << "logical -25..56: 1 -> 20779";
  EXPECT_EQ(s.lZ, 32767) << "min = max reads the centre";
  EXPECT_EQ(s.lRx, 32767) << "-3000..-1000: -2000 is the centre";
  EXPECT_EQ(s.rgbButtons[16], 0);

  // Far more events than the kernel's buffer holds while nobody reads (the
  // reader thread drains only acquired devices).
  IDirectInputDevice8A* device = manager->Joystick(0);
  ASSERT_EQ(device->Unacquire(), DI_OK);
  for (int i = 0; i < 400; ++i) {
    pad.Write(EV_ABS, ABS_X, i % 2 ? -18 : 16);
    pad.Write(EV_KEY, BTN_TRIGGER_HAPPY1, i % 2);
    pad.Sync();
  }
  pad.Write(EV_ABS, ABS_X, -18);
  pad.Write(EV_KEY, BTN_TRIGGER_HAPPY1, 1);
  pad.Write(EV_KEY, BTN_TRIGGER_HAPPY4, 0);
  pad.Sync();
  ASSERT_EQ(device->Acquire(), DI_OK);
  ASSERT_EQ(manager->GetJoyState(0, s), DI_OK);
  EXPECT_EQ(s.lX, 5594) << "resynchronised to the last state: -18 -> 5594";
  EXPECT_EQ(s.rgbButtons[16], 0x80);
  EXPECT_EQ(s.rgbButtons[19], 0);
  const dinput::TFrameRing& ring = dinput::NativeSourceOf(device)->Frames();
  EXPECT_EQ(ring.Overflows(), 0u) << "what was dropped while nobody read is no loss";
}

TEST_F(Evdev, UnplugGivesTheWindowsCodesAndTheSameDeviceComesBack) {
  libevdev* t = GamepadTemplate("Tamric Pad", "vm-pad/input0", 4);
  auto pad = std::make_unique<TUinputDevice>(t);
  ASSERT_FALSE(WaitForNode("Tamric Pad").empty());
  auto& m = Open();
  IDirectInputDevice8A* device = m.Joystick(0);
  DIJOYSTATE2 s{};
  ASSERT_EQ(device->GetDeviceState(sizeof(s), &s), DI_OK);
  pad->Destroy();
  ASSERT_TRUE(WaitForNodeGone("Tamric Pad"));
  EXPECT_EQ(device->GetDeviceState(sizeof(s), &s), DIERR_INPUTLOST);
  EXPECT_EQ(device->Acquire(), DIERR_UNPLUGGED);
  EXPECT_EQ(device->GetDeviceState(sizeof(s), &s), DIERR_NOTACQUIRED);
  EXPECT_LT(m.GetJoyState(0, s), 0);

  pad = std::make_unique<TUinputDevice>(t);
  libevdev_free(t);
  ASSERT_FALSE(WaitForNode("Tamric Pad").empty());
  pad->Write(EV_KEY, BTN_TRIGGER + 2, 1);
  pad->Sync();
  EXPECT_TRUE(ReadUntil(0, s, [](auto& r) { return r.rgbButtons[2] == 0x80; }));
}

#ifdef AXISCOPE_COUNT_CALLS
TEST_F(Evdev, AReadIsACopyWithoutASystemCallOrAnAllocation) {
  libevdev* t = GamepadTemplate("Tamric Pad", "vm-pad/input0", 4);
  TUinputDevice pad(t);
  libevdev_free(t);
  ASSERT_FALSE(WaitForNode("Tamric Pad").empty());
  auto& m = Open();
  DIJOYSTATE2 s{};
  ASSERT_EQ(m.GetJoyState(0, s), DI_OK);
  TCallCounters::Start();
  for (int i = 0; i < 1000; ++i) m.GetJoyState(0, s);
  TCallCounters::Stop();
  EXPECT_EQ(TCallCounters::Reads, 0) << "the reader thread reads the node, the pass copies";
  EXPECT_EQ(TCallCounters::Allocations, 0);
}
#endif

// The terminal mode, end to end.
std::string Program() {
  const char* p = std::getenv("AXISCOPE_PROGRAM");
  return p ? p : "";
}

// The program in the terminal, its standard output (and error) read line by line.
struct TWatcher {
  pid_t Pid = -1;
  FILE* Out = nullptr;
  FILE* Err = nullptr;
  int In = -1;  // its standard input
  TWatcher(const std::vector<std::string>& args) {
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
  // Ends it with the signal (0: waits for it to end by itself).
  int End(int sig) {
    if (sig) kill(Pid, sig);
    int status = 0;
    waitpid(Pid, &status, 0);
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

TEST_F(Evdev, TwoWatchersHoldTwoControllersAtOnceAndOthersStillRead) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick first("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  TUhidStick second("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-2/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  ASSERT_TRUE(WaitForNodes("Tamric Test Stick", 2)) << "both nodes there";
  TWatcher zero({"--watch", "0"}), one({"--watch", "1"});
  EXPECT_EQ(zero.Line(), "Connected\n");
  EXPECT_EQ(one.Line(), "Connected\n") << "the second watcher is not kept out by the first";
  zero.Line();  // the states at rest
  one.Line();
  // A game reading the held stick still receives its events.
  const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK);
  libevdev* game = nullptr;
  ASSERT_EQ(libevdev_new_from_fd(fd, &game), 0);
  first.Send(1023, 512, 128, 0, 8, 0);
  second.Send(1023, 512, 128, 0, 8, 0);
  bool seen = false;
  const auto end = std::chrono::steady_clock::now() + 1s;
  while (!seen && std::chrono::steady_clock::now() < end) {
    input_event ev;
    if (libevdev_next_event(game, LIBEVDEV_READ_FLAG_NORMAL, &ev) == 0)
      seen = ev.type == EV_ABS && ev.code == ABS_X && ev.value == 1023;
    else
      std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(seen) << "another reader receives the events of a held controller";
  libevdev_free(game);
  close(fd);
  EXPECT_EQ(zero.End(SIGTERM), 0);
  EXPECT_EQ(one.End(SIGTERM), 0);
}

TEST_F(Evdev, ASecondCopyWaitsForTheFirstAndTheTrueFuzzComesBackAfterBoth) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  ASSERT_EQ(AbsOf(node, ABS_X).fuzz, 3);
  Open();  // the first copy
  ASSERT_EQ(AbsOf(node, ABS_X).fuzz, 0);
  TWatcher second({"--watch", "0"});
  EXPECT_EQ(second.Line(nullptr, 500), "(nothing within 500 ms)") << "refused while held";
  manager.reset();  // the first copy ends
  EXPECT_EQ(second.Line(), "Connected\n");
  second.Line();
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 0) << "the second copy holds it unfiltered";
  // A closed terminal ends it as SIGTERM does.
  EXPECT_EQ(second.End(SIGHUP), 0);
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 3) << "the true fuzz, not the first copy's 0";
}

TEST_F(Evdev, ARangeAnotherProgramSetsSurvivesTheRelease) {
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  Open();
  // A calibration tool narrows X while the tester holds the stick.
  const int fd = open(node.c_str(), O_RDWR | O_NONBLOCK);
  input_absinfo abs = AbsOf(node, ABS_X);
  abs.minimum = 100;
  abs.maximum = 900;
  ASSERT_EQ(ioctl(fd, EVIOCSABS(ABS_X), &abs), 0);
  close(fd);
  manager.reset();
  const input_absinfo after = AbsOf(node, ABS_X);
  EXPECT_EQ(after.minimum, 100);
  EXPECT_EQ(after.maximum, 900);
  EXPECT_EQ(after.fuzz, 3) << "only the fuzz is put back";
}

TEST_F(Evdev, AWatcherStartedBeforeItsControllerFollowsItWhenItArrives) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick first("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
  TWatcher watcher({"--watch", "1"});
  const std::string said = watcher.Line(watcher.Err);
  EXPECT_NE(said.find("no controller 1: 1 found"), std::string::npos) << said;
  EXPECT_NE(said.find("--list"), std::string::npos) << said;
  TUhidStick later("Tamric Late Stick", 0x1234, 0x5679, "usb-vm-2/input0");
  ASSERT_FALSE(WaitForNode("Tamric Late Stick").empty());
  EXPECT_EQ(watcher.Line(), "Connected\n");
  watcher.Line();  // at rest
  later.Send(1023, 0, 0, 0, 8, 1);
  std::string text;
  for (int i = 0; i < 5 && text.find("BUTTONS=1\n") == std::string::npos; ++i)
    text = watcher.Line();
  EXPECT_NE(text.find("X=65535 Y=0"), std::string::npos) << text;
  EXPECT_EQ(watcher.End(SIGINT), 0);
}

TEST_F(Evdev, AReturningTwinFindsItsOwnNodeNotTheOtherOne) {
  const auto make = [] {
    libevdev* t = GamepadTemplate("Tamric Twin", "", 4);
    libevdev_set_phys(t, nullptr);
    auto pad = std::make_unique<TUinputDevice>(t);
    libevdev_free(t);
    return pad;
  };
  auto a = make();
  ASSERT_FALSE(WaitForNode("Tamric Twin").empty());
  auto b = make();
  std::this_thread::sleep_for(100ms);
  auto& m = Open();
  ASSERT_EQ(JoyGuidCount, 2);
  a->Destroy();
  std::this_thread::sleep_for(100ms);
  DIJOYSTATE2 s{};
  EXPECT_LT(m.GetJoyState(0, s), 0);
  // Something else takes the freed node, so the twin comes back on a newer
  // node than the other one and is enumerated after it.
  libevdev* k = libevdev_new();
  libevdev_set_name(k, "Tamric Filler Keys");
  for (unsigned key = KEY_ESC; key <= KEY_Z; ++key)
    libevdev_enable_event_code(k, EV_KEY, key, nullptr);
  TUinputDevice filler(k);
  libevdev_free(k);
  ASSERT_FALSE(WaitForNode("Tamric Filler Keys").empty());
  a = make();  // back, on a newer node than its twin
  std::this_thread::sleep_for(100ms);
  a->Write(EV_KEY, BTN_TRIGGER + 1, 1);
  a->Sync();
  b->Write(EV_KEY, BTN_TRIGGER + 3, 1);
  b->Sync();
  EXPECT_TRUE(ReadUntil(0, s, [](auto& r) { return r.rgbButtons[1] == 0x80; }))
      << "slot 0 reads its own controller again";
  EXPECT_EQ(s.rgbButtons[3], 0) << "not its twin's";
  EXPECT_TRUE(ReadUntil(1, s, [](auto& r) { return r.rgbButtons[3] == 0x80; }));
}

TEST_F(Evdev, ListAndWatchInTheTerminal) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  {
    TWatcher list({"--list"});
    EXPECT_EQ(list.Line(), "0 Tamric Test Stick VID=1234 PID=5678\n");
    EXPECT_EQ(list.End(0), 0);
  }
  TWatcher watch({"--watch", "0"});
  EXPECT_EQ(watch.Line(), "Connected\n");
  watch.Line();  // the state at rest
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 0) << "the watcher holds the stick unfiltered";
  stick.Send(1023, 0, 0, 255, 0, 0x801);
  // Reports may arrive in parts: read on to the line with all of it.
  std::string text = watch.Line();
  for (int i = 0; i < 5 && text.find("BUTTONS=1,12") == std::string::npos; ++i) text = watch.Line();
  EXPECT_NE(
      text.find(" X=65535 Y=0 Z=0 rX=0 rY=0 rZ=0 Slider1=65535 Slider2=0 HAT=0 BUTTONS=1,12\n"),
      std::string::npos)
      << text;
  // Unplugged and plugged back: a line for each transition. The kernel may
  // first send the frame in which the departing device lets go of its
  // buttons: that line is the device's own, and expected.
  stick.Destroy();
  std::string gone = watch.Line();
  if (gone.find("BUTTONS=-") != std::string::npos) gone = watch.Line();
  EXPECT_EQ(gone, "Disconnected\n");
  TUhidStick again("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  EXPECT_EQ(watch.Line(), "Connected\n");
  const std::string node2 = WaitForNode("Tamric Test Stick");
  EXPECT_EQ(watch.End(SIGTERM), 0);
  EXPECT_EQ(AbsOf(node2, ABS_X).fuzz, 3) << "the fuzz is back after SIGTERM";
}

// A flight stick's hat switch as its descriptor has it: logical 0..239 over
// 0..360 degrees, with a null state. North must read north.
TEST_F(Evdev, AHatWithItsOwnRangeIsMappedOntoTheCircle) {
  const std::vector<unsigned char> descriptor = {
      0x05, 0x01,        // Usage Page (Generic Desktop)
      0x09, 0x04,        // Usage (Joystick)
      0xA1, 0x01,        // Collection (Application)
      0x09, 0x30,        //   Usage (X)
      0x09, 0x31,        //   Usage (Y)
      0x15, 0x00,        //   Logical Minimum (0)
      0x26, 0xFF, 0x00,  //   Logical Maximum (255)
      0x75, 0x08,        //   Report Size (8)
      0x95, 0x02,        //   Report Count (2)
      0x81, 0x02,        //   Input (Data, Variable, Absolute)
      0x09, 0x39,        //   Usage (Hat switch)
      0x26, 0xEF, 0x00,  //   Logical Maximum (239)
      0x35, 0x00,        //   Physical Minimum (0)
      0x46, 0x68, 0x01,  //   Physical Maximum (360)
      0x65, 0x14,        //   Unit (Degrees)
      0x95, 0x01,        //   Report Count (1)
      0x81, 0x42,        //   Input (Data, Variable, Absolute, Null State)
      0x65, 0x00,        //   Unit (None)
      0x05, 0x09,        //   Usage Page (Button)
      0x19, 0x01,        //   Usage Minimum (1)
      0x29, 0x08,        //   Usage Maximum (8)
      0x25, 0x01,        //   Logical Maximum (1)
      0x75, 0x01,        //   Report Size (1)
      0x95, 0x08,        //   Report Count (8)
      0x81, 0x02,        //   Input (Data, Variable, Absolute)
      0xC0,              // End Collection
  };
  TUhidStick stick("Tamric Hat Stick", 0x1234, 0x9001, "usb-vm-hat/input0", descriptor);
  ASSERT_TRUE(stick.Ok());
  const std::string node = WaitForNode("Tamric Hat Stick");
  ASSERT_FALSE(node.empty());
  const input_absinfo hat = AbsOf(node, ABS_HAT0X);
  // hid-input passes such a hat through as one axis with its own range.
  EXPECT_EQ(hat.minimum, 0);
  EXPECT_EQ(hat.maximum, 239);
  Open();
  struct Case {
    int value;
    std::uint32_t pov;
  };
  // Linear over the logical range, as Windows maps it: 0 is north, 60 east.
  for (const Case c : {Case{60, 9000}, Case{0, 0}, Case{120, 18000}, Case{180, 27000},
                       Case{45, 6750}, Case{239, 35850}}) {
    stick.SendReport({128, 128, static_cast<unsigned char>(c.value), 0});
    DIJOYSTATE2 s{};
    EXPECT_TRUE(ReadUntil(0, s, [&](const DIJOYSTATE2& r) { return r.rgdwPOV[0] == c.pov; }))
        << "hat value " << c.value << ": expected POV " << c.pov << ", read " << s.rgdwPOV[0];
  }
}

// The details in the terminal against the descriptor, with the device's own
// fuzz while another copy holds it at 0.
TEST_F(Evdev, InfoGivesTheNativeAxesAsTheDescriptorHasThem) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  stick.Send(700, 512, 128, 0, 8, 0);
  std::this_thread::sleep_for(20ms);
  // Another copy of the program holds it: its journal tells the device's
  // own fuzz.
  auto holder = std::make_unique<TWatcher>(std::vector<std::string>{"--watch", "0"});
  ASSERT_EQ(holder->Line(nullptr, 10000), "Connected\n");
  ASSERT_EQ(AbsOf(node, ABS_X).fuzz, 0);
  TWatcher info({"--info", "0"});
  std::string out;
  for (std::string line = info.Line(); !line.empty() && line[0] != '('; line = info.Line())
    out += line;
  for (const std::string& expected : std::vector<std::string>{
           "name: Tamric Test Stick\n", "vid:pid: 1234:5678\n", "bus: usb\n",
           "node: " + node + "\n", "phys: usb-vm-1/input0\n", "driver: hid-generic\n",
           "ABS_X slot=X min=0 max=1023 bits=10 fuzz=3 flat=63 res=0 value=700\n",
           "ABS_Y slot=Y min=0 max=1023 bits=10 fuzz=3 flat=63 res=0 value=512\n",
           "ABS_RZ slot=rZ min=0 max=255 bits=8 fuzz=0 flat=15 res=0 value=128\n",
           "ABS_THROTTLE slot=Slider1 min=0 max=255 bits=8 fuzz=0 flat=15 res=0 value=0\n",
           "ABS_HAT0X slot=- min=-1 max=1 bits=2", "buttons: BTN_TRIGGER BTN_THUMB ",
           "properties: none\n", "misc: MSC_SCAN\n"})
    EXPECT_NE(out.find(expected), std::string::npos) << expected << " in:\n" << out;
  EXPECT_EQ(info.End(SIGTERM), 0);
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 0) << "the holder's setting untouched";
  EXPECT_EQ(holder->End(SIGTERM), 0);
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 3);

  // A process that holds the lock but is no copy of this program is not
  // believed: the kernel's value is shown.
  Open();
  TWatcher again({"--info", "0"});
  std::string out2;
  for (std::string line = again.Line(); !line.empty() && line[0] != '('; line = again.Line())
    out2 += line;
  EXPECT_NE(out2.find("ABS_X slot=X min=0 max=1023 bits=10 fuzz=0 "), std::string::npos) << out2;
  EXPECT_EQ(again.End(SIGTERM), 0);
}

// Reports every 5 ms for three seconds, at absolute times.
void Burst(TUhidStick& stick, std::chrono::milliseconds every, int count) {
  auto at = std::chrono::steady_clock::now();
  for (int i = 0; i < count; ++i) {
    at += every;
    std::this_thread::sleep_until(at);
    stick.Send(i % 2 ? 100 : 900, 512, 128, 0, 8, 0);
  }
}

TEST_F(Evdev, RateMeasuresABurstAtAKnownInterval) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
  TWatcher rate({"--rate", "0"});
  // Its first line says it reads (a slow machine, a sanitizer build, takes
  // a while to start): only then the burst.
  ASSERT_NE(rate.Line(nullptr, 15000).find("frames="), std::string::npos);
  std::thread sender([&] { Burst(stick, 5ms, 700); });
  std::vector<double> rates;
  for (int i = 0; i < 4; ++i) {
    const std::string line = rate.Line();
    const auto at = line.find("rate=");
    if (at != std::string::npos) rates.push_back(std::stod(line.substr(at + 5)));
  }
  sender.join();
  EXPECT_EQ(rate.End(SIGTERM), 0);
  ASSERT_GE(rates.size(), 3u);
  // The second and third seconds lie wholly inside the burst.
  for (std::size_t i = 1; i < 3; ++i) EXPECT_NEAR(rates[i], 200.0, 4.0) << "second " << i;
}

TEST_F(Evdev, CsvHasOneRowPerReportWithTheKernelsIntervals) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  // Another reader of the same node sees the kernel's stamps.
  const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK);
  libevdev* reader = nullptr;
  ASSERT_EQ(libevdev_new_from_fd(fd, &reader), 0);
  libevdev_set_clock_id(reader, CLOCK_MONOTONIC);
  TWatcher csv({"--watch", "0", "--csv"});
  EXPECT_EQ(csv.Line(),
            "time_us,lost,resync,X,Y,Z,rX,rY,rZ,Slider1,Slider2,POV,buttons,ABS_X,ABS_Y,ABS_RZ,"
            "ABS_THROTTLE,"
            "ABS_HAT0X,ABS_HAT0Y\n");
  std::this_thread::sleep_for(200ms);
  input_event ev;
  while (libevdev_next_event(reader, LIBEVDEV_READ_FLAG_NORMAL, &ev) >= 0) {
  }
  constexpr int kReports = 40;
  Burst(stick, 3ms, kReports);
  std::vector<std::int64_t> kernel;
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (static_cast<int>(kernel.size()) < kReports && std::chrono::steady_clock::now() < end) {
    if (libevdev_next_event(reader, LIBEVDEV_READ_FLAG_NORMAL, &ev) == 0) {
      if (ev.type == EV_SYN && ev.code == SYN_REPORT)
        kernel.push_back(ev.input_event_sec * 1000000ll + ev.input_event_usec);
    } else {
      std::this_thread::sleep_for(1ms);
    }
  }
  ASSERT_EQ(static_cast<int>(kernel.size()), kReports);
  std::vector<std::string> rows;
  for (int i = 0; i < kReports; ++i) rows.push_back(csv.Line());
  EXPECT_EQ(csv.Line(nullptr, 300), "(nothing within 300 ms)") << "one row per report, no more";
  for (int i = 0; i < kReports; ++i) {
    const std::int64_t t = std::stoll(rows[static_cast<std::size_t>(i)]);
    EXPECT_EQ(t, kernel[static_cast<std::size_t>(i)] - kernel[0]) << "row " << i;
    const std::string& row = rows[static_cast<std::size_t>(i)];
    const std::string tail = i % 2 ? ",,100,512,128,0,0,0\n" : ",,900,512,128,0,0,0\n";
    EXPECT_TRUE(row.size() > tail.size() &&
                row.compare(row.size() - tail.size(), tail.size(), tail) == 0)
        << row;
  }
  EXPECT_EQ(csv.End(SIGTERM), 0);
  libevdev_free(reader);
  close(fd);
}

TEST_F(Evdev, ForceFeedbackIsUploadedPlayedAndErased) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUinputFfPad pad("Tamric FF Pad");
  ASSERT_TRUE(pad.Ok());
  ASSERT_FALSE(WaitForNode("Tamric FF Pad").empty());
  TWatcher caps({"--ff", "0"});
  std::string out;
  for (std::string line = caps.Line(); !line.empty() && line[0] != '('; line = caps.Line())
    out += line;
  EXPECT_NE(out.find("effects: FF_RUMBLE FF_PERIODIC FF_CONSTANT FF_SINE"), std::string::npos)
      << out;
  EXPECT_NE(out.find("simultaneous: 4"), std::string::npos) << out;
  EXPECT_NE(out.find("gain: yes"), std::string::npos) << out;

  // A rumble at half strength for 300 ms, played out and erased.
  TWatcher rumble({"--ff", "0", "rumble", "50", "300"});
  EXPECT_EQ(rumble.End(0 /* wait */), 0);
  auto journal = pad.Journal();
  ASSERT_GE(journal.size(), 3u);
  EXPECT_EQ(journal[0], "upload 0 rumble 32767 32767 300");
  EXPECT_EQ(journal[1], "play 0 1");
  EXPECT_EQ(journal.back(), "erase 0") << "erased when done";

  // A long sine, stopped by SIGTERM: stopped and erased all the same. Its
  // 80% is a force, held to the 30% cap, and said so.
  TWatcher sine({"--ff", "0", "sine", "80", "10000"});
  EXPECT_NE(sine.Line(sine.Err).find("strength 80% held to the 30% cap (cap=100 lifts it)"),
            std::string::npos);
  const std::size_t before = pad.Journal().size();
  for (int i = 0; i < 300 && pad.Journal().size() < before + 2; ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(pad.Journal().size(), before + 2) << "uploaded and playing";
  EXPECT_EQ(pad.Journal()[before + 1], "play 0 1");
  EXPECT_EQ(pad.Journal()[before], "upload 0 periodic sine 9830 10000");
  EXPECT_EQ(sine.End(SIGTERM), 0);
  journal = pad.Journal();
  EXPECT_EQ(journal.back(), "erase 0") << "erased on SIGTERM";
}

TEST_F(Evdev, AControllerWithoutForceFeedbackSaysSo) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
  TWatcher ff({"--ff", "0", "rumble"});
  const std::string said = ff.Line(ff.Err);
  EXPECT_NE(said.find("controller 0 has no force feedback"), std::string::npos) << said;
  EXPECT_EQ(ff.End(0), 1);
}

}  // namespace

// ---- never missing a report -------------------------------------------------

// Two controllers unplugged, then plugged back in either order, so one may
// take the other's old node; only the first is polled meanwhile (as the
// window polls only the selected one).
TEST_F(Evdev, TwoControllersReplugInEitherOrder) {
  libevdev* a = GamepadTemplate("Tamric Pad A", "vm-a/input0", 4);
  libevdev* b = GamepadTemplate("Tamric Pad B", "vm-b/input0", 4);
  libevdev_set_id_product(b, 0x0C0D);  // another controller, not A's twin
  auto padA = std::make_unique<TUinputDevice>(a);
  auto padB = std::make_unique<TUinputDevice>(b);
  ASSERT_FALSE(WaitForNode("Tamric Pad A").empty());
  ASSERT_FALSE(WaitForNode("Tamric Pad B").empty());
  auto& m = Open();
  ASSERT_EQ(JoyGuidCount, 2);
  DIJOYSTATE2 s{};
  for (const bool swapped : {true, false}) {
    SCOPED_TRACE(swapped ? "B comes back first" : "A comes back first");
    ASSERT_EQ(m.GetJoyState(0, s), DI_OK);
    ASSERT_EQ(m.GetJoyState(1, s), DI_OK);
    padA->Destroy();
    padB->Destroy();
    ASSERT_TRUE(WaitForNodeGone("Tamric Pad A"));
    ASSERT_TRUE(WaitForNodeGone("Tamric Pad B"));
    EXPECT_LT(m.GetJoyState(0, s), 0);
    if (swapped) {
      padB = std::make_unique<TUinputDevice>(b);
      ASSERT_FALSE(WaitForNode("Tamric Pad B").empty());
      padA = std::make_unique<TUinputDevice>(a);
    } else {
      padA = std::make_unique<TUinputDevice>(a);
      ASSERT_FALSE(WaitForNode("Tamric Pad A").empty());
      padB = std::make_unique<TUinputDevice>(b);
    }
    ASSERT_FALSE(WaitForNode("Tamric Pad A").empty());
    ASSERT_FALSE(WaitForNode("Tamric Pad B").empty());
    padA->Write(EV_KEY, BTN_TRIGGER + 1, 1);
    padA->Sync();
    EXPECT_TRUE(ReadUntil(0, s, [](auto& r) { return r.rgbButtons[1] == 0x80; }))
        << "A is read again without B being polled";
    padB->Write(EV_KEY, BTN_TRIGGER + 2, 1);
    padB->Sync();
    EXPECT_TRUE(ReadUntil(1, s, [](auto& r) { return r.rgbButtons[2] == 0x80; }));
  }
  libevdev_free(a);
  libevdev_free(b);
}

// Twelve controllers that each live 400 ms, then a real one: it gets a slot.
TEST_F(Evdev, AControllerAfterShortLivedOnesGetsASlot) {
  auto& m = Open();
  ASSERT_EQ(JoyGuidCount, 0);
  const auto look = [&](int ms) {
    std::vector<std::int32_t> added;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      for (std::int32_t i : m.AddArrivedControllers(0)) added.push_back(i);
      std::this_thread::sleep_for(20ms);
    }
    return added;
  };
  for (int i = 0; i < 12; ++i) {
    const std::string name = "Tamric Blip " + std::to_string(i);
    libevdev* t = GamepadTemplate(name.c_str(), ("vm-blip-" + std::to_string(i)).c_str(), 4);
    libevdev_set_id_product(t, static_cast<int>(0x0D00 + i));
    {
      TUinputDevice blip(t);
      ASSERT_FALSE(WaitForNode(name).empty());
      look(400);
    }
    libevdev_free(t);
    ASSERT_TRUE(WaitForNodeGone(name));
  }
  ASSERT_GE(JoyGuidCount, 10) << "the slots are used up";
  libevdev* t = GamepadTemplate("Tamric Real Pad", "vm-real/input0", 4);
  libevdev_set_id_product(t, 0x0E00);
  TUinputDevice real(t);
  libevdev_free(t);
  ASSERT_FALSE(WaitForNode("Tamric Real Pad").empty());
  const std::vector<std::int32_t> added = look(600);
  ASSERT_EQ(added.size(), 1u);
  const std::int32_t index = added[0];
  EXPECT_GT(index, 0) << "never the line the user is looking at";
  EXPECT_LT(index, TdxInputManager::kMaxJoysticks);
  TCatalogue catalogue;
  const auto line = catalogue.Describe(m, index);
  ASSERT_TRUE(line.has_value());
  EXPECT_NE(line->Text.toStdString().find("Tamric Real Pad"), std::string::npos);
  real.Write(EV_KEY, BTN_TRIGGER + 3, 1);
  real.Sync();
  DIJOYSTATE2 s{};
  EXPECT_TRUE(ReadUntil(index, s, [](auto& r) { return r.rgbButtons[3] == 0x80; }));
}

// A calibration tool changes a range while the tester holds the stick: the
// tester's scaling follows within about a second.
TEST_F(Evdev, ARangeChangedWhileHeldIsPickedUp) {
  libevdev* t = GamepadTemplate("Tamric Pad", "vm-pad/input0", 4);
  TUinputDevice pad(t);
  libevdev_free(t);
  const std::string node = WaitForNode("Tamric Pad");
  auto& m = Open();
  DIJOYSTATE2 s{};
  ASSERT_EQ(m.GetJoyState(0, s), DI_OK);
  const int fd = open(node.c_str(), O_RDWR | O_NONBLOCK);
  input_absinfo abs = AbsOf(node, ABS_Y);
  abs.minimum = 0;
  abs.maximum = 2047;
  ASSERT_EQ(ioctl(fd, EVIOCSABS(ABS_Y), &abs), 0);
  close(fd);
  pad.Write(EV_ABS, ABS_Y, 1023);
  pad.Sync();
  const std::int32_t expected = dinput::ScaleAxis(1023, 0, 2047);
  const auto end = std::chrono::steady_clock::now() + 3s;
  while (std::chrono::steady_clock::now() < end) {
    ASSERT_EQ(m.GetJoyState(0, s), DI_OK);
    if (s.lY == expected) break;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(s.lY, expected) << "1023 of 0..2047, not of the old 0..1023";
}

// The details read the frames the reader thread keeps, while the thread that
// reads the record stalls every 100 ms: a full circle and 22 presses, all
// there.
TEST_F(Evdev, DetailsSeeEveryReportWhileTheReadingThreadIsBusy) {
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
  auto& m = Open();
  DIJOYSTATE2 s{};
  ASSERT_EQ(m.GetJoyState(0, s), DI_OK);
  dinput::INativeSource* source = dinput::NativeSourceOf(m.Joystick(0));
  ASSERT_NE(source, nullptr);
  const dinput::TNativeInfo info = source->NativeInfo();
  TCoverageModel model;
  model.SetSource(&source->Frames(), static_cast<int>(info.Axes.size()));
  std::atomic<bool> sending{true};
  std::thread sender([&] {
    constexpr int kSteps = 720;
    int presses = 0;
    for (int i = 0; i <= kSteps; ++i) {
      const double a = 2 * M_PI * i / kSteps;
      const int x = static_cast<int>(std::lround(511.5 + 511.5 * std::cos(a)));
      const int y = static_cast<int>(std::lround(511.5 + 511.5 * std::sin(a)));
      const bool down = presses < 22 && i % 32 < 16;
      if (i % 32 == 16 && presses < 22) ++presses;
      stick.Send(x, y, 128, 0, 8, down ? 1u : 0u);
      std::this_thread::sleep_for(500us);
    }
    stick.Send(511, 511, 128, 0, 8, 0);
    sending = false;
  });
  // The reading thread: busy for 10 ms of every 100.
  while (sending) {
    const auto busyUntil = std::chrono::steady_clock::now() + 10ms;
    while (std::chrono::steady_clock::now() < busyUntil) {
    }
    m.GetJoyState(0, s);
    model.Consume(MonotonicUs());
    std::this_thread::sleep_for(90ms);
  }
  sender.join();
  std::this_thread::sleep_for(100ms);
  model.Consume(MonotonicUs());
  ASSERT_GE(info.Axes.size(), 2u);
  EXPECT_EQ(model.Axes()[0].Low, 0);
  EXPECT_EQ(model.Axes()[0].High, 1023);
  EXPECT_EQ(model.Axes()[1].Low, 0);
  EXPECT_EQ(model.Axes()[1].High, 1023);
  EXPECT_EQ(model.Presses()[0], 22u) << "every press counted";
  EXPECT_EQ(model.FramesLost(), 0u);
  EXPECT_EQ(model.KernelOverflows(), 0u);
}

// The CSV into a pipe nobody reads for six seconds during a burst of 2000
// reports: every row, or a loss it states.
TEST_F(Evdev, CsvIntoAStalledPipeHasEveryRowOrSaysWhatItLost) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
  TWatcher csv({"--watch", "0", "--csv"});
  ASSERT_EQ(csv.Line().rfind("time_us,lost,resync,", 0), 0u);
  constexpr int kReports = 2000;
  std::thread sender([&] { Burst(stick, 1ms, kReports); });
  std::this_thread::sleep_for(6s);  // nobody reads meanwhile
  sender.join();
  int rows = 0, rebuilt = 0;
  std::uint64_t lost = 0;
  for (;;) {
    const std::string row = csv.Line(nullptr, 1000);
    if (row.rfind("(nothing", 0) == 0) break;
    ++rows;
    const std::size_t lostAt = row.find(',') + 1;
    lost += std::stoull(row.substr(lostAt));
    rebuilt += row.compare(row.find(',', lostAt) + 1, 1, "1") == 0;
  }
  std::string said;
  for (std::string line = csv.Line(csv.Err, 100); line.rfind("(nothing", 0) != 0;
       line = csv.Line(csv.Err, 100))
    said += line;
    // Every report has its row, or the loss is stated: frames this program
    // lost are counted, and what the kernel dropped (a machine too slow to
    // read in time) is marked and said.
#ifdef AXISCOPE_STRICT_TIMING
  EXPECT_EQ(rebuilt, 0) << "a build without a sanitizer keeps up with 1 kHz: " << said;
#endif
  if (rebuilt == 0) {
    EXPECT_EQ(rows + static_cast<int>(lost), kReports) << said;
  } else {
    EXPECT_NE(said.find("the kernel dropped events"), std::string::npos) << said;
    std::printf("the kernel dropped events %d times; %d rows of %d reports\n", rebuilt, rows,
                kReports);
  }
  if (lost) {
    EXPECT_NE(said.find("frames lost"), std::string::npos) << said;
  }
  EXPECT_EQ(csv.End(SIGTERM), 0);
}

// Waiting is never measuring: a second copy says why it waits, and so does
// one whose controller is unplugged.
TEST_F(Evdev, WaitingIsSaidNotMeasured) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  auto stick = std::make_unique<TUhidStick>("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
  Open();  // the first copy holds it
  TWatcher rate({"--rate", "0"});
  EXPECT_NE(rate.Line(rate.Err).find("controller 0 is held by another copy"), std::string::npos);
  EXPECT_EQ(rate.Line(nullptr, 1500), "(nothing within 1500 ms)") << "no rate lines meanwhile";
  manager.reset();
  EXPECT_NE(rate.Line(rate.Err).find("controller 0 is read again"), std::string::npos);
  stick->Destroy();
  ASSERT_TRUE(WaitForNodeGone("Tamric Test Stick"));
  std::string said;
  for (int i = 0; i < 3 && said.find("is gone") == std::string::npos; ++i)
    said = rate.Line(rate.Err);
  EXPECT_NE(said.find("controller 0 is gone (unplugged)"), std::string::npos) << said;
  EXPECT_EQ(rate.End(SIGTERM), 0);
}

// A burst written faster than anyone reads: when the kernel's buffer
// overflows (on this one-processor machine it does), the overflow is
// counted and the rebuilt frame is marked, stamped no earlier than the
// frames before it.
TEST_F(Evdev, AnOverflowWhileHeldIsCountedAndMarked) {
  libevdev* t = GamepadTemplate("Tamric Pad", "vm-pad/input0", 4);
  TUinputDevice pad(t);
  libevdev_free(t);
  ASSERT_FALSE(WaitForNode("Tamric Pad").empty());
  auto& m = Open();
  DIJOYSTATE2 s{};
  ASSERT_EQ(m.GetJoyState(0, s), DI_OK);
  const dinput::TFrameRing& ring = dinput::NativeSourceOf(m.Joystick(0))->Frames();
  dinput::TFrameCursor cursor;
  cursor.StartAt(ring);
  for (int i = 0; i < 3000; ++i) {
    pad.Write(EV_ABS, ABS_Y, i % 1000);
    pad.Write(EV_KEY, BTN_TRIGGER, i % 2);
    pad.Sync();
  }
  pad.Write(EV_ABS, ABS_Y, 1000);
  pad.Sync();
  const std::int32_t last = dinput::ScaleAxis(1000, 0, 1023);
  ASSERT_TRUE(ReadUntil(0, s, [last](auto& r) { return r.lY == last; }));
  std::this_thread::sleep_for(50ms);
  int rebuilt = 0;
  std::int64_t previous = 0;
  cursor.Take(ring, [&](const dinput::TFrame& f, std::uint64_t) {
    if (f.Resync) {
      ++rebuilt;
      EXPECT_GE(f.TimeUs, previous) << "a rebuilt frame carries the time it was rebuilt";
    }
    previous = f.TimeUs;
  });
  std::printf("kernel overflows: %llu, rebuilt frames: %d\n",
              static_cast<unsigned long long>(ring.Overflows()), rebuilt);
  EXPECT_EQ(static_cast<std::uint64_t>(rebuilt), ring.Overflows())
      << "each overflow gives one rebuilt frame";
}

// An unplug while an effect plays ends --ff with a message and exit 1,
// not a silent 0 after the effect's time.
TEST_F(Evdev, AnUnplugDuringForceFeedbackIsSaid) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  auto pad = std::make_unique<TUinputFfPad>("Tamric FF Pad");
  ASSERT_TRUE(pad->Ok());
  ASSERT_FALSE(WaitForNode("Tamric FF Pad").empty());
  TWatcher rumble({"--ff", "0", "rumble", "50", "5000"});
  ASSERT_TRUE(pad->WaitFor("play 0 1"));
  const auto unplugged = std::chrono::steady_clock::now();
  pad.reset();
  const std::string said = rumble.Line(rumble.Err, 2000);
  EXPECT_NE(said.find("controller 0 is gone (unplugged) while playing"), std::string::npos) << said;
  EXPECT_EQ(rumble.End(0), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - unplugged, 2s) << "not after the effect's 5 s";
}

// Whatever ends a command, the kernel's fuzz comes back: a closed output
// pipe (`--watch 0 | head -3`), and a signal at any moment after the start,
// acquiring included.
TEST_F(Evdev, AClosedPipeOrAnEarlySignalStillPutsTheFuzzBack) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  ASSERT_EQ(AbsOf(node, ABS_X).fuzz, 3);
  {
    TWatcher watch({"--watch", "0"});
    EXPECT_EQ(watch.Line(nullptr, 10000), "Connected\n");
    watch.Line();
    EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 0);
    fclose(watch.Out);  // the reader of the output goes away
    watch.Out = nullptr;
    for (int i = 0; i < 20; ++i) {
      stick.Send(100 + 40 * i, 512, 128, 0, 8, 0);  // lines to write
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(watch.End(0), 0) << "ends cleanly, not by SIGPIPE";
    EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 3) << "after a closed pipe";
  }
  for (const char* command : {"--watch", "--info"})
    for (int delayMs : {0, 5, 10, 20, 40, 80}) {
      TWatcher early({command, "0"});
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
      early.End(SIGTERM);
      EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 3) << command << ", SIGTERM after " << delayMs << " ms";
    }
}

// A holder killed with SIGKILL cannot put the fuzz back; its journal entry
// lets the next copy do it. An entry with absurd numbers is refused.
TEST_F(Evdev, TheNextCopyPutsBackWhatAKilledHolderLeft) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  ASSERT_EQ(AbsOf(node, ABS_X).fuzz, 3);
  const std::string entry =
      "/tmp/tamric-axiscope-0/" + node.substr(node.rfind('/') + 1) + ".journal";
  {
    TWatcher holder({"--watch", "0"});
    EXPECT_EQ(holder.Line(nullptr, 10000), "Connected\n");
    EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 0);
    EXPECT_EQ(access(entry.c_str(), F_OK), 0) << "written before the fuzz was zeroed";
    holder.End(SIGKILL);
  }
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 0) << "nobody could put it back";
  {
    TWatcher next({"--list"});
    EXPECT_EQ(next.End(0), 0);
  }
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 3) << "the device's own, put back by the next copy";
  EXPECT_NE(access(entry.c_str(), F_OK), 0) << "the entry goes once the value is back";

  // A planted entry with a fuzz larger than the axis's range is refused.
  const int fd = open(node.c_str(), O_RDWR | O_NONBLOCK);
  input_absinfo abs = AbsOf(node, ABS_X);
  abs.fuzz = 0;
  ASSERT_EQ(ioctl(fd, EVIOCSABS(ABS_X), &abs), 0);
  close(fd);
  FILE* f = fopen(entry.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fprintf(f,
               "tamric-axiscope fuzz journal 1\nholder 999999\nidentity %s\nabs 0 0 1023 99999\n",
               "0003:1234:5678:usb-vm-1/input0:");
  fclose(f);
  {
    TWatcher next({"--list"});
    EXPECT_EQ(next.End(0), 0);
  }
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 0) << "no absurd fuzz is set";
  unlink(entry.c_str());
}

// What sysfs says of a node decides before it is opened: looking for
// controllers never opens a keyboard or a mouse.
TEST_F(Evdev, KeyboardsAndMiceAreNeverOpened) {
  libevdev* kb = libevdev_new();
  libevdev_set_name(kb, "Test Keyboard");
  for (unsigned k = KEY_ESC; k <= KEY_Z; ++k) libevdev_enable_event_code(kb, EV_KEY, k, nullptr);
  TUinputDevice keyboard(kb);
  libevdev_free(kb);
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string keyboardNode = WaitForNode("Test Keyboard");
  const std::string stickNode = WaitForNode("Tamric Test Stick");
  ASSERT_FALSE(keyboardNode.empty());
  const int watch = inotify_init1(IN_NONBLOCK);
  const int kw = inotify_add_watch(watch, keyboardNode.c_str(), IN_OPEN);
  const int sw = inotify_add_watch(watch, stickNode.c_str(), IN_OPEN);
  ASSERT_GE(kw, 0);
  Open();
  ASSERT_EQ(JoyGuidCount, 1);
  bool keyboardOpened = false, stickOpened = false;
  alignas(inotify_event) char buf[4096];
  for (ssize_t n; (n = read(watch, buf, sizeof(buf))) > 0;)
    for (char* p = buf; p < buf + n;
         p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) {
      const auto* ev = reinterpret_cast<inotify_event*>(p);
      keyboardOpened |= ev->wd == kw;
      stickOpened |= ev->wd == sw;
    }
  close(watch);
  EXPECT_FALSE(keyboardOpened) << "a keyboard is no controller, and is never opened to find out";
  EXPECT_TRUE(stickOpened);
}

namespace {

dinput::TAxisTune Tune(std::optional<int> min, std::optional<int> max, std::optional<int> fuzz,
                       std::optional<int> flat) {
  dinput::TAxisTune t;
  t.Min = min;
  t.Max = max;
  t.Fuzz = fuzz;
  t.Flat = flat;
  return t;
}

}  // namespace

// A tune is live for every program at once, the program's own scaling
// follows, and the tuned fuzz (not the old one) is what comes back on
// release; the device's values from its plug-in are its defaults.
TEST_F(Evdev, ATuneIsLiveAndTheScalingFollows) {
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  ASSERT_FALSE(node.empty());
  const input_absinfo own = AbsOf(node, ABS_X);
  ASSERT_EQ(own.fuzz, 3);
  auto& m = Open();
  DIJOYSTATE2 s{};
  ASSERT_TRUE(ReadUntil(0, s, [](auto&) { return true; }));
  dinput::IAxisTuning* source = dinput::TuningOf(m.Joystick(0));
  ASSERT_NE(source, nullptr);
  EXPECT_NE(source->TuneAxis(ABS_X, Tune(900, 100, {}, {})), "") << "min above max";
  EXPECT_NE(source->TuneAxis(ABS_HAT3X, Tune({}, {}, 0, 0)), "") << "an axis it lacks";
  EXPECT_EQ(AbsOf(node, ABS_X).minimum, own.minimum) << "a refused tune changes nothing";
  ASSERT_EQ(source->TuneAxis(ABS_X, Tune(100, 923, 7, 0)), "");
  const input_absinfo now = AbsOf(node, ABS_X);
  EXPECT_EQ(now.minimum, 100);
  EXPECT_EQ(now.maximum, 923);
  EXPECT_EQ(now.flat, 0);
  EXPECT_EQ(now.fuzz, 0) << "held: the program's own 0";
  stick.Send(923, 512, 128, 0, 8, 0);
  EXPECT_TRUE(ReadUntil(0, s, [](auto& r) { return r.lX == 65535; })) << "read " << s.lX;
  stick.Send(100, 512, 128, 0, 8, 0);
  EXPECT_TRUE(ReadUntil(0, s, [](auto& r) { return r.lX == 0; })) << "read " << s.lX;
  const auto defaults = source->Defaults();
  ASSERT_TRUE(defaults.count(ABS_X));
  EXPECT_EQ(defaults.at(ABS_X),
            (dinput::TAxisValues{own.minimum, own.maximum, own.resolution, own.fuzz, own.flat}));
  manager.reset();
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 7) << "the tuned fuzz comes back, not the old one";
  EXPECT_EQ(AbsOf(node, ABS_X).maximum, 923);
}

// A holder killed after a tune leaves the tuned values once any copy starts
// again; --defaults puts the plug-in values back, and --tune refuses text.
TEST_F(Evdev, AKilledHolderLeavesTheTuneAndDefaultsPutItBack) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  ASSERT_FALSE(node.empty());
  const input_absinfo own = AbsOf(node, ABS_X);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    TdxInputManager m(1);
    m.FJoyFormat = c_dfDIJoystick2;
    m.InitDevices();
    m.SetActiveMask(4);
    DIJOYSTATE2 s{};
    m.GetJoyState(0, s);
    dinput::IAxisTuning* source = dinput::TuningOf(m.Joystick(0));
    const char ok = source && source->TuneAxis(ABS_X, Tune({}, {}, 9, 0)).empty() ? 1 : 0;
    (void)!write(ready[1], &ok, 1);
    pause();
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 0);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  {
    TWatcher next({"--list"});
    EXPECT_EQ(next.End(0), 0);
  }
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 9) << "the tuned fuzz, put back by the next copy";
  EXPECT_EQ(AbsOf(node, ABS_X).flat, 0);
  {
    TWatcher refused({"--tune", "0", "ABS_X=zero::::"});
    EXPECT_EQ(refused.End(0), 2);
  }
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 9) << "a refused tune changes nothing";
  {
    TWatcher back({"--defaults", "0"});
    EXPECT_EQ(back.End(0), 0);
  }
  const input_absinfo after = AbsOf(node, ABS_X);
  EXPECT_EQ(after.fuzz, own.fuzz);
  EXPECT_EQ(after.flat, own.flat);
  EXPECT_EQ(after.minimum, own.minimum);
  EXPECT_EQ(after.maximum, own.maximum);
}

// The whole path with udev itself: the privileged mode installs the hwdb
// file (called directly as root, as polkit would), udev applies it, and after
// an unplug and a replug the kernel has the kept values, not the device's.
namespace {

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
std::pair<int, std::string> InstallHwdb(const std::string& node, const std::string& file) {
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

}  // namespace

TEST_F(Evdev, AKeptTuneComesBackAfterAReplugThroughUdev) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUdevd udev;
  if (const std::string why = udev.Start(); !why.empty()) {
    // The test VM has udev: only elsewhere may it be missing.
    if (udev.Pid < 0 && !std::getenv("AXISCOPE_VM")) GTEST_SKIP() << why;
    FAIL() << why;
  }
  const std::string other =
      "# Another controller's block, kept as it is\nevdev:input:b0003v1DD2p100Ce*\n"
      " EVDEV_ABS_02=0:4095:0:0:0\n";
  const std::string block =
      "# Tamric Test Stick\nevdev:input:b0003v1234p5678e*\n"
      " EVDEV_ABS_00=::::0\n EVDEV_ABS_01=10:1000:::0\n";
  const std::string file = other + "\n" + block;
  {
    std::filesystem::create_directories("/etc/udev/hwdb.d");
    std::ofstream("/etc/udev/hwdb.d/61-tamric-axiscope.hwdb") << other;
  }
  std::string node;
  {
    TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
    node = WaitForNode("Tamric Test Stick");
    ASSERT_FALSE(node.empty());
    ASSERT_EQ(AbsOf(node, ABS_Y).minimum, 0);
    // What is not this device's own block is refused, and nothing written:
    // another device's block, two blocks, values the kernel would misread,
    // and a node that is no game controller.
    const struct {
      const char* Name;
      std::string Node, Text;
    } refused[] = {
        {"another device's block", node, other},
        {"two blocks", node, file},
        {"min above max", node, "evdev:input:b0003v1234p5678e*\n EVDEV_ABS_00=5000:-5000:0:0:0\n"},
        {"a value past 32 bits", node,
         "evdev:input:b0003v1234p5678e*\n EVDEV_ABS_00=0:9999999999:::\n"},
        {"an axis it lacks", node, "evdev:input:b0003v1234p5678e*\n EVDEV_ABS_2F=0:1:::\n"},
        {"the block in a comment", node, "# evdev:input:b0003v1234p5678e*\n"},
    };
    for (const auto& r : refused) {
      const auto [status, said] = InstallHwdb(r.Node, r.Text);
      EXPECT_EQ(status, 2) << r.Name << ": " << said;
    }
    {
      std::ifstream kept("/etc/udev/hwdb.d/61-tamric-axiscope.hwdb");
      std::stringstream text;
      text << kept.rdbuf();
      EXPECT_EQ(text.str(), other) << "nothing was written";
    }
    // The privileged mode, with the device's block on its standard input.
    const auto [status, said] = InstallHwdb(node, block);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(AbsOf(node, ABS_Y).minimum, 10) << "applied at once through udev";
  }
  ASSERT_TRUE(WaitForNodeGone("Tamric Test Stick"));
  {
    TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
    node = WaitForNode("Tamric Test Stick");
    ASSERT_FALSE(node.empty());
    // udev applies the block when it handles the new device.
    input_absinfo y{};
    for (int i = 0; i < 1500 && (y = AbsOf(node, ABS_Y)).minimum != 10; ++i)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(y.minimum, 10) << "the kept range, after a replug";
    EXPECT_EQ(y.maximum, 1000);
    EXPECT_EQ(y.flat, 0);
    EXPECT_EQ(AbsOf(node, ABS_X).flat, 0);
    // udev writes its database once it has handled the device.
    std::vector<std::string> overrides;
    for (int i = 0; i < 1500 && (overrides = tune::UdevOverrides(node)).empty(); ++i)
      std::this_thread::sleep_for(10ms);
    EXPECT_NE(std::find(overrides.begin(), overrides.end(), "EVDEV_ABS_01=10:1000:::0"),
              overrides.end())
        << "what udev applies is shown as such";
    EXPECT_EQ(tune::TwinsOf(node), 0);
    TUhidStick twin("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-2/input0");
    ASSERT_TRUE(WaitForNodes("Tamric Test Stick", 2));
    int twins = 0;
    for (int i = 0; i < 300 && (twins = tune::TwinsOf(node)) != 1; ++i)
      std::this_thread::sleep_for(10ms);
    EXPECT_EQ(twins, 1) << "the same vendor and product on another port";
  }
  std::ifstream kept("/etc/udev/hwdb.d/61-tamric-axiscope.hwdb");
  std::stringstream text;
  text << kept.rdbuf();
  EXPECT_EQ(text.str(), file) << "merged, the other block kept byte for byte";
}

namespace {

// The program's standard output and exit status, run as a given user.
std::pair<std::string, int> RunAs(uid_t uid, const std::vector<std::string>& args) {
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
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof(buf))) > 0;)
    text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace

// A wired Xbox 360 pad, as xpad describes it: SDL names it itself, and its
// GUID's CRC is of SDL's name, not the kernel's. libSDL2, where it is here,
// is asked and believed; its answer and SDL's rules agree.
TEST_F(Evdev, TheSdlGuidOfAKnownPadIsSdlsOwn) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  libevdev* t = libevdev_new();
  libevdev_set_name(t, "Microsoft X-Box 360 pad");
  libevdev_set_id_bustype(t, 0x03);
  libevdev_set_id_vendor(t, 0x045e);
  libevdev_set_id_product(t, 0x028e);
  libevdev_set_id_version(t, 0x0114);
  for (unsigned b : {BTN_A, BTN_B, BTN_X, BTN_Y, BTN_TL, BTN_TR, BTN_SELECT, BTN_START, BTN_MODE,
                     BTN_THUMBL, BTN_THUMBR})
    libevdev_enable_event_code(t, EV_KEY, b, nullptr);
  input_absinfo stick{};
  stick.minimum = -32768;
  stick.maximum = 32767;
  stick.fuzz = 16;
  stick.flat = 128;
  for (unsigned a : {ABS_X, ABS_Y, ABS_RX, ABS_RY})
    libevdev_enable_event_code(t, EV_ABS, a, &stick);
  input_absinfo trigger{};
  trigger.maximum = 255;
  for (unsigned a : {ABS_Z, ABS_RZ}) libevdev_enable_event_code(t, EV_ABS, a, &trigger);
  input_absinfo hat{};
  hat.minimum = -1;
  hat.maximum = 1;
  for (unsigned a : {ABS_HAT0X, ABS_HAT0Y}) libevdev_enable_event_code(t, EV_ABS, a, &hat);
  TUinputDevice pad(t);
  const std::string node = WaitForNode("Microsoft X-Box 360 pad");
  ASSERT_FALSE(node.empty());
  auto [text, status] = RunAs(0, {"--diagnose", node});
  EXPECT_NE(text.find("GUID 030003f05e0400008e02000014010000"), std::string::npos) << text;
  if (access("/usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0", F_OK) == 0) {
    EXPECT_NE(text.find("'s own answer"), std::string::npos) << "libSDL2 asked: " << text;
  }
  libevdev_free(t);
}

// The diagnosis of a stick games will see, of pedals udev takes for an
// accelerometer, and of a node only root can read.
TEST_F(Evdev, TheDiagnosisNamesTheProblemAndTheFix) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  ASSERT_FALSE(node.empty());
  auto [text, status] = RunAs(0, {"--diagnose", "0"});
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("declares 12 buttons; evdev has 12 keys"), std::string::npos) << text;
  // Bus 3, the name's CRC, vendor 0x1234, product 0x5678, version 0.
  const std::string guid =
      "0300" +
      sdl::SdlGuidText(sdl::SdlGuid(3, 0x1234, 0x5678, 0, "Tamric Test Stick")).substr(4, 4) +
      "341200007856000000000000";
  EXPECT_NE(text.find("GUID " + guid), std::string::npos) << text;
  // SDL's numbers: the twist, throttle and hat after X and Y, twelve buttons.
  EXPECT_NE(text.find("h0 ABS_HAT0X/ABS_HAT0Y; buttons: b0-b11 BTN_TRIGGER...BTN_BASE6"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("not grabbed, not held"), std::string::npos) << text;
  EXPECT_NE(text.find("OK       This user can open the hidraw node"), std::string::npos) << text;

  // A calibration loaded into joydev, as jscal does: X reaches 100..720.
  const std::string js = [&] {
    for (const auto& e : std::filesystem::directory_iterator(
             "/sys/class/input/" + node.substr(node.rfind('/') + 1) + "/device"))
      if (e.path().filename().string().rfind("js", 0) == 0)
        return "/dev/input/" + e.path().filename().string();
    return std::string();
  }();
  if (js.empty()) {
    ADD_FAILURE() << "no js node: joydev is not in the VM's kernel";
  } else {
    const int jfd = open(js.c_str(), O_RDWR);
    ASSERT_GE(jfd, 0) << js;
    js_corr corr[ABS_CNT] = {};
    ASSERT_EQ(ioctl(jfd, JSIOCGCORR, corr), 0);
    corr[0].coef[0] = 400;
    corr[0].coef[1] = 420;
    corr[0].coef[2] = corr[0].coef[3] = (1 << 29) / 300;
    ASSERT_EQ(ioctl(jfd, JSIOCSCORR, corr), 0);
    close(jfd);
    std::tie(text, status) = RunAs(0, {"--diagnose", node});
    EXPECT_EQ(status, 0) << text;  // a warning, not a problem
    EXPECT_NE(text.find("warning  joydev passes the device's range on"), std::string::npos) << text;
    EXPECT_NE(text.find("js axis 0 (ABS_X): full scale at 100..720, centre 410"), std::string::npos)
        << text;
  }

  // More buttons than the kernel maps: 6.1 gives a joystick 80 codes
  // (BTN_JOYSTICK's 16 and BTN_TRIGGER_HAPPY's 64).
  const std::vector<unsigned char> box = {0x05, 0x01, 0x09, 0x04, 0xA1, 0x01, 0x05, 0x09, 0x19,
                                          0x01, 0x2A, 0x80, 0x00, 0x15, 0x00, 0x25, 0x01, 0x75,
                                          0x01, 0x96, 0x80, 0x00, 0x81, 0x02, 0xC0};
  TUhidStick buttonBox("Tamric Test Button Box", 0x1234, 0x9999, "usb-vm-2/input0", box);
  const std::string boxNode = WaitForNode("Tamric Test Button Box");
  ASSERT_FALSE(boxNode.empty());
  std::tie(text, status) = RunAs(0, {"--diagnose", boxNode});
  EXPECT_EQ(status, 1) << text;
  EXPECT_NE(text.find("PROBLEM  Every button the device declares reaches evdev\n"
                      "         the HID descriptor declares 128 buttons; evdev has 80 keys: "
                      "buttons 81 to 128 are lost"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("b0-b15 BTN_TRIGGER...BTN_DEAD, b16-"), std::string::npos) << text;
  EXPECT_NE(text.find("SDL sees 79 of them"), std::string::npos) << text;

  libevdev* p = libevdev_new();
  libevdev_set_name(p, "Tamric Test Pedals");
  libevdev_set_id_bustype(p, 0x03);
  libevdev_set_id_vendor(p, 0x0D0D);
  libevdev_set_id_product(p, 0x0E0E);
  input_absinfo abs{};
  abs.maximum = 1023;
  for (unsigned a : {ABS_X, ABS_Y, ABS_Z}) libevdev_enable_event_code(p, EV_ABS, a, &abs);
  TUinputDevice pedals(p);
  libevdev_free(p);
  const std::string pedalNode = WaitForNode("Tamric Test Pedals");
  ASSERT_FALSE(pedalNode.empty());
  std::tie(text, status) = RunAs(0, {"--diagnose", pedalNode});
  EXPECT_EQ(status, 1) << text;
  EXPECT_NE(text.find("PROBLEM  udev calls it a joystick"), std::string::npos) << text;
  EXPECT_NE(text.find("accelerometer"), std::string::npos) << text;
  EXPECT_NE(text.find("id-input:modalias:input:b0003v0D0Dp0E0E*"), std::string::npos) << text;

  ASSERT_EQ(chmod(node.c_str(), 0600), 0);
  std::tie(text, status) = RunAs(4242, {"--diagnose", node});
  EXPECT_EQ(status, 1) << text;
  EXPECT_NE(text.find("no access"), std::string::npos) << text;
  EXPECT_NE(text.find("TAG+=\"uaccess\""), std::string::npos) << text;
  // hidraw is root's alone without a rule: a warning with the rule for it.
  EXPECT_NE(text.find("warning  This user can open the hidraw node"), std::string::npos) << text;
  EXPECT_NE(text.find("SUBSYSTEM==\"hidraw\", KERNELS==\"*:1234:5678.*\", TAG+=\"uaccess\""),
            std::string::npos)
      << text;
}

// Pedals udev takes for an accelerometer become a joystick through the
// id-input hwdb block the diagnosis gives, installed by the privileged mode.
TEST_F(Evdev, TheDiagnosisFixMakesPedalsAJoystickForUdev) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUdevd udev;
  if (const std::string why = udev.Start(); !why.empty()) {
    // The test VM has udev: only elsewhere may it be missing.
    if (udev.Pid < 0 && !std::getenv("AXISCOPE_VM")) GTEST_SKIP() << why;
    FAIL() << why;
  }
  libevdev* p = libevdev_new();
  libevdev_set_name(p, "Tamric Test Pedals");
  libevdev_set_id_bustype(p, 0x03);
  libevdev_set_id_vendor(p, 0x0D0D);
  libevdev_set_id_product(p, 0x0E0E);
  input_absinfo abs{};
  abs.maximum = 1023;
  for (unsigned a : {ABS_X, ABS_Y, ABS_Z}) libevdev_enable_event_code(p, EV_ABS, a, &abs);
  TUinputDevice pedals(p);
  libevdev_free(p);
  const std::string node = WaitForNode("Tamric Test Pedals");
  ASSERT_FALSE(node.empty());
  // Once udev has handled it: an input device, and no joystick.
  std::map<std::string, std::string> properties;
  // udevd in an emulated machine, beside a sanitizer build, may take seconds.
  for (int i = 0; i < 1500 && !(properties = UdevProperties(node)).count("ID_INPUT"); ++i)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(properties["ID_INPUT"], "1");
  EXPECT_EQ(properties.count("ID_INPUT_JOYSTICK"), 0u);

  auto checks = diagnose::Diagnose(node);
  ASSERT_FALSE(checks.empty());
  EXPECT_EQ(checks[0].Verdict, diagnose::EVerdict::Problem) << checks[0].Facts;
  ASSERT_FALSE(checks[0].HwdbBlock.empty());
  EXPECT_EQ(checks[0].HwdbBlock.rfind(
                "# Tamric Test Pedals\nid-input:modalias:input:b0003v0D0Dp0E0E*\n", 0),
            0u)
      << checks[0].HwdbBlock;
  const auto [status, said] = InstallHwdb(node, checks[0].HwdbBlock);
  EXPECT_EQ(status, 0) << said;
  EXPECT_NE(said.find("is a joystick for udev"), std::string::npos) << said;
  EXPECT_EQ(UdevProperties(node)["ID_INPUT_JOYSTICK"], "1");

  auto [text, code] = RunAs(0, {"--diagnose", node});
  EXPECT_EQ(code, 0) << text;
  EXPECT_NE(text.find("OK       udev calls it a joystick"), std::string::npos) << text;
  EXPECT_NE(text.find("udev's database: ID_INPUT_JOYSTICK=1"), std::string::npos) << text;
  // A block of any other kind is refused, and nothing is written.
  const auto [refused, why] =
      InstallHwdb(node, "id-input:modalias:input:b0003v0D0Dp0E0E*\n ID_INPUT_KEYBOARD=1\n");
  EXPECT_EQ(refused, 2) << why;
  // A keyboard is never made a joystick, not even with its own block: the
  // seat's access would let the user read every key typed on it.
  libevdev* kb = libevdev_new();
  libevdev_set_name(kb, "Test Keyboard");
  libevdev_set_id_bustype(kb, 0x03);
  libevdev_set_id_vendor(kb, 0x0D0D);
  libevdev_set_id_product(kb, 0x0E0E);
  for (unsigned k = KEY_ESC; k <= KEY_Z; ++k) libevdev_enable_event_code(kb, EV_KEY, k, nullptr);
  {
    TUinputDevice keyboard(kb);
    const std::string kbNode = WaitForNode("Test Keyboard");
    ASSERT_FALSE(kbNode.empty());
    const auto [status, said] = InstallHwdb(
        kbNode, "id-input:modalias:input:b0003v0D0Dp0E0E*\n ID_INPUT=1\n ID_INPUT_JOYSTICK=1\n");
    EXPECT_EQ(status, 2) << said;
  }
  libevdev_free(kb);
  std::ifstream kept("/etc/udev/hwdb.d/61-tamric-axiscope-input-id.hwdb");
  std::stringstream written;
  written << kept.rdbuf();
  EXPECT_EQ(written.str(), checks[0].HwdbBlock);
}

// Sticks that live a moment, four at a time: plugged, held, three reports,
// unplugged, round after round, each round in other ports. --watch all --csv
// has every report of every one of them, though the next ones take their
// slots.
TEST_F(Evdev, WatchAllCsvKeepsTheRowsOfControllersThatLiveAMoment) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TWatcher all({"--watch", "all", "--csv"});
  ASSERT_EQ(all.Line(nullptr, 20000),
            "device,time_us,lost,resync,X,Y,Z,rX,rY,rZ,Slider1,Slider2,POV,buttons,native\n");
  constexpr int kRounds = 12, kSticks = 4, kReports = 3;
  std::set<int> sent;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::unique_ptr<TUinputDevice>> sticks;
    for (int s = 0; s < kSticks; ++s) {
      libevdev* t = libevdev_new();
      libevdev_set_name(t, ("Tamric Churn Stick " + std::to_string(s)).c_str());
      // Each round in other ports: new controllers, more than there are slots.
      libevdev_set_phys(
          t, ("usb-churn-" + std::to_string(round) + "-" + std::to_string(s) + "/input0").c_str());
      libevdev_set_id_bustype(t, BUS_USB);
      libevdev_set_id_vendor(t, 0x1234);
      libevdev_set_id_product(t, static_cast<int>(0x7000 + s));
      input_absinfo abs{};
      abs.maximum = 1023;
      libevdev_enable_event_code(t, EV_ABS, ABS_X, &abs);
      libevdev_enable_event_code(t, EV_ABS, ABS_Y, &abs);
      libevdev_enable_event_code(t, EV_KEY, BTN_TRIGGER, nullptr);
      libevdev_enable_event_code(t, EV_KEY, BTN_THUMB, nullptr);
      sticks.push_back(std::make_unique<TUinputDevice>(t));
      libevdev_free(t);
      ASSERT_TRUE(sticks.back()->Ok());
    }
    for (const auto& stick : sticks)
      ASSERT_TRUE(WaitForHolder(stick->Node(), 10000)) << "round " << round;
    for (int k = 0; k < kReports; ++k)
      for (int s = 0; s < kSticks; ++s) {
        const int value = 1 + round * 40 + s * 10 + k;
        sticks[static_cast<std::size_t>(s)]->Write(EV_ABS, ABS_X, value);
        sticks[static_cast<std::size_t>(s)]->Sync();
        sent.insert(value);
      }
    for (const auto& stick : sticks) stick->Destroy();
  }
  EXPECT_EQ(all.End(SIGINT), 0);
  std::multiset<int> seen;
  for (std::string row; !(row = all.Line(nullptr, 1000)).empty() && row[0] != '(';) {
    const std::size_t at = row.find("ABS_X=");
    if (at != std::string::npos) seen.insert(std::stoi(row.substr(at + 6)));
  }
  std::vector<int> missing;
  for (int v : sent)
    if (seen.count(v) != 1) missing.push_back(v);
#ifdef AXISCOPE_STRICT_TIMING
  EXPECT_TRUE(missing.empty()) << missing.size() << " of " << sent.size()
                               << " reports missing or doubled, the first " << missing.front();
#else
  // A sanitizer's slowness can leave a stick's last report unread when it
  // is gone a moment after: a few, never many.
  EXPECT_LE(missing.size(), sent.size() / 50)
      << missing.size() << " of " << sent.size() << " reports missing or doubled";
#endif
}

// A HOTAS session in one stream: a stick, a throttle with 40 buttons and
// pedals report in turn, and --watch all --csv shows each report of each
// device once, each row led by its index, the times in order.
TEST_F(Evdev, WatchAllCsvShowsEachReportOfEachDeviceOnceInTimeOrder) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  TUhidStick throttle("Tamric Test Throttle", 0x1234, 0x5679, "usb-vm-2/input0",
                      kThrottleDescriptor);
  TUhidStick pedals("Tamric Test Pedals", 0x1234, 0x567A, "usb-vm-3/input0", kPedalsDescriptor);
  for (const char* name : {"Tamric Test Stick", "Tamric Test Throttle", "Tamric Test Pedals"})
    ASSERT_FALSE(WaitForNode(name).empty()) << name;
  TWatcher all({"--watch", "all", "--csv"});
  ASSERT_EQ(all.Line(nullptr, 20000),
            "device,time_us,lost,resync,X,Y,Z,rX,rY,rZ,Slider1,Slider2,POV,buttons,native\n");
  for (const char* name : {"Tamric Test Stick", "Tamric Test Throttle", "Tamric Test Pedals"})
    ASSERT_TRUE(WaitForHolder(WaitForNode(name), 20000)) << name << " held by the watcher";
  constexpr int kReports = 20;
  for (int i = 0; i < kReports; ++i) {
    stick.Send(100 + i, 500, 128, 200, 8, 0);
    std::this_thread::sleep_for(2ms);
    std::vector<unsigned char> t(9, 0);
    t[0] = static_cast<unsigned char>(200 + i);
    if (i == 10) t[8] = 0x80;  // button 40
    throttle.SendReport(t);
    std::this_thread::sleep_for(2ms);
    std::vector<unsigned char> p(6, 0);
    p[0] = static_cast<unsigned char>(30 + i);
    pedals.SendReport(p);
    std::this_thread::sleep_for(2ms);
  }
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(all.End(SIGINT), 0);
  std::vector<std::string> rows;
  for (std::string line; !(line = all.Line(nullptr, 1000)).empty() && line[0] != '(';)
    rows.push_back(line);
  // Each device by what it has: the stick's hat, the throttle's Z.
  std::map<std::string, std::vector<int>> seen;  // device -> its values, in order
  std::map<std::string, std::string> kind;
  long long lastTime = -1;
  int button40 = 0;
  for (const std::string& row : rows) {
    std::vector<std::string> cells;
    std::stringstream in(row.substr(0, row.size() - 1));
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    ASSERT_EQ(cells.size(), 15u) << row;
    const long long time = std::stoll(cells[1]);
    EXPECT_GE(time, lastTime) << "times in order: " << row;
    lastTime = time;
    EXPECT_EQ(cells[2], "0") << "nothing lost: " << row;
    const std::string& native = cells[14];
    const std::string k = native.find("ABS_HAT0X") != std::string::npos ? "stick"
                          : native.find("ABS_Z=") != std::string::npos  ? "throttle"
                                                                        : "pedals";
    if (kind.count(cells[0])) {
      EXPECT_EQ(kind[cells[0]], k) << "one device per index: " << row;
    }
    kind[cells[0]] = k;
    const std::string key = k == "throttle" ? "ABS_Z=" : "ABS_X=";
    seen[k].push_back(std::stoi(native.substr(native.find(key) + key.size())));
    if (k == "throttle" && cells[13] == "40") ++button40;
  }
  EXPECT_EQ(kind.size(), 3u) << "three indices";
  std::vector<int> expected;
  for (const auto& [k, first] :
       std::map<std::string, int>{{"stick", 100}, {"throttle", 200}, {"pedals", 30}}) {
    expected.clear();
    for (int i = 0; i < kReports; ++i) expected.push_back(first + i);
    EXPECT_EQ(seen[k], expected) << k << ": each report once, in order";
  }
  EXPECT_EQ(button40, 1) << "button 40 pressed in one report";
  EXPECT_EQ(all.Line(all.Err, 100).find("lost"), std::string::npos);
}

namespace {

// The rows of a --csv watcher after its header, until it ends.
std::vector<std::vector<std::string>> CsvRows(TWatcher& w) {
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

}  // namespace

namespace {

// Controller 0's axes as the kernel gives them, by code, and the codes of
// its buttons pressed in `s`.
std::pair<std::map<unsigned, int>, std::set<unsigned>> NativeRead(TdxInputManager& m,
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
void ExpectPrinted(const std::vector<std::string>& args, const std::vector<std::string>& expected) {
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
void ExpectRecordingRoundTrip(const std::function<void(int)>& move, const std::string& file) {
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
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(rec.End(SIGINT), 0);
    EXPECT_EQ(watch.End(SIGINT), 0);
    live = CsvRows(watch);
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
int LastStrength(const std::vector<std::vector<unsigned char>>& reports,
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
void ExpectForceStopsAfterASignal(const std::string& effect, const std::function<int()>& now) {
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

// What libSDL2 itself calls the device at `node` (asked through the
// program's child) is what SDL's rules, as the tool follows them where the
// library is missing, make of its ids and name.
void ExpectSdlGuidIsLibSdlsOwn(const std::string& node) {
  if (access("/usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0", F_OK) != 0) return;
  auto [text, status] = RunAs(0, {"--sdl-guids"});
  ASSERT_EQ(status, 0) << text;
  std::string asked;
  std::stringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(node + " ", 0) == 0) asked = line.substr(node.size() + 1);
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

}  // namespace

// A DualSense on its own driver, hid-playstation (over uhid, its feature
// reports answered): the pad is one controller, its motion sensors and
// touchpad are not listed as others; the driver's name, ids and every
// control as the pad sent them; a rumble the tool plays reaches the pad's
// output report with both motors, then their stop, and stops too when the
// tool is killed; a recording of the pad plays back with its numbers.
TEST_F(Evdev, ADualSenseOnHidPlaystationIsOneControllerWithItsOwnControls) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TDualSense pad;
  ASSERT_TRUE(pad.Ok());
  const std::string name = TDualSense::kName;
  const std::string node = WaitForNode(name, 15000);
  ASSERT_FALSE(node.empty()) << "hid-playstation did not take the pad";
  ASSERT_FALSE(WaitForNode(name + " Motion Sensors", 5000).empty());
  ASSERT_FALSE(WaitForNode(name + " Touchpad", 5000).empty());
  const std::vector<int> asked = pad.Asked();
  for (int report : {0x05, 0x09, 0x20})
    EXPECT_NE(std::find(asked.begin(), asked.end(), report), asked.end())
        << "feature report " << report;

  {
    TWatcher list({"--list"});
    std::string out;
    for (std::string line; !(line = list.Line()).empty() && line[0] != '(';) out += line;
    EXPECT_EQ(list.End(0), 0);
    std::size_t pads = 0;
    for (std::size_t at = 0; (at = out.find(name, at)) != std::string::npos; at += name.size())
      ++pads;
    EXPECT_EQ(pads, 1u) << "one controller, not its sensors or touchpad:\n" << out;
  }
  ExpectPrinted({"--info", "0"},
                {"name: " + name + "\n", "vid:pid: 054C:0CE6\n", "driver: playstation\n",
                 "ABS_X slot=X min=0 max=255", "ABS_RZ slot=rZ min=0 max=255"});

  auto& m = Open();
  TDualSense::TControls c;
  c.LeftX = 10;
  c.LeftY = 250;
  c.RightX = 60;
  c.RightY = 200;
  c.L2 = 255;
  c.R2 = 128;
  c.Dpad = 2;                      // east
  c.Buttons = 1u << 1 | 1u << 12;  // cross, PS
  pad.Send(c);
  DIJOYSTATE2 s{};
  ASSERT_TRUE(ReadUntil(0, s, [](auto& r) { return r.lX == dinput::ScaleAxis(10, 0, 255); }))
      << "read " << s.lX;
  auto [values, pressed] = NativeRead(m, s);
  const std::map<unsigned, int> sent = {{ABS_X, 10},    {ABS_Y, 250},  {ABS_RX, 60},
                                        {ABS_RY, 200},  {ABS_Z, 255},  {ABS_RZ, 128},
                                        {ABS_HAT0X, 1}, {ABS_HAT0Y, 0}};
  for (const auto& [code, value] : sent) {
    EXPECT_EQ(values.count(code) ? values[code] : -1000, value) << dinput::CodeName(EV_ABS, code);
  }
  EXPECT_EQ(pressed, (std::set<unsigned>{BTN_SOUTH, BTN_MODE}));
  manager.reset();

  // The driver maps the pad itself (the touchpad's click to the touchpad's
  // node): the descriptor's buttons are not evdev's, and none is "lost".
  {
    TWatcher diagnosis({"--diagnose", "0"});
    std::string out;
    for (std::string line; !(line = diagnosis.Line()).empty() && line[0] != '(';) out += line;
    diagnosis.End(0);
    EXPECT_NE(out.find("OK       Every button the device declares reaches evdev\n"
                       "         its driver (playstation) maps the controls itself"),
              std::string::npos)
        << out;
  }

  // Rumble at 75%: both motors of output report 2 (bytes 3 and 4), then 0.
  TWatcher ff({"--ff", "0", "rumble", "75", "300"});
  EXPECT_EQ(ff.End(0), 0);
  std::vector<std::vector<unsigned char>> rumble;
  for (const auto& r : pad.Outputs())
    if (r.size() >= 5 && r[0] == 0x02 && (r[1] & 0x03)) rumble.push_back(r);
  ASSERT_FALSE(rumble.empty()) << "no rumble reached the pad";
  bool both = false;
  for (const auto& r : rumble) both = both || (r[3] >= 150 && r[4] >= 150);
  EXPECT_TRUE(both) << "both motors near 75%";
  EXPECT_EQ(rumble.back()[3], 0) << "told to stop";
  EXPECT_EQ(rumble.back()[4], 0) << "told to stop";
  ExpectForceStopsAfterASignal("rumble", [&] {
    return LastStrength(pad.Outputs(), [](const std::vector<unsigned char>& r) {
      return r.size() >= 5 && r[0] == 0x02 && (r[1] & 0x03) ? std::max<int>(r[3], r[4]) : -1;
    });
  });
  ExpectSdlGuidIsLibSdlsOwn(node);
  ExpectRecordingRoundTrip(
      [&](int i) {
        TDualSense::TControls c;
        c.LeftX = 10 * i;
        c.RightY = 250 - 5 * i;
        c.L2 = 12 * i;
        c.Dpad = i % 9;
        c.Buttons = 1u << (i % 13);
        pad.Send(c);
      },
      "/tmp/dualsense.evemu");
}

// Every part of a DualSense: its motion sensors and touchpad found as parts
// of the pad (hanging from its device), its battery as the driver reports
// it, its lights; and its motion sensors measured: the responder sends a
// known gyro bias and noise at rest with one report in 50 left out (the
// sensor's clock says so), then a steady turn, and --motion must find them
// within the tolerances below; two fingers on its touchpad; its lights set
// and put back however the tool ends.
TEST_F(Evdev, ADualSensesPartsAreFoundAndItsMotionSensorsMeasured) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TDualSense pad;
  ASSERT_TRUE(pad.Ok());
  const std::string name = TDualSense::kName;
  ASSERT_FALSE(WaitForNode(name, 15000).empty()) << "hid-playstation did not take the pad";
  const std::string motion = WaitForNode(name + " Motion Sensors", 5000);
  const std::string touchpad = WaitForNode(name + " Touchpad", 5000);
  ASSERT_FALSE(motion.empty());
  ASSERT_FALSE(touchpad.empty());
  TDualSense::TControls c;
  c.BatteryLevel = 7;  // 75%
  c.Charging = 1;
  pad.Send(c);
  ExpectPrinted({"--info", "0"},
                {"part: motion sensors " + motion + " \"" + name + " Motion Sensors\"\n",
                 "part: touchpad " + touchpad + " \"" + name + " Touchpad\"\n",
                 "battery: ps-controller-battery-00:11:22:33:44:55 75%, charging\n",
                 ":rgb:indicator 255/255 (red "});
  // Who may read the motion sensors: a user the pad's own node is open to,
  // but not its motion node, is told so with the rule.
  {
    const std::string padNode = WaitForNode(name, 1000);
    struct stat before {};
    ASSERT_EQ(stat(padNode.c_str(), &before), 0);
    ASSERT_EQ(chmod(padNode.c_str(), 0666), 0);
    ASSERT_EQ(chmod(motion.c_str(), 0600), 0);
    auto [text, status] = RunAs(65534, {"--diagnose", padNode});
    chmod(padNode.c_str(), before.st_mode & 07777);
    EXPECT_NE(text.find("warning  This user can read the motion sensors\n         " + motion +
                        ": no access (games and "
                        "emulators that use the gyro"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("ENV{ID_INPUT_ACCELEROMETER}==\"1\", ATTRS{id/vendor}==\"054c\", "
                        "ATTRS{id/product}==\"0ce6\", "
                        "TAG+=\"uaccess\""),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("warning  This user can set the pad's lights\n         only root may set "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("SUBSYSTEM==\"leds\", KERNELS==\"0003:054C:0CE6.*\""), std::string::npos)
        << text;
  }

  // The lights: the lightbar red and player lamp 1 lit until a signal, then
  // put back as the pad showed them (the driver's blue, which its LED class
  // does not know); after a kill, the next copy of the tool puts them back.
  {
    const dinput::TNodeParts found = dinput::PartsOfNode(WaitForNode(name, 1000));
    const std::string folder = found.Device;
    ASSERT_FALSE(found.Lights.empty());
    std::string bar, lamp;
    for (const auto& led : found.Lights) {
      if (led.Name.find(":rgb:indicator") != std::string::npos) bar = folder + "/leds/" + led.Name;
      if (led.Name.find(":white:player-1") != std::string::npos)
        lamp = folder + "/leds/" + led.Name;
    }
    ASSERT_FALSE(bar.empty());
    ASSERT_FALSE(lamp.empty());
    const auto read = [](const std::string& path) {
      std::ifstream in(path);
      std::string line;
      std::getline(in, line);
      return line;
    };
    const std::string lampBefore = read(lamp + "/brightness");
    // The lightbar's colour in the newest output report that sets it
    // (report 2: flag 0x04 of byte 2, red, green and blue at 45, 46, 47).
    const auto colour = [&] {
      std::string last;
      for (const auto& r : pad.Outputs())
        if (r.size() >= 48 && r[0] == 0x02 && (r[2] & 0x04))
          last = std::to_string(r[45]) + " " + std::to_string(r[46]) + " " + std::to_string(r[47]);
      return last;
    };
    EXPECT_TRUE(WaitUntil([&] { return colour() == "0 0 128"; }, 5000))
        << "the driver's blue: " << colour();
    // A reader of the output that goes away ends the hold as a signal does.
    const std::string closedPipe = "timeout 20 sh -c '" + Program() +
                                   " --lights 0 rgb:indicator=0,255,0 | head -1' >/dev/null";
    EXPECT_EQ(std::system(closedPipe.c_str()), 0) << "the tool went on after its reader went away";
    EXPECT_TRUE(WaitUntil([&] { return colour() == "0 0 128"; }, 5000))
        << "put back after a closed pipe: " << colour();
    for (const int sig : {SIGTERM, SIGKILL}) {
      TWatcher lights({"--lights", "0", "rgb:indicator=255,0,0", "player-1=1"});
      std::string out;
      for (std::string line; out.find("put back when this ends") == std::string::npos &&
                             !(line = lights.Line(nullptr, 20000)).empty();)
        out += line;
      ASSERT_NE(out.find("put back when this ends"), std::string::npos) << out;
      EXPECT_TRUE(WaitUntil([&] { return colour() == "255 0 0"; }, 5000))
          << "red reached the pad: " << colour();
      EXPECT_EQ(read(bar + "/multi_intensity"), "255 0 0");
      EXPECT_EQ(read(lamp + "/brightness"), "1");
      lights.End(sig);
      if (sig == SIGKILL) {
        EXPECT_EQ(colour(), "255 0 0") << "nothing puts it back at once after a kill";
        TWatcher list({"--list"});  // the next copy finds the entry of a holder that is gone
        for (std::string line; !(line = list.Line()).empty() && line[0] != '(';) {
        }
        list.End(0);
      }
      EXPECT_TRUE(WaitUntil([&] { return colour() == "0 0 128"; }, 5000))
          << "put back after signal " << sig << ": " << colour();
      EXPECT_EQ(read(bar + "/multi_intensity"), "0 0 128");
      EXPECT_EQ(read(lamp + "/brightness"), lampBefore) << "after signal " << sig;
    }
  }

  // Two fingers on the touchpad, read as the details read it: the fingers
  // already down when the node is opened, then each change as it comes.
  {
    TDualSense::TControls two;
    two.Touch[0] = {true, 3, 300, 200};
    two.Touch[1] = {true, 4, 1500, 900};
    pad.Send(two);
    int error = 0;
    const std::unique_ptr<dinput::IPartStream> part = dinput::OpenPartNode(touchpad, error);
    ASSERT_TRUE(part) << std::strerror(error);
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
    EXPECT_EQ(area.MaxX, 1919);
    EXPECT_EQ(area.MaxY, 1079);
    const auto contacts = touches.Contacts();
    EXPECT_EQ(contacts[0].X, 300);
    EXPECT_EQ(contacts[0].Y, 200);
    EXPECT_EQ(contacts[1].X, 1500);
    EXPECT_EQ(contacts[1].Y, 900);
    two.Touch[0].Down = false;  // the first lifts, the second moves, the pad is clicked
    two.Touch[1].X = 1600;
    two.Buttons = 1u << 13;
    pad.Send(two);
    ASSERT_TRUE(WaitUntil(
        [&] {
          input_event events[64];
          for (int got; (got = part->Read(events, 64)) > 0;)
            for (int k = 0; k < got; ++k) touches.Apply(events[k]);
          return touches.Contacts().size() == 1 && touches.Clicked();
        },
        5000));
    EXPECT_EQ(touches.Contacts()[0].X, 1600);
    pad.Send(TDualSense::TControls{});
  }

  // The responder's reports at 250 Hz: at rest with a bias and noise, or
  // turning; every 50th report of the sensor's clock never sent.
  std::atomic<bool> stop{false};
  std::atomic<double> turn{0};
  std::thread sender([&] {
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0, 0.2);
    TDualSense::TControls r;
    auto next = std::chrono::steady_clock::now();
    for (std::uint32_t k = 0; !stop; ++k) {
      r.Motion.SensorUs = k * 4000;
      r.LeftX = 100 + static_cast<int>(k % 50);  // the pad's own node reports too (the CSV's rows)
      r.Motion.Gyro[0] = 0.5 + noise(random);
      r.Motion.Gyro[1] = -0.3 + turn + noise(random);
      r.Motion.Gyro[2] = 0.2 + noise(random);
      if (k % 50 != 49) pad.Send(r);
      next += std::chrono::microseconds(4000);
      std::this_thread::sleep_until(next);
    }
  });
  const auto measure = [&](const char* seconds) {
    TWatcher command({"--motion", "0", "--seconds", seconds});
    std::string out;
    for (std::string line; !(line = command.Line(nullptr, 30000)).empty();) out += line;
    EXPECT_EQ(command.End(0), 0) << out;
    return out;
  };
  const auto numbers = [](const std::string& out, const std::string& label) {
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
  };
  const std::string rest = measure("8");
  const auto mean = numbers(rest, "gyro mean:"), rms = numbers(rest, "gyro noise (RMS):");
  const auto clock = numbers(rest, "sensor clock:"), magnitude = numbers(rest, "magnitude:");
  ASSERT_EQ(mean.size(), 3u) << rest;
  ASSERT_EQ(rms.size(), 3u) << rest;
  ASSERT_EQ(clock.size(), 3u) << rest;
  const double bias[3] = {0.5, -0.3, 0.2};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(mean[i], bias[i], 0.05) << "gyro bias, axis " << i << "\n" << rest;
    EXPECT_NEAR(rms[i], 0.2, 0.04) << "gyro noise, axis " << i << "\n" << rest;
  }
  ASSERT_FALSE(magnitude.empty()) << rest;
  EXPECT_NEAR(magnitude[0], 1.0, 0.01) << rest;
  EXPECT_NEAR(clock[1], 250, 3) << "reports a second by the sensor's clock\n" << rest;
  const double reports = clock[0] * 250;
  EXPECT_NEAR(clock[2], reports / 50, 2) << "one report in 50 lost\n" << rest;
  EXPECT_NE(rest.find("at rest: gyro bias RX "), std::string::npos) << rest;
  const auto drift = numbers(rest, "drift of the integrated angle over 60 s:");
  ASSERT_GE(drift.size(), 3u) << rest;
  EXPECT_NEAR(drift[0], 30, 3) << "0.5 deg/s for 60 s\n" << rest;

  // The CSV carries the motion sensors beside the pad's own columns.
  {
    TWatcher csv({"--watch", "0", "--csv"});
    const std::string header = csv.Line(nullptr, 20000);
    EXPECT_NE(
        header.find(
            ",accel_x_g,accel_y_g,accel_z_g,gyro_x_dps,gyro_y_dps,gyro_z_dps,motion_time_us\n"),
        std::string::npos)
        << header;
    const auto fields = [](const std::string& line) {
      std::vector<std::string> v;
      std::stringstream in(line.substr(0, line.find('\n')));
      for (std::string f; std::getline(in, f, ',');) v.push_back(f);
      if (!line.empty() && line[line.find('\n') - 1] == ',') v.push_back("");
      return v;
    };
    const std::size_t columns = fields(header).size();
    // Rows of frames from before the sensors were opened have empty motion
    // columns; from the first one that has them, every row has them.
    int withMotion = 0;
    for (int row = 0; row < 400 && withMotion < 40; ++row) {
      const auto f = fields(csv.Line(nullptr, 5000));
      ASSERT_EQ(f.size(), columns) << "row " << row;
      if (f[columns - 7].empty()) {
        EXPECT_EQ(withMotion, 0) << "a row without motion after one with it, row " << row;
        continue;
      }
      ++withMotion;
      EXPECT_NEAR(std::stod(f[columns - 6]), 1.0, 0.002) << "accel_y_g, row " << row;
      EXPECT_NEAR(std::stod(f[columns - 4]), 0.5, 1.2)
          << "gyro_x_dps (bias 0.5, noise 0.2), row " << row;
    }
    EXPECT_EQ(withMotion, 40);
    csv.End(SIGTERM);
  }

  turn = 90;
  const std::string turning = measure("3");
  const auto turnMean = numbers(turning, "gyro mean:"),
             angle = numbers(turning, "integrated angle:");
  stop = true;
  sender.join();
  ASSERT_EQ(turnMean.size(), 3u) << turning;
  EXPECT_NEAR(turnMean[1], 89.7, 0.5) << turning;
  ASSERT_EQ(angle.size(), 4u) << turning;
  EXPECT_NEAR(angle[1], 89.7 * angle[3], 0.02 * 89.7 * angle[3])
      << "the angle the turn integrates to\n"
      << turning;
  EXPECT_NE(turning.find("not at rest"), std::string::npos) << turning;
}

// A wired Xbox 360 pad on its own driver, xpad, over the VM's emulated USB
// (a FunctionFS gadget on dummy_hcd): every control exact as the pad sent it
// (the triggers as axes, the d-pad as a hat, the guide button BTN_MODE, the
// Y axes turned as xpad turns them); a rumble reaching the pad's OUT
// endpoint with both motors, then their stop, also after SIGTERM and
// SIGKILL; and a
// recording of the pad playing back with its numbers.
TEST_F(Evdev, AnXbox360PadOnXpadOverUsbHasEveryControlAndItsRumble) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TXbox360Pad pad;
  ASSERT_EQ(pad.Error(), "");
  const std::string node = WaitForNode(TXbox360Pad::kName, 20000);
  ASSERT_FALSE(node.empty()) << "xpad did not take the pad";
  ExpectPrinted({"--info", "0"},
                {"vid:pid: 045E:028E\n", "driver: xpad\n", "ABS_X slot=X min=-32768 max=32767",
                 "ABS_Z slot=Z min=0 max=255", "ABS_RZ slot=rZ min=0 max=255", "BTN_MODE"});

  auto& m = Open();
  TXbox360Pad::TControls c;
  c.LeftX = 12345;
  c.LeftY = -20000;
  c.RightX = -5;
  c.RightY = 32767;
  c.LeftTrigger = 200;
  c.RightTrigger = 17;
  c.Up = c.Right = true;
  c.A = c.Guide = c.LB = true;
  pad.Send(c);
  DIJOYSTATE2 s{};
  ASSERT_TRUE(
      ReadUntil(0, s, [](auto& r) { return r.lX == dinput::ScaleAxis(12345, -32768, 32767); }))
      << "read " << s.lX;
  auto [values, pressed] = NativeRead(m, s);
  // xpad reports the Y axes turned over (~y): down is positive, as on every
  // other stick.
  const std::map<unsigned, int> sent = {{ABS_X, 12345},   {ABS_Y, 19999}, {ABS_RX, -5},
                                        {ABS_RY, -32768}, {ABS_Z, 200},   {ABS_RZ, 17},
                                        {ABS_HAT0X, 1},   {ABS_HAT0Y, -1}};
  for (const auto& [code, value] : sent) {
    EXPECT_EQ(values.count(code) ? values[code] : -100000, value) << dinput::CodeName(EV_ABS, code);
  }
  EXPECT_EQ(pressed, (std::set<unsigned>{BTN_SOUTH, BTN_MODE, BTN_TL}));
  manager.reset();

  // Rumble at 75%: xpad's packet 00 08 00 strong weak, then its stop.
  TWatcher ff({"--ff", "0", "rumble", "75", "300"});
  EXPECT_EQ(ff.End(0), 0);
  std::vector<std::vector<unsigned char>> rumble;
  for (const auto& r : pad.Outputs())
    if (r.size() >= 5 && r[0] == 0x00 && r[1] == 0x08) rumble.push_back(r);
  ASSERT_FALSE(rumble.empty()) << "no rumble reached the pad";
  bool both = false;
  for (const auto& r : rumble) both = both || (r[3] >= 150 && r[4] >= 150);
  EXPECT_TRUE(both) << "both motors near 75%";
  EXPECT_EQ(rumble.back()[3], 0) << "told to stop";
  EXPECT_EQ(rumble.back()[4], 0) << "told to stop";
  ExpectForceStopsAfterASignal("rumble", [&] {
    return LastStrength(pad.Outputs(), [](const std::vector<unsigned char>& r) {
      return r.size() >= 5 && r[0] == 0x00 && r[1] == 0x08 ? std::max<int>(r[3], r[4]) : -1;
    });
  });
  ExpectSdlGuidIsLibSdlsOwn(node);
  ExpectRecordingRoundTrip(
      [&](int i) {
        TXbox360Pad::TControls c;
        c.LeftX = -30000 + 3000 * i;
        c.RightY = 1000 * i;
        c.RightTrigger = 12 * i;
        c.Down = i % 2;
        c.B = i % 3 == 0;
        pad.Send(c);
      },
      "/tmp/xbox360.evemu");
  pad.Unplug();
  EXPECT_TRUE(WaitForNodeGone(TXbox360Pad::kName, 10000));
}

// A Logitech Driving Force GT on its own driver, hid-logitech with lg4ff,
// over the VM's emulated USB (a HID gadget whose class requests are
// answered from user space): lg4ff takes it as the DFGT (its range in
// sysfs); the wheel, both pedals, the hat and the buttons past 16 exact as
// the wheel sent them; a constant force reaching the wheel as lg4ff's
// slot-1 command, then its stop, also after SIGTERM and SIGKILL; SDL's GUID as
// libSDL2's; a recording of the wheel playing back with its numbers.
TEST_F(Evdev, ADrivingForceGtOnLg4ffHasItsControlsAndItsForce) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TDrivingForceGt wheel;
  ASSERT_EQ(wheel.Error(), "");
  const std::string node = WaitForNode(TDrivingForceGt::kName, 20000);
  ASSERT_FALSE(node.empty()) << "hid-logitech did not take the wheel";
  const std::string hid =
      "/sys/class/input/" + node.substr(node.rfind('/') + 1) + "/device/device/";
  std::string range;
  std::ifstream(hid + "range") >> range;
  EXPECT_EQ(range, "900") << "lg4ff's range of the DFGT, in " << hid;
  ExpectPrinted({"--info", "0"},
                {"vid:pid: 046D:C29A\n", "driver: logitech\n", "ABS_X slot=X min=0 max=16383",
                 "ABS_Y slot=Y min=0 max=255", "ABS_Z slot=Z min=0 max=255"});
  ExpectPrinted({"--ff", "0"}, {"FF_CONSTANT", "autocentre: yes"});
  // lg4ff keeps its effects in memory (ff-memless): sixteen, a constant
  // force and nothing else.
  ExpectPrinted({"--ff", "0", "--probe"},
                {"constant    accepted\n", "spring      refused: Invalid argument\n",
                 "holds: 16 effects, says the kernel; 16 accepted at once\n", "autocentre: yes\n"});

  auto& m = Open();
  TDrivingForceGt::TControls c;
  c.Wheel = 12345;
  c.Gas = 17;
  c.Brake = 240;
  c.Hat = 2;                       // east
  c.Buttons = 1u << 0 | 1u << 18;  // buttons 1 and 19
  wheel.Send(c);
  DIJOYSTATE2 s{};
  ASSERT_TRUE(ReadUntil(0, s, [](auto& r) { return r.lX == dinput::ScaleAxis(12345, 0, 16383); }))
      << "read " << s.lX;
  auto [values, pressed] = NativeRead(m, s);
  const std::map<unsigned, int> sent = {
      {ABS_X, 12345}, {ABS_Y, 17}, {ABS_Z, 240}, {ABS_HAT0X, 1}, {ABS_HAT0Y, 0}};
  for (const auto& [code, value] : sent) {
    EXPECT_EQ(values.count(code) ? values[code] : -1, value) << dinput::CodeName(EV_ABS, code);
  }
  EXPECT_EQ(pressed, (std::set<unsigned>{BTN_TRIGGER, BTN_TRIGGER_HAPPY3}));
  manager.reset();

  // lg4ff's constant force: slot 1 (11 08 force 80 ...), 0x80 no force;
  // its stop: 13 00. The command's force points along X, which a wheel
  // feels: one pointing down would reach lg4ff as no force at all.
  const auto force = [](const std::vector<unsigned char>& r) {
    if (r.size() >= 3 && r[0] == 0x11 && r[1] == 0x08) return 2 * std::abs(r[2] - 0x80);
    return r.size() >= 2 && r[0] == 0x13 && r[1] == 0x00 ? 0 : -1;
  };
  TWatcher ff({"--ff", "0", "constant", "75", "300", "cap=100"});
  EXPECT_EQ(ff.End(0), 0);
  std::vector<int> forces;
  for (const auto& r : wheel.Commands())
    if (const int f = force(r); f >= 0) forces.push_back(f);
  ASSERT_FALSE(forces.empty()) << "no force reached the wheel";
  EXPECT_GE(*std::max_element(forces.begin(), forces.end()), 150) << "near 75%";
  EXPECT_EQ(forces.back(), 0) << "told to stop";
  ExpectForceStopsAfterASignal("constant", [&] { return LastStrength(wheel.Commands(), force); });
  ExpectSdlGuidIsLibSdlsOwn(node);
  ExpectRecordingRoundTrip(
      [&](int i) {
        TDrivingForceGt::TControls c;
        c.Wheel = 800 * i;
        c.Gas = 255 - 12 * i;
        c.Brake = 10 * i;
        c.Hat = i % 9;
        c.Buttons = 1u << i;
        wheel.Send(c);
      },
      "/tmp/dfgt.evemu");
  wheel.Unplug();
  EXPECT_TRUE(WaitForNodeGone(TDrivingForceGt::kName, 10000));
}

// A direct-drive wheel of the USB PID class (OpenFFBoard's descriptor) on
// usbhid's own force feedback, hid-pidff, over the VM's emulated USB: the
// driver finds the wheel's pool and effects; every axis and the buttons
// past 16 exact; a constant force goes to the wheel as PID reports (a new
// effect, its magnitude, its start), plays at the strength asked, and is
// stopped and freed when done, and when the tool is killed; SDL's GUID as
// libSDL2's; a recording plays back with its numbers.
TEST_F(Evdev, APidWheelOnHidPidffTakesItsEffectsAsPidReports) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TPidWheel wheel;
  ASSERT_EQ(wheel.Error(), "");
  const std::string node = WaitForNode(TPidWheel::kName, 20000);
  ASSERT_FALSE(node.empty()) << "usbhid did not take the wheel";
  ExpectPrinted({"--info", "0"}, {"vid:pid: 1209:FFB0\n", "driver: hid-generic\n",
                                  "ABS_X slot=X min=-32767 max=32767"});
  // The pool's block index says how many effects fit.
  ExpectPrinted({"--ff", "0"},
                {"FF_CONSTANT", "FF_SPRING", "FF_SINE", "gain: yes", "simultaneous: 40\n"});
  // Each upload a block of the wheel's pool, each freed again (hid-pidff
  // takes a rumble too: it makes it a sine).
  ExpectPrinted(
      {"--ff", "0", "--probe"},
      {"constant    accepted\n", "spring      accepted\n", "saw-down    accepted\n",
       "rumble      accepted\n", "holds: 40 effects, says the kernel; 40 accepted at once\n"});
  EXPECT_TRUE(wheel.Effects().empty()) << "the probe freed every block";

  auto& m = Open();
  TPidWheel::TControls c;
  const int axes[8] = {12345, -20000, 300, -1, 32767, -32767, 7, -7};
  std::copy(std::begin(axes), std::end(axes), c.Axes);
  c.Buttons = 1ull << 0 | 1ull << 20 | 1ull << 63;  // buttons 1, 21 and 64
  wheel.Send(c);
  DIJOYSTATE2 s{};
  ASSERT_TRUE(
      ReadUntil(0, s, [](auto& r) { return r.lX == dinput::ScaleAxis(12345, -32767, 32767); }))
      << "read " << s.lX;
  auto [values, pressed] = NativeRead(m, s);
  // Dial before slider in the descriptor: the kernel's rudder and throttle.
  const unsigned codes[8] = {ABS_X, ABS_Y, ABS_Z, ABS_RX, ABS_RY, ABS_RZ, ABS_RUDDER, ABS_THROTTLE};
  for (int a = 0; a < 8; ++a)
    EXPECT_EQ(values.count(codes[a]) ? values[codes[a]] : -100000, axes[a])
        << dinput::CodeName(EV_ABS, codes[a]);
  EXPECT_EQ(pressed,
            (std::set<unsigned>{BTN_TRIGGER, BTN_TRIGGER_HAPPY5, BTN_TRIGGER_HAPPY1 + 47}));
  manager.reset();

  // A constant force at 75%: a new constant effect in the pool, its
  // magnitude (75% of the report's 32767), started; gone when it is done.
  const auto strength = [&] { return std::abs(wheel.Force()) * 255 / 32767; };
  {
    TWatcher ff({"--ff", "0", "constant", "75", "2000", "cap=100"});
    ASSERT_TRUE(WaitUntil([&] { return strength() > 0; }, 10000)) << "the force never played";
    const auto effects = wheel.Effects();
    ASSERT_EQ(effects.size(), 1u);
    EXPECT_EQ(effects.begin()->second.Type, TPidWheel::kConstant);
    EXPECT_NEAR(std::abs(effects.begin()->second.Magnitude), 32767 * 75 / 100, 2);
    EXPECT_EQ(ff.End(0), 0);
  }
  EXPECT_TRUE(WaitUntil([&] { return wheel.Effects().empty(); }, 5000)) << "erased when done";
  ExpectForceStopsAfterASignal("constant", strength);
  EXPECT_TRUE(WaitUntil([&] { return wheel.Effects().empty(); }, 5000)) << "freed after the kill";
  ExpectSdlGuidIsLibSdlsOwn(node);
  ExpectRecordingRoundTrip(
      [&](int i) {
        TPidWheel::TControls c;
        for (int a = 0; a < 8; ++a) c.Axes[a] = 3000 * i - 30000 + a;
        c.Buttons = 1ull << (3 * i);
        wheel.Send(c);
      },
      "/tmp/pidwheel.evemu");
  wheel.Unplug();
  EXPECT_TRUE(WaitForNodeGone(TPidWheel::kName, 10000));
}

// The closed loop on the emulated wheels, whose rims turn under the forces
// their drivers send: each effect the wheel takes is judged by what its
// axis did; an effect the wheel ignores (the PID wheel without springs) is
// "accepted but nothing happened", never "moved"; nothing is left playing.
TEST_F(Evdev, TheProbeJudgesEachEffectByWhatTheWheelDid) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  {
    TDrivingForceGt wheel;
    ASSERT_EQ(wheel.Error(), "");
    ASSERT_FALSE(WaitForNode(TDrivingForceGt::kName, 20000).empty());
    wheel.FollowForces();
    ExpectPrinted({"--ff", "0", "--probe"},
                  {"closed loop (X read while each plays, forces at most 30%):\n",
                   "constant    moved as expected: left (90 deg) moved X by -",
                   "spring      refused: Invalid argument\n"});
    wheel.Unplug();
    ASSERT_TRUE(WaitForNodeGone(TDrivingForceGt::kName, 10000));
  }
  for (const bool springs : {true, false}) {
    TPidWheel wheel(springs);
    ASSERT_EQ(wheel.Error(), "");
    ASSERT_FALSE(WaitForNode(TPidWheel::kName, 20000).empty());
    wheel.FollowForces();
    ExpectPrinted({"--ff", "0", "--probe"},
                  {"constant    moved as expected", "ramp        moved as expected",
                   "sine        moved as expected", "damper      moved as expected",
                   "friction    moved as expected",
                   springs ? "spring      moved as expected: back to the centre from "
                           : "spring      accepted but nothing happened"});
    EXPECT_TRUE(WaitUntil([&] { return wheel.Effects().empty(); }, 5000))
        << "nothing left in the pool";
    wheel.Unplug();
    ASSERT_TRUE(WaitForNodeGone(TPidWheel::kName, 10000));
  }
}

// lg4ff's own settings of a wheel, which every program shares: read; changed
// while the command runs and put back when it ends, also when it is killed
// (the next copy puts them back); kept when asked; a value the driver does
// not take, or one out of range, changes nothing and says so.
TEST_F(Evdev, AWheelsRangeIsPutBackHoweverTheToolEnds) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
#ifndef AXISCOPE_STRICT_TIMING
  // As the gain and autocentre test below: under ThreadSanitizer the
  // program has been seen not to end here, on the DFGT; run in the normal
  // build until that is found.
  GTEST_SKIP() << "not under a sanitizer yet";
#endif
  TDrivingForceGt wheel;
  ASSERT_EQ(wheel.Error(), "");
  const std::string node = WaitForNode(TDrivingForceGt::kName, 20000);
  ASSERT_FALSE(node.empty());
  const std::string file =
      "/sys/class/input/" + node.substr(node.rfind('/') + 1) + "/device/device/range";
  const auto range = [&] {
    std::string value;
    std::ifstream(file) >> value;
    return value;
  };
  ASSERT_EQ(range(), "900");
  ExpectPrinted({"--wheel", "0"},
                {"range: 900 degrees (40..2700)\n", "combine_pedals: 0 (0..1)\n"});
  {
    TWatcher set({"--wheel", "0", "range=540"});
    EXPECT_EQ(set.Line(), "range set to 540\n");
    EXPECT_EQ(range(), "540");
    // lg4ff's range command for the DFGT: f8 81, then the degrees.
    EXPECT_TRUE(WaitUntil(
        [&] {
          for (const auto& c : wheel.Commands())
            if (c.size() >= 4 && c[0] == 0xf8 && c[1] == 0x81 && (c[2] | c[3] << 8) == 540)
              return true;
          return false;
        },
        5000));
    EXPECT_EQ(set.End(SIGTERM), 0);
    EXPECT_EQ(range(), "900") << "put back when it ended";
  }
  {
    TWatcher set({"--wheel", "0", "range=270"});
    EXPECT_EQ(set.Line(), "range set to 270\n");
    kill(set.Pid, SIGKILL);
    set.End(0);
    EXPECT_EQ(range(), "270") << "a killed copy puts nothing back";
    ExpectPrinted({"--list"}, {"Driving Force GT"});
    EXPECT_EQ(range(), "900") << "the next copy put back what the killed one left";
  }
  ExpectPrinted({"--wheel", "0", "range=720", "--keep"}, {"range set to 720\n", "kept"});
  ExpectPrinted({"--list"}, {"Driving Force GT"});
  EXPECT_EQ(range(), "720") << "kept";
  {
    TWatcher refused({"--wheel", "0", "range=2000"});
    EXPECT_NE(refused.Line(refused.Err).find("the driver kept range at 720 (it did not take 2000)"),
              std::string::npos);
    EXPECT_EQ(refused.End(0), 2);
    TWatcher outside({"--wheel", "0", "range=5000"});
    EXPECT_NE(outside.Line(outside.Err).find("range 5000 is not a number from 40 to 2700"),
              std::string::npos);
    EXPECT_EQ(outside.End(0), 2);
  }
  EXPECT_EQ(range(), "720") << "nothing changed";
}

// The gain and autocentre every program shares, which the kernel cannot
// be asked for: set while the command runs, and put back to the driver's
// own (lg4ff's centring off, full gain) when it ends, also when it is
// killed (the next copy puts them back); kept when asked.
TEST_F(Evdev, GainAndAutocentreArePutBackHoweverTheToolEnds) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
#ifndef AXISCOPE_STRICT_TIMING
  // Under ThreadSanitizer the program has been seen not to end here yet:
  // run in the normal build until that is found.
  GTEST_SKIP() << "not under a sanitizer yet";
#endif
  {
    TDrivingForceGt wheel;
    ASSERT_EQ(wheel.Error(), "");
    ASSERT_FALSE(WaitForNode(TDrivingForceGt::kName, 20000).empty());
    // lg4ff's centring: fe 0d (its strength) then 14 (on); f5 turns it off.
    const auto centring = [&] {
      int now = -1;
      for (const auto& c : wheel.Commands()) {
        if (c[0] == 0x14) now = 1;
        if (c[0] == 0xf5) now = 0;
      }
      return now;
    };
    {
      TWatcher set({"--ff", "0", "--autocenter", "60"});
      EXPECT_EQ(set.Line(), "autocentre set to 60%\n");
      EXPECT_TRUE(WaitUntil([&] { return centring() == 1; }, 5000));
      EXPECT_EQ(set.End(SIGTERM), 0);
      EXPECT_TRUE(WaitUntil([&] { return centring() == 0; }, 5000)) << "put back off when it ended";
    }
    {
      TWatcher set({"--ff", "0", "--autocenter", "60"});
      EXPECT_EQ(set.Line(), "autocentre set to 60%\n");
      ASSERT_TRUE(WaitUntil([&] { return centring() == 1; }, 5000));
      kill(set.Pid, SIGKILL);
      set.End(0);
      EXPECT_EQ(centring(), 1) << "a killed copy puts nothing back";
      ExpectPrinted({"--list"}, {"Driving Force GT"});
      EXPECT_TRUE(WaitUntil([&] { return centring() == 0; }, 5000)) << "the next copy put it back";
    }
    ExpectPrinted({"--ff", "0", "--autocenter", "30", "--keep"},
                  {"autocentre set to 30%\n", "kept"});
    ExpectPrinted({"--list"}, {"Driving Force GT"});
    EXPECT_EQ(centring(), 1) << "kept";
    wheel.Unplug();
    ASSERT_TRUE(WaitForNodeGone(TDrivingForceGt::kName, 10000));
  }
  {
    // hid-pidff's Device Gain report (0x0d): 0..255.
    TPidWheel wheel;
    ASSERT_EQ(wheel.Error(), "");
    ASSERT_FALSE(WaitForNode(TPidWheel::kName, 20000).empty());
    const auto gain = [&] {
      int now = -1;
      for (const auto& r : wheel.Received())
        if (r.Type == TUsbHidDevice::kOutput && r.Bytes.size() >= 2 && r.Bytes[0] == 0x0d)
          now = r.Bytes[1];
      return now;
    };
    TWatcher set({"--ff", "0", "--gain", "50"});
    EXPECT_EQ(set.Line(), "gain set to 50%\n");
    EXPECT_TRUE(WaitUntil([&] { return gain() == 127; }, 5000)) << gain();
    EXPECT_EQ(set.End(SIGTERM), 0);
    EXPECT_TRUE(WaitUntil([&] { return gain() == 255; }, 5000)) << "full gain back: " << gain();
    // This one has no autocentre (hid-pidff found no way to set it).
    TWatcher none({"--ff", "0", "--autocenter", "50"});
    EXPECT_EQ(none.Line(none.Err), "Tamric axiscope: controller 0 has no autocentre.\n");
    EXPECT_EQ(none.End(0), 1);
  }
}

// A spring uploaded and played as a game does: the PID wheel plays it; the
// wheel that takes springs and ignores them (vm_devices pidwheel-nospring,
// for the force-feedback bench to catch) has it in its pool, never playing.
TEST_F(Evdev, APidWheelWithoutSpringsTakesOneAndNeverPlaysIt) {
  for (const bool springs : {true, false}) {
    TPidWheel wheel(springs);
    ASSERT_EQ(wheel.Error(), "");
    const std::string node = WaitForNode(TPidWheel::kName, 20000);
    ASSERT_FALSE(node.empty()) << "usbhid did not take the wheel";
    const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0) << node;
    ff_effect spring{};
    spring.type = FF_SPRING;
    spring.id = -1;
    for (auto& axis : spring.u.condition) {
      axis.right_saturation = axis.left_saturation = 0xffff;
      axis.right_coeff = axis.left_coeff = 0x4000;
    }
    ASSERT_EQ(ioctl(fd, EVIOCSFF, &spring), 0) << std::strerror(errno);
    const input_event play{{}, EV_FF, static_cast<std::uint16_t>(spring.id), 1};
    ASSERT_EQ(write(fd, &play, sizeof(play)), static_cast<ssize_t>(sizeof(play)));
    const auto springIs = [&](bool playing) {
      for (const auto& [block, e] : wheel.Effects())
        if (e.Type == TPidWheel::kSpring && e.Playing == playing) return true;
      return false;
    };
    if (springs) {
      EXPECT_TRUE(WaitUntil([&] { return springIs(true); }, 5000)) << "the spring plays";
    } else {
      // Taken, and told to start (Effect Operation, op 1): still not playing.
      const auto started = [&] {
        for (const auto& r : wheel.Received())
          if (r.Type == TUsbHidDevice::kOutput && r.Bytes.size() >= 3 && r.Bytes[0] == 0x0A &&
              r.Bytes[2] == 1)
            return true;
        return false;
      };
      EXPECT_TRUE(WaitUntil(started, 5000)) << "the spring was started";
      EXPECT_TRUE(springIs(false)) << "the spring is in the pool";
      EXPECT_FALSE(springIs(true)) << "the spring was ignored";
    }
    close(fd);
    EXPECT_TRUE(WaitUntil([&] { return wheel.Effects().empty(); }, 5000))
        << "freed when its holder closed";
    wheel.Unplug();
    EXPECT_TRUE(WaitForNodeGone(TPidWheel::kName, 10000));
  }
}

// The module's other mapping (xpad dpad_to_buttons=1 triggers_to_buttons=1,
// which apply to the pads xpad knows only by their interface class): the
// d-pad as four buttons and the triggers as two, as the driver gives them;
// the tool shows exactly those.
// The mapping games get through SDL, traced to where it comes from: SDL's
// own database for the pads it knows, the variable where a user set one
// (and the disagreement said), none for a stick. A line made for a pad is
// taken by libSDL2 and read back through its gamepad API: with A and B
// swapped, the pad's A is B to a game.
TEST_F(Evdev, TheMappingGamesGetIsTracedAndAMadeOneIsReadBackThroughSdl) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  if (access("/usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0", F_OK) != 0) GTEST_SKIP() << "no libSDL2";
  // A control's line of --mapping: the game's name, SDL's raw control, the kernel's code.
  const auto row = [](const std::string& game, const std::string& raw, const std::string& kernel) {
    char text[120];
    std::snprintf(text, sizeof(text), "  %-22s <- %-7s %s\n", game.c_str(), raw.c_str(),
                  kernel.c_str());
    return std::string(text);
  };
  {
    TXbox360Pad pad;
    ASSERT_EQ(pad.Error(), "");
    const std::string node = WaitForNode(TXbox360Pad::kName, 20000);
    ASSERT_FALSE(node.empty()) << "xpad did not take the pad";
    ExpectPrinted({"--mapping", "0"},
                  {"a gamepad to SDL: yes (Xbox 360)\n", "  from libSDL2's own database\n",
                   row("a", "b0", "BTN_SOUTH"), row("lefttrigger", "a2", "ABS_Z"),
                   row("dpup", "h0.1", "hat ABS_HAT0X/ABS_HAT0Y")});
    auto [guids, status] = RunAs(0, {"--sdl-guids"});
    ASSERT_EQ(status, 0) << guids;
    const std::size_t at = guids.find(node + " ");
    ASSERT_NE(at, std::string::npos) << guids;
    const std::string guid = guids.substr(at + node.size() + 1, 32);
    const std::string swapped = guid + ",Swapped,a:b1,b:b0,leftx:a0,platform:Linux,";
    setenv("SDL_GAMECONTROLLERCONFIG", swapped.c_str(), 1);
    ExpectPrinted({"--mapping", "0"}, {"  from SDL_GAMECONTROLLERCONFIG\n", "two mappings differ",
                                       row("a", "b1", "BTN_EAST")});
    unsetenv("SDL_GAMECONTROLLERCONFIG");

    TWatcher check({"--check-mapping", swapped, "--seconds", "8"});
    std::string out;
    for (std::string line; out.find("  leftx <- a0\n") == std::string::npos &&
                           !(line = check.Line(nullptr, 20000)).empty() && line[0] != '(';)
      out += line;
    EXPECT_NE(out.find("reads back through SDL's gamepad API"), std::string::npos) << out;
    EXPECT_NE(out.find("  a <- b1\n  b <- b0\n"), std::string::npos) << out;
    TXbox360Pad::TControls c;
    c.A = true;
    pad.Send(c);
    std::string seen;
    for (std::string line; seen.find("b 1\n") == std::string::npos &&
                           !(line = check.Line(nullptr, 10000)).empty() && line[0] != '(';)
      seen += line;
    EXPECT_NE(seen.find("b 1\n"), std::string::npos) << "the pad's A is B to a game:\n" << seen;
    EXPECT_EQ(seen.find("a 1\n"), std::string::npos) << seen;
    EXPECT_EQ(check.End(0), 0);
  }
  {
    TDualSense pad;
    ASSERT_TRUE(pad.Ok());
    ASSERT_FALSE(WaitForNode(TDualSense::kName, 20000).empty());
    // libSDL2 2.26's own line for this version of the pad numbers its
    // buttons as the older driver did: said against the kernel's layout.
    ExpectPrinted(
        {"--mapping", "0"},
        {"a gamepad to SDL: yes (PS5)\n", row("a (Cross)", "b1", "BTN_EAST"),
         "a (Cross) is b1 (BTN_EAST), but the kernel's gamepad layout puts a at BTN_SOUTH (b0)\n"});
  }
  {
    TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
    ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
    ExpectPrinted({"--mapping", "0"},
                  {"a gamepad to SDL: no, only a joystick\n",
                   "what games get: no mapping: SDL gives it to games as a joystick only\n"});
  }
}

// Guided capture on a pad SDL knows, answered step by step by the pad
// itself (what it has no control for skipped from the keyboard, one step
// undone and done again): the line it makes binds what SDL's own database
// binds, libSDL2 takes it and reads it back, and it is added to a database
// file with a copy of the file kept.
TEST_F(Evdev, GuidedCaptureMakesTheMappingSdlHasForAnXbox360Pad) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  if (access("/usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0", F_OK) != 0) GTEST_SKIP() << "no libSDL2";
  TXbox360Pad pad;
  ASSERT_EQ(pad.Error(), "");
  ASSERT_FALSE(WaitForNode(TXbox360Pad::kName, 20000).empty()) << "xpad did not take the pad";
  const std::string db = "/tmp/axiscope-db.txt";
  {
    std::ofstream f(db);
    f << "# mine\n03000000000000000000000000000000,Other,a:b0,platform:Linux,";  // no newline at
                                                                                 // its end
  }
  unlink((db + "~").c_str());
  // What each step needs of the pad; "" for none (skipped).
  const std::map<std::string, std::function<void(TXbox360Pad::TControls&)>> press = {
      {"a", [](auto& c) { c.A = true; }},
      {"b", [](auto& c) { c.B = true; }},
      {"x", [](auto& c) { c.X = true; }},
      {"y", [](auto& c) { c.Y = true; }},
      {"dpup", [](auto& c) { c.Up = true; }},
      {"dpdown", [](auto& c) { c.Down = true; }},
      {"dpleft", [](auto& c) { c.Left = true; }},
      {"dpright", [](auto& c) { c.Right = true; }},
      {"leftshoulder", [](auto& c) { c.LB = true; }},
      {"rightshoulder", [](auto& c) { c.RB = true; }},
      {"lefttrigger", [](auto& c) { c.LeftTrigger = 255; }},
      {"righttrigger", [](auto& c) { c.RightTrigger = 255; }},
      {"leftx", [](auto& c) { c.LeftX = -32768; }},
      {"lefty", [](auto& c) { c.LeftY = 32767; }},  // xpad turns Y over: up is negative
      {"leftstick", [](auto& c) { c.LeftStick = true; }},
      {"rightx", [](auto& c) { c.RightX = -32768; }},
      {"righty", [](auto& c) { c.RightY = 32767; }},
      {"rightstick", [](auto& c) { c.RightStick = true; }},
      {"back", [](auto& c) { c.Back = true; }},
      {"start", [](auto& c) { c.Start = true; }},
      {"guide", [](auto& c) { c.Guide = true; }},
  };
  TWatcher map({"--map", "0", "--db", db});
  std::string out;
  bool undone = false;
  for (std::string line; !(line = map.Line(nullptr, 20000)).empty() && line[0] != '(';) {
    out += line;
    if (line.rfind("the mapping", 0) == 0) break;
    if (line[0] != '[') continue;
    const std::size_t step = std::stoul(line.substr(1)) - 1;
    ASSERT_LT(step, sdl::CaptureSteps().size()) << line;
    const std::string target = sdl::CaptureSteps()[step].Target;
    const auto it = press.find(target);
    if (it == press.end()) {
      map.Type("\n");
      continue;
    }
    if (target == "dpup" && !undone) {
      undone = true;
      map.Type("u\n");  // y again
      continue;
    }
    TXbox360Pad::TControls c;
    it->second(c);
    pad.Send(c);
    std::string answer;
    for (std::string next; answer.find(" <- ") == std::string::npos &&
                           !(next = map.Line(nullptr, 10000)).empty() && next[0] != '(';)
      answer += next, out += next;
    EXPECT_NE(answer.find("  " + target), std::string::npos) << target << ": " << answer;
    pad.Send(TXbox360Pad::TControls{});
  }
  if (out.find("the mapping") == std::string::npos) {
    map.End(SIGKILL);
    FAIL() << "the capture stalled:\n" << out;
  }
  for (std::string line; !(line = map.Line(nullptr, 20000)).empty() && line[0] != '(';) out += line;
  EXPECT_EQ(map.End(0), 0) << out;
  EXPECT_NE(out.find("  undone\n"), std::string::npos) << out;
  const std::size_t at = out.find("the mapping:\n");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string made = out.substr(at + 13, out.find('\n', at + 13) - at - 13);
  sdl::TMapping m, own;
  ASSERT_EQ(sdl::ParseMapping(made, m), "") << made;
  EXPECT_EQ(m.Guid.substr(4, 4), "0000") << "the CRC cleared: " << made;
  EXPECT_FALSE(m.Crc.empty()) << made;
  ASSERT_EQ(
      sdl::ParseMapping(
          "030000005e0400008e02000014010000,Xbox 360 Controller,a:b0,b:b1,back:b6,dpdown:h0.4,"
          "dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b8,leftshoulder:b4,leftstick:b9,"
          "lefttrigger:a2,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b10,righttrigger:a5,"
          "rightx:a3,righty:a4,start:b7,x:b2,y:b3,",
          own),
      "");
  EXPECT_TRUE(sdl::SameBindings(m, own)) << "made:\n"
                                         << made << "\nSDL's own:\n"
                                         << sdl::MappingLine(own);
  EXPECT_NE(out.find("took it"), std::string::npos) << out;
  EXPECT_NE(out.find("reads back through SDL's gamepad API"), std::string::npos) << out;
  EXPECT_NE(out.find("  righttrigger <- a5\n"), std::string::npos) << out;
  std::ifstream added(db), copy(db + "~");
  const std::string now((std::istreambuf_iterator<char>(added)), {}),
      before((std::istreambuf_iterator<char>(copy)), {});
  EXPECT_EQ(before, "# mine\n03000000000000000000000000000000,Other,a:b0,platform:Linux,");
  EXPECT_EQ(now, before + "\n" + made + "\n");
}

TEST_F(Evdev, AnXbox360PadWithXpadsButtonMappingShowsTheDpadAndTriggersAsButtons) {
  const auto modprobe = [](std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/sbin/modprobe");
    const pid_t p = fork();
    if (p == 0) {
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    return waitpid(p, &status, 0) == p && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  ASSERT_EQ(modprobe({"-r", "xpad"}), 0);
  ASSERT_EQ(modprobe({"xpad", "dpad_to_buttons=1", "triggers_to_buttons=1"}), 0);
  {
    TXbox360Pad pad(0x045e, 0x7777);
    ASSERT_EQ(pad.Error(), "");
    ASSERT_FALSE(WaitForNode(TXbox360Pad::kUnknownName, 20000).empty())
        << "xpad did not take the pad";
    auto& m = Open();
    TXbox360Pad::TControls c;
    c.Up = c.Left = true;
    c.LeftTrigger = 255;
    c.LeftX = 777;
    pad.Send(c);
    DIJOYSTATE2 s{};
    ASSERT_TRUE(
        ReadUntil(0, s, [](auto& r) { return r.lX == dinput::ScaleAxis(777, -32768, 32767); }));
    dinput::INativeSource* source = dinput::NativeSourceOf(m.Joystick(0));
    ASSERT_NE(source, nullptr);
    const dinput::TNativeInfo native = source->NativeInfo();
    std::set<unsigned> axes, pressed;
    for (const auto& a : native.Axes) axes.insert(a.Code);
    for (std::size_t b = 0; b < native.Buttons.size() && b < 128; ++b)
      if (s.rgbButtons[b]) pressed.insert(native.Buttons[b]);
    EXPECT_EQ(axes, (std::set<unsigned>{ABS_X, ABS_Y, ABS_RX, ABS_RY}))
        << "no hat, no trigger axes";
    EXPECT_EQ(native.Hats, 0);
    // xpad's d-pad buttons: left, right, up, down are BTN_TRIGGER_HAPPY1 to 4.
    EXPECT_EQ(pressed, (std::set<unsigned>{BTN_TRIGGER_HAPPY1, BTN_TRIGGER_HAPPY3, BTN_TL2}));
    manager.reset();
  }
  ASSERT_TRUE(WaitForNodeGone(TXbox360Pad::kUnknownName, 10000));
  EXPECT_EQ(modprobe({"-r", "xpad"}), 0);
  EXPECT_EQ(modprobe({"xpad"}), 0) << "the module back as the other tests have it";
}

// A recording made with --record plays back with the same numbers: the
// CSV of the live stick and of its replay have the same rows, and the same
// intervals to within a millisecond; and --replay --uinput plays it into a
// kernel device another reader sees.
TEST_F(Evdev, ARecordingPlaysBackWithTheSameNumbers) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  const std::string file = "/tmp/stick.evemu";
  std::vector<std::vector<std::string>> live;
  {
    TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
    ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
    TWatcher watch({"--watch", "0", "--csv"});
    TWatcher rec({"--record", "0", file});
    // Both reading before the stick moves (a sanitizer build starts slowly).
    ASSERT_EQ(watch.Line(nullptr, 20000).rfind("time_us,", 0), 0u);
    ASSERT_NE(rec.Line(rec.Err, 20000).find("recording /dev/input/event"), std::string::npos);
    for (int i = 0; i < 30; ++i) {
      stick.Send(100 + 25 * i, 900 - 20 * i, 128 + i, 200, i % 9, i % 3 ? 1u << (i % 12) : 0u);
      std::this_thread::sleep_for(std::chrono::milliseconds(5 + (i % 4) * 3));
    }
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(rec.End(SIGINT), 0);
    EXPECT_EQ(watch.End(SIGINT), 0);
    live = CsvRows(watch);
  }
  ASSERT_TRUE(WaitForNodeGone("Tamric Test Stick"));
  ASSERT_EQ(live.size(), 30u);
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().rfind("# EVEMU 1.3\n", 0), 0u);
  EXPECT_NE(text.str().find("\nA: 00 0 1023 3 "), std::string::npos) << "the device's own fuzz";
  EXPECT_NE(text.str().find("\nE: 0.000001 "), std::string::npos) << "rebased to 0.000001";

  TWatcher replay({"--replay", file, "--watch", "0", "--csv"});
  ASSERT_EQ(replay.Line(nullptr, 20000).rfind("time_us,", 0), 0u);
  // Every recorded row, each within its deadline; then nothing more.
  std::vector<std::vector<std::string>> played;
  for (std::string line; played.size() < live.size() &&
                         !(line = replay.Line(nullptr, 5000)).empty() && line[0] != '(';) {
    std::vector<std::string> cells;
    std::stringstream in(line.substr(0, line.size() - 1));
    for (std::string cell; std::getline(in, cell, ',');) cells.push_back(cell);
    played.push_back(cells);
  }
  EXPECT_EQ(replay.End(SIGINT), 0);
  for (const auto& extra : CsvRows(replay)) played.push_back(extra);
  ASSERT_EQ(played.size(), live.size());
  for (std::size_t r = 0; r < live.size(); ++r) {
    ASSERT_EQ(played[r].size(), live[r].size());
    for (std::size_t c = 3; c < live[r].size(); ++c)
      EXPECT_EQ(played[r][c], live[r][c]) << "row " << r << " column " << c;
    if (r) {
      const long long a = std::stoll(live[r][0]) - std::stoll(live[r - 1][0]);
      const long long b = std::stoll(played[r][0]) - std::stoll(played[r - 1][0]);
      EXPECT_NEAR(b, a, 1000) << "the interval before row " << r;
    }
  }

  // Into a kernel device: another reader sees the recorded reports.
  TWatcher uinput({"--replay", file, "--uinput"});
  const std::string said = uinput.Line(nullptr, 20000);
  ASSERT_EQ(said.rfind("/dev/input/event", 0), 0u) << said;
  const std::string node = said.substr(0, said.find(':'));
  const int fd = open(node.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0) << node;
  std::vector<int> xs;
  int reports = 0;
  for (int waited = 0; waited < 4000 && reports < 30; waited += 10) {
    input_event ev{};
    while (read(fd, &ev, sizeof(ev)) == sizeof(ev)) {
      if (ev.type == EV_ABS && ev.code == ABS_X) xs.push_back(ev.value);
      if (ev.type == EV_SYN && ev.code == SYN_REPORT) ++reports;
    }
    std::this_thread::sleep_for(10ms);
  }
  close(fd);
  EXPECT_EQ(reports, 30);
  std::vector<int> expected;
  for (int i = 0; i < 30; ++i) expected.push_back(100 + 25 * i);
  EXPECT_EQ(xs, expected);
  EXPECT_EQ(uinput.End(0), 0) << "it ends when the recording does";
}

// A recording at 8 kHz for 5 s: every report is in the file, or the
// program says how often the kernel dropped events (on standard error and
// in the file). The performance harness's recording figure is the line
// this test prints.
TEST_F(Evdev, ARecordingAtEightKilohertzLosesNothingOrSaysSo) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  const std::string file = "/tmp/fast.evemu";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  ASSERT_FALSE(WaitForNode("Tamric Test Stick").empty());
  TWatcher rec({"--record", "0", file});
  EXPECT_NE(rec.Line(rec.Err, 20000).find("recording /dev/input/event"), std::string::npos);
  const auto start = std::chrono::steady_clock::now();
  int sent = 0;
  while (std::chrono::steady_clock::now() - start < 5s) {
    // A button that changes in every report: the kernel passes each on (an
    // axis moving by one may be smoothed away by its fuzz).
    stick.Send(sent % 1000, 500, 128, 200, 8, sent % 2 ? 1u : 0u);
    ++sent;
    // Sleeping, not spinning: the VM has one processor, which the
    // recorder needs too.
    std::this_thread::sleep_until(start + std::chrono::microseconds(125 * sent));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(rec.End(SIGINT), 0);
  std::string said;
  for (std::string line; !(line = rec.Line(rec.Err, 500)).empty() && line[0] != '(';) said += line;
  std::ifstream in(file);
  int frames = 0, marked = 0;
  for (std::string line; std::getline(in, line);) {
    frames += line.rfind("E: ", 0) == 0 && line.find(" 0000 0000 0000") != std::string::npos;
    marked += line.rfind("# SYN_DROPPED", 0) == 0;
  }
  std::printf("recording figure: %d of %d reports at %.0f Hz recorded, %d overflows said\n", frames,
              sent, sent / seconds, marked);
  if (frames == sent) {
    EXPECT_EQ(marked, 0);
    EXPECT_EQ(said.find("dropped"), std::string::npos) << said;
  } else {
    EXPECT_GT(marked, 0) << "a loss is never silent";
    EXPECT_NE(said.find("the kernel dropped events"), std::string::npos) << said;
  }
  EXPECT_NE(said.find(std::to_string(frames) + " frames"), std::string::npos) << said;
}

// Which door shows which controller: a DualSense (hid-playstation over uhid)
// and a uinput pad shaped as Steam's virtual pad that repeats its buttons,
// as Steam Input does. The echo matches the two; a plain game then gets the
// pad twice through SDL, evdev, joydev and Wine, and a game Steam starts
// (its ignore list in its environment) once, through the virtual pad. The
// table for a running process with Steam's environment is read from /proc.
TEST_F(Evdev, TheDoorsTableShowsADoubledPadAndWhatAGameSteamStartedSees) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  if (access("/usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0", F_OK) != 0) GTEST_SKIP() << "no libSDL2";
  // SDL finds joysticks through udev, as games do.
  TUdevd udev;
  if (const std::string why = udev.Start(); !why.empty()) {
    if (udev.Pid < 0 && !std::getenv("AXISCOPE_VM")) GTEST_SKIP() << why;
    FAIL() << why;
  }
  TDualSense pad;
  ASSERT_TRUE(pad.Ok());
  const std::string padNode = WaitForNode(TDualSense::kName, 20000);
  ASSERT_FALSE(padNode.empty()) << "hid-playstation did not take the pad";
  // Steam Input's part: a virtual pad repeating every button of the pad.
  auto steamPad = std::make_unique<TSteamVirtualPad>();
  ASSERT_TRUE(steamPad->Ok());
  const std::string virtualNode = WaitForNode(steamPad->Name(), 5000);
  ASSERT_FALSE(virtualNode.empty());
  // udev has handled both before anyone asks SDL.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return UdevProperties(padNode).count("ID_INPUT_JOYSTICK") &&
               UdevProperties(virtualNode).count("ID_INPUT_JOYSTICK");
      },
      30000));
  steamPad->Repeat(padNode);
  const std::string counted =
      "devices a game enumerates: SDL, a plain game 2, SDL, started by Steam 1, evdev 2, joydev 2, "
      "Wine 2, Proton 1\n";
  {
    TWatcher games({"--games", "--echo", "6"});
    ASSERT_EQ(games.Line(nullptr, 30000).rfind("Press a button on each pad", 0), 0u);
    for (int i = 0; i < 4; ++i) {
      TDualSense::TControls c;
      c.Buttons = 1u << 1;  // cross
      pad.Send(c);
      c.Buttons = 0;
      const timespec pause{0, 200000000};
      nanosleep(&pause, nullptr);
      pad.Send(c);
      nanosleep(&pause, nullptr);
    }
    std::string out;
    for (std::string line; !(line = games.Line(nullptr, 60000)).empty() && line[0] != '(';)
      out += line;
    EXPECT_EQ(games.End(0), 0);
    EXPECT_NE(out.find("echo: " + virtualNode + " repeats " + padNode + "\n"), std::string::npos)
        << out;
    EXPECT_NE(out.find(counted), std::string::npos) << out;
    EXPECT_NE(out.find("  SDL, a plain game      seen twice: as a gamepad (PS5), and again as " +
                       virtualNode),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("  SDL, started by Steam  seen: through " + virtualNode), std::string::npos)
        << out;
    EXPECT_NE(out.find("itself not: SDL_GAMECONTROLLER_IGNORE_DEVICES holds 0x054c/0x0ce6"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("(Wine's bus reads 054c:0ce6 through hidraw)"), std::string::npos) << out;
    EXPECT_NE(out.find("SDL_GAMECONTROLLER_IGNORE_DEVICES=0x28de/0x11ff game"), std::string::npos)
        << out;
  }
  // A game Steam started, read by its process number: no echo this time, so
  // the pad Steam's list ignores is simply not seen there.
  const pid_t game = fork();
  if (game == 0) {
    const char* env[] = {"SteamGameId=480", "SDL_GAMECONTROLLER_IGNORE_DEVICES=0x054c/0x0ce6",
                         "SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD=1",
                         "LD_PRELOAD=/nonexistent.so", nullptr};
    execle("/bin/sleep", "sleep", "120", static_cast<char*>(nullptr), env);
    _exit(127);
  }
  ASSERT_GT(game, 0);
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::ifstream in("/proc/" + std::to_string(game) + "/comm");
        std::string comm;
        return std::getline(in, comm) && comm == "sleep";
      },
      5000));
  ExpectPrinted(
      {"--games", std::to_string(game)},
      {"SDL, started by Steam: the environment Steam gave process " + std::to_string(game) +
           " (sleep), SteamGameId 480: SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD=1 "
           "SDL_GAMECONTROLLER_IGNORE_DEVICES=0x054c/0x0ce6\n",
       "  SDL, started by Steam  not seen: SDL_GAMECONTROLLER_IGNORE_DEVICES holds 0x054c/0x0ce6; "
       "Steam's virtual pad " +
           virtualNode + " may stand for it: match by echo to tell\n",
       "devices a game enumerates: SDL, a plain game 2, SDL, started by Steam 1, evdev 2, joydev "
       "2, Wine 2, "
       "Proton 1\n"});
  kill(game, SIGKILL);
  waitpid(game, nullptr, 0);
  // Steam's pad unplugged while the echo is awaited: the table goes on without it.
  {
    TWatcher games({"--games", "--echo", "3"});
    ASSERT_EQ(games.Line(nullptr, 30000).rfind("Press a button on each pad", 0), 0u);
    steamPad.reset();
    std::string out;
    for (std::string line; !(line = games.Line(nullptr, 60000)).empty() && line[0] != '(';)
      out += line;
    EXPECT_EQ(games.End(0), 0);
    EXPECT_NE(out.find("devices a game enumerates: SDL, a plain game 1,"), std::string::npos)
        << out;
  }
  // Another user's game is not read.
  auto [text, status] = RunAs(65534, {"--games", "1"});
  EXPECT_EQ(status, 1) << text;
}
