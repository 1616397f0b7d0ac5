// What games will see: SDL's GUID, the diagnosis and its fixes, the doors table, on real kernel
// devices in the test VM (uinput, uhid and its own USB bus).
#include "EvdevFixture.h"

using namespace evdevtest;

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
  EXPECT_NE(text.find("SUBSYSTEM==\"hidraw\", KERNEL==\"hidraw*\", KERNELS==\"0003:1234:5678.*\", "
                      "TAG+=\"uaccess\""),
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
