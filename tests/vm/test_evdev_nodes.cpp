// Finding controllers, holding them, the fuzz put back, unplugs, twins and replugs, on real kernel
// devices in the test VM (uinput, uhid and its own USB bus).
#include "EvdevFixture.h"

using namespace evdevtest;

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

// A second copy that only reads reads beside the first at once; the fuzz
// stays 0 while either reads, and the true one comes back after both.
TEST_F(Evdev, ASecondCopyReadsBesideTheFirstAndTheTrueFuzzComesBackAfterBoth) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TUhidStick stick("Tamric Test Stick", 0x1234, 0x5678, "usb-vm-1/input0");
  const std::string node = WaitForNode("Tamric Test Stick");
  ASSERT_EQ(AbsOf(node, ABS_X).fuzz, 3);
  TWatcher first({"--watch", "0"});
  ASSERT_EQ(first.Line(), "Connected\n");
  first.Line();
  ASSERT_EQ(AbsOf(node, ABS_X).fuzz, 0);
  TWatcher second({"--watch", "0"});
  EXPECT_EQ(second.Line(), "Connected\n") << "read beside the first";
  second.Line();
  stick.Send(1023, 512, 128, 0, 8, 0);
  std::string text = second.Line();
  for (int i = 0; i < 5 && text.find(" X=65535 ") == std::string::npos; ++i) text = second.Line();
  EXPECT_NE(text.find(" X=65535 "), std::string::npos) << text;
  EXPECT_EQ(first.End(SIGTERM), 0);  // the first copy ends
  EXPECT_EQ(AbsOf(node, ABS_X).fuzz, 0) << "the second copy still reads it unfiltered";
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
