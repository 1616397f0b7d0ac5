// The mapping games get, traced and made by guided capture, read back through libSDL2, on real
// kernel devices in the test VM (uinput, uhid and its own USB bus).
#include "EvdevFixture.h"

using namespace evdevtest;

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
    auto [guids, status] = RunAs(0, {"--sdl-view"});
    ASSERT_EQ(status, 0) << guids;
    const std::size_t at = guids.find("joystick " + node + " ");
    ASSERT_NE(at, std::string::npos) << guids;
    const std::string guid = guids.substr(at + 9 + node.size() + 1, 32);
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
