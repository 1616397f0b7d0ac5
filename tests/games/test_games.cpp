// The doors table from known inputs (what libSDL2 listed, what sysfs and
// the nodes' access say, the echo matches), the environment reader, Wine's
// bus rules and the echo matcher.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "games/Doors.h"
#include "games/Echo.h"
#include "games/GameEnv.h"

namespace games {
namespace {

using namespace std::string_literals;

// Feeds hand-made controllers, SDL listings and variables to BuildDoors and checks the table and
// its text, door by door. Pad and Listed make the inputs, CellOf picks one cell of the result, and
// DoubledPad holds a pair whose fields a test may change before it builds the table. The fixture's
// SteamVariables are computed from the controllers, mirrors and plain listing, so a test that
// changes one of these has to set them again. The later tests call the ignore-list, hidraw,
// environment and echo functions directly, and the process test reads a made-up proc folder under
// /tmp.
TGameController Pad(const std::string& node, const std::string& name, std::uint16_t vendor,
                    std::uint16_t product, bool isVirtual) {
  TGameController c;
  c.Node = node;
  c.Name = name;
  c.Bus = 0x0003;
  c.Vendor = vendor;
  c.Product = product;
  c.Virtual = isVirtual;
  c.Axes = 6;
  c.Hats = 1;
  c.Buttons = isVirtual ? 11 : 13;
  c.UdevJoystick = true;
  c.ReadEvent = c.ReadJs = c.OpenHidraw = true;
  // Takes the last character of the node only: event5 gives js5, but event12 would give js2. Keep
  // nodes to distinct last digits within a test. An empty node makes substr throw.
  c.Js = "/dev/input/js" + node.substr(node.size() - 1);
  // The virtual pad has no hidraw path although OpenHidraw is true, so a test can expect Wine to
  // reach it through evdev. Physical pads all get hidraw0, so a test with two of them must give
  // one another path.
  if (!isVirtual) c.Hidraw = "/dev/hidraw0";
  return c;
}

// Only the node is taken from the controller: it is what ties SDL's entry to the controller's row.
sdl::TSdlJoystick Listed(const TGameController& c, bool gamepad, const std::string& type) {
  sdl::TSdlJoystick j;
  j.Node = c.Node;
  j.Gamepad = gamepad;
  j.Type = type;
  j.Kind = gamepad ? "gamepad" : "unknown";
  return j;
}

// Rows follow the order of in.Controllers and the door's enum value is the column. The result
// refers into the table, so the table has to outlive it.
const TCell& CellOf(const TDoorsTable& t, std::size_t row, EDoor door) {
  return t.Rows.at(row).Cells[static_cast<std::size_t>(door)];
}

// The doubled pad: a DualSense, and Steam's virtual pad repeating it.
struct DoubledPad : ::testing::Test {
  TGameController dualSense =
      Pad("/dev/input/event5", "DualSense Wireless Controller", 0x054c, 0x0ce6, false);
  TGameController steamPad =
      Pad("/dev/input/event9", "Microsoft X-Box 360 pad 0", 0x28de, 0x11ff, true);
  TDoorsInput in;
  void SetUp() override {
    in.Controllers = {dualSense, steamPad};
    // The key is the copy and the value is the pad it repeats. Swapping them would turn the
    // expected Repeats of row 1 around.
    in.Mirrors = {{steamPad.Node, dualSense.Node}};
    in.Plain.Version = in.Steam.Version = "2.26.5";
    in.Plain.Joysticks = {Listed(dualSense, true, "PS5"), Listed(steamPad, true, "Xbox 360")};
    in.Plain.UnfilteredNodes = {dualSense.Node, steamPad.Node};
    // Has to come after the controllers, mirrors and plain listing are filled, since the variables
    // are worked out from all of them.
    in.SteamVariables = SteamVariablesFor(in.Controllers, in.Mirrors, in.PlainVariables, in.Plain);
    // Steam's listing holds the virtual pad alone because the ignore variable drops the DualSense.
    // UnfilteredNodes still has both, as it would without the filter.
    in.Steam.Joysticks = {Listed(steamPad, true, "Xbox 360")};
    in.Steam.UnfilteredNodes = {dualSense.Node, steamPad.Node};
  }
};

TEST_F(DoubledPad, EachDoorSaysWhichDeviceItShowsAndHowOften) {
  EXPECT_EQ(in.SteamVariables["SDL_GAMECONTROLLER_IGNORE_DEVICES"], "0x054c/0x0ce6");
  EXPECT_EQ(in.SteamVariables["SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD"], "1");
  const TDoorsTable t = BuildDoors(in);
  ASSERT_EQ(t.Rows.size(), 2u);
  EXPECT_EQ(t.Rows[1].Repeats, dualSense.Node);
  // Pad is the verdict expected in row 0 and Virtual the one in row 1. Devices counts what a game
  // enumerates at that door, and PadWhy is only a fragment of row 0's reason.
  struct TWant {
    EDoor Door;
    ESeen Pad, Virtual;
    int Devices;
    const char* PadWhy;
  };
  // Twice goes with 2 devices: both nodes get through and are one pad. Seen goes with 1: the
  // ignore list drops the DualSense itself, yet its row still reads Seen because the virtual pad
  // stands for it.
  const TWant wants[] = {
      {EDoor::SdlPlain, ESeen::Twice, ESeen::Twice, 2,
       "as a gamepad (PS5), and again as /dev/input/event9"},
      {EDoor::SdlSteam, ESeen::Seen, ESeen::Seen, 1,
       "itself not: SDL_GAMECONTROLLER_IGNORE_DEVICES holds 0x054c/0x0ce6"},
      {EDoor::Evdev, ESeen::Twice, ESeen::Twice, 2,
       "through /dev/input/event5, and again as /dev/input/event9"},
      {EDoor::Joydev, ESeen::Twice, ESeen::Twice, 2, "through /dev/input/js5"},
      {EDoor::Wine, ESeen::Twice, ESeen::Twice, 2,
       "through /dev/hidraw0 (Wine's bus reads 054c:0ce6 through hidraw); xinput: no"},
      {EDoor::Proton, ESeen::Seen, ESeen::Seen, 1,
       "Wine's bus drops it: SDL_GAMECONTROLLER_IGNORE_DEVICES holds"},
  };
  for (const TWant& w : wants) {
    // All doors share the same assertion lines, so the door's name is what tells a failure apart.
    SCOPED_TRACE(DoorName(w.Door));
    EXPECT_EQ(CellOf(t, 0, w.Door).Seen, w.Pad) << CellOf(t, 0, w.Door).Why;
    EXPECT_EQ(CellOf(t, 1, w.Door).Seen, w.Virtual) << CellOf(t, 1, w.Door).Why;
    EXPECT_EQ(t.Devices[static_cast<std::size_t>(w.Door)], w.Devices);
    EXPECT_NE(CellOf(t, 0, w.Door).Why.find(w.PadWhy), std::string::npos)
        << CellOf(t, 0, w.Door).Why;
  }
  // With no hidraw path the virtual pad comes in through Wine's evdev bus, and unlike the
  // DualSense it is offered to xinput.
  EXPECT_NE(CellOf(t, 1, EDoor::Proton).Why.find("Wine's evdev bus"), std::string::npos);
  EXPECT_NE(CellOf(t, 1, EDoor::Proton).Why.find("xinput: yes"), std::string::npos);
  const std::string text = DoorsText(t);
  EXPECT_NE(text.find("devices a game enumerates: SDL, a plain game 2, SDL, started by Steam 1, "
                      "evdev 2, joydev 2, "
                      "Wine 2, Proton 1\n"),
            std::string::npos)
      << text;
  // For a plain game the list names the virtual pad, the reverse of Steam's own variables, which
  // name the physical one. Either way one of the two remains.
  EXPECT_NE(text.find("SDL_GAMECONTROLLER_IGNORE_DEVICES=0x28de/0x11ff game"), std::string::npos)
      << text;
  EXPECT_NE(text.find("KERNEL==\"js*\", ATTRS{id/vendor}==\"28de\""), std::string::npos) << text;
}

TEST_F(DoubledPad, WithoutAnEchoMatchEachDeviceStandsAloneAndTheEchoIsAskedFor) {
  in.Mirrors.clear();
  // Computed again because SetUp used the mirrors just cleared.
  in.SteamVariables = SteamVariablesFor(in.Controllers, in.Mirrors, in.PlainVariables, in.Plain);
  EXPECT_EQ(in.SteamVariables["SDL_GAMECONTROLLER_IGNORE_DEVICES"], "0x054c/0x0ce6")
      << "Steam's pad is there: every physical gamepad is taken for one it stands for";
  const TDoorsTable t = BuildDoors(in);
  // With no mirror nothing links the two rows, so each is Seen once and neither is Twice, although
  // the same two nodes are listed.
  EXPECT_EQ(CellOf(t, 0, EDoor::SdlPlain).Seen, ESeen::Seen);
  EXPECT_EQ(CellOf(t, 1, EDoor::SdlPlain).Seen, ESeen::Seen);
  // Compare the matched case, where this cell is Seen: a virtual pad that only may stand for the
  // DualSense does not count as showing it.
  EXPECT_EQ(CellOf(t, 0, EDoor::SdlSteam).Seen, ESeen::NotSeen);
  EXPECT_NE(CellOf(t, 0, EDoor::SdlSteam)
                .Why.find("Steam's virtual pad /dev/input/event9 may stand for it"),
            std::string::npos)
      << CellOf(t, 0, EDoor::SdlSteam).Why;
  EXPECT_EQ(t.Rows[1].Repeats, "");
  const std::string text = DoorsText(t);
  EXPECT_NE(text.find("is not matched to a pad yet: match by echo"), std::string::npos) << text;
  // Without a match it is unknown which pad is repeated, so the text must not claim that none is.
  EXPECT_EQ(text.find("no virtual pad of Steam's stands for it"), std::string::npos) << text;
}

TEST_F(DoubledPad, SteamNotIgnoringThePadMakesItTwiceThere) {
  // Replaces the computed variables with a set that has no ignore list, so nothing filters the
  // DualSense.
  in.SteamVariables = {{"SDL_GAMECONTROLLER_ALLOW_STEAM_VIRTUAL_GAMEPAD", "1"}};
  // The listing has to agree with the variables: without the filter SDL shows both pads. The
  // Proton cell follows too, though no Proton listing is given.
  in.Steam.Joysticks = in.Plain.Joysticks;
  const TDoorsTable t = BuildDoors(in);
  EXPECT_EQ(CellOf(t, 0, EDoor::SdlSteam).Seen, ESeen::Twice);
  EXPECT_EQ(CellOf(t, 0, EDoor::Proton).Seen, ESeen::Twice);
  const std::string text = DoorsText(t);
  EXPECT_NE(text.find("SDL_GAMECONTROLLER_IGNORE_DEVICES=0x054c/0x0ce6 %command%"),
            std::string::npos)
      << text;
}

TEST(Doors, APadNobodyMayReadAndNoLibSdl) {
  // The name carries a real ESC byte, since the hex escape ends at the bracket. Printed raw it
  // would clear the terminal.
  TGameController stick = Pad("/dev/input/event3", "Stick\x1b[2J", 0x1234, 0x5678, false);
  stick.ReadEvent = stick.ReadJs = false;
  stick.Hidraw.clear();
  TDoorsInput in;
  in.Controllers = {stick};
  TDoorsTable t = BuildDoors(in);
  // No SDL version is set, which means the library was not asked: the answer is Unknown, not
  // NotSeen.
  EXPECT_EQ(CellOf(t, 0, EDoor::SdlPlain).Seen, ESeen::Unknown);
  EXPECT_EQ(CellOf(t, 0, EDoor::Evdev).Seen, ESeen::NotSeen);
  EXPECT_EQ(CellOf(t, 0, EDoor::Evdev).Why, "this user may not read /dev/input/event3");
  EXPECT_EQ(CellOf(t, 0, EDoor::Joydev).Why, "this user may not read /dev/input/js3");
  std::string text = DoorsText(t);
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << "a device's name reaches the terminal raw";
  EXPECT_NE(text.find("TAG+=\"uaccess\""), std::string::npos) << text;
  EXPECT_NE(text.find("(libSDL2 could not be asked"), std::string::npos) << text;

  // libSDL2 there: it does not list the node it may not read, and says so.
  in.Plain.Version = in.Steam.Version = "2.26.5";
  // The joystick list is still empty, but with a version set that is an answer, so Unknown turns
  // into NotSeen.
  t = BuildDoors(in);
  EXPECT_EQ(CellOf(t, 0, EDoor::SdlPlain).Seen, ESeen::NotSeen);
  EXPECT_EQ(CellOf(t, 0, EDoor::SdlPlain).Why, "this user may not read /dev/input/event3");
}

// The pad missing under Wine and Proton: its bus reads a DualSense only
// through hidraw, which the seat's rules often leave to root.
TEST(Doors, APadWineReadsThroughHidrawThatOnlyRootMayOpen) {
  TGameController pad =
      Pad("/dev/input/event5", "DualSense Wireless Controller", 0x054c, 0x0ce6, false);
  // Only hidraw is closed. The event node stays readable, which is why SDL still sees the pad
  // below.
  pad.OpenHidraw = false;
  TDoorsInput in;
  in.Controllers = {pad};
  in.Plain.Version = in.Steam.Version = "2.26.5";
  in.Plain.Joysticks = in.Steam.Joysticks = {Listed(pad, true, "PS5")};
  const TDoorsTable t = BuildDoors(in);
  EXPECT_EQ(CellOf(t, 0, EDoor::SdlPlain).Seen, ESeen::Seen);
  // A readable event5 does not help here: for these ids the bus does not fall back to evdev.
  for (EDoor door : {EDoor::Wine, EDoor::Proton}) {
    EXPECT_EQ(CellOf(t, 0, door).Seen, ESeen::NotSeen) << DoorName(door);
    EXPECT_EQ(
        CellOf(t, 0, door).Why,
        "Wine's bus reads 054c:0ce6 only through hidraw, and this user may not open /dev/hidraw0");
  }
  const std::string text = DoorsText(t);
  EXPECT_NE(
      text.find("under Wine and Proton: a udev rule that gives the user at the seat /dev/hidraw0"),
      std::string::npos)
      << text;
  // The kernel names a HID device by bus, vendor and product in upper-case hex, and udev compares
  // case. Bus 0x0003 with 054c:0ce6 therefore becomes 0003:054C:0CE6.
  EXPECT_NE(text.find("SUBSYSTEM==\"hidraw\", KERNEL==\"hidraw*\", KERNELS==\"0003:054C:0CE6.*\", "
                      "TAG+=\"uaccess\""),
            std::string::npos)
      << text;
}

TEST(Doors, IgnoreListsAsSdlAndWineReadThem) {
  struct TCase {
    const char* Name;
    TEnvironment Variables;
    std::uint16_t Vendor, Product;
    bool Ignored;
    const char* Why;
  };
  // Hex case does not matter in a list, and the reason prints lower case. Once the exceptions
  // variable is set, whatever it leaves out is ignored. The garbage case asks for 0/0, so a broken
  // entry read as zeros would show up as a match.
  const TCase cases[] = {
      {"listed",
       {{"SDL_GAMECONTROLLER_IGNORE_DEVICES", "0x28de/0x11ff,0x054C/0x0CE6"}},
       0x054c,
       0x0ce6,
       true,
       "SDL_GAMECONTROLLER_IGNORE_DEVICES holds 0x054c/0x0ce6"},
      {"another pad listed",
       {{"SDL_GAMECONTROLLER_IGNORE_DEVICES", "0x054c/0x0ce7"}},
       0x054c,
       0x0ce6,
       false,
       ""},
      {"left out of the exceptions",
       {{"SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT", "0x045e/0x028e"}},
       0x054c,
       0x0ce6,
       true,
       "SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT does not hold 0x054c/0x0ce6"},
      {"an exception beats the list",
       {{"SDL_GAMECONTROLLER_IGNORE_DEVICES_EXCEPT", "0x054c/0x0ce6"},
        {"SDL_GAMECONTROLLER_IGNORE_DEVICES", "0x054c/0x0ce6"}},
       0x054c,
       0x0ce6,
       false,
       ""},
      {"garbage", {{"SDL_GAMECONTROLLER_IGNORE_DEVICES", "/,,0x/zz,"}}, 0, 0, false, ""},
  };
  for (const TCase& c : cases) {
    // Fresh for each case, so a reason left from the case before cannot pass for this one's. It
    // has to stay empty when the pad is not ignored.
    std::string why;
    EXPECT_EQ(SdlIgnores(c.Variables, c.Vendor, c.Product, why), c.Ignored) << c.Name;
    EXPECT_EQ(why, c.Why) << c.Name;
  }
}

TEST(Doors, WineReadsTheseThroughHidraw) {
  struct TCase {
    std::uint16_t Vendor, Product;
    int Buttons;
    bool Hidraw;
  };
  // 231d:0999 appears with 128 and with 64 buttons and only the first goes through hidraw: for
  // that vendor the count decides, not the ids alone.
  const TCase cases[] = {{0x054c, 0x0ce6, 13, true},  {0x054c, 0x09cc, 13, true},
                         {0x3344, 0x1234, 31, true},  {0x231d, 0x0999, 128, true},
                         {0x231d, 0x0999, 64, false}, {0x045e, 0x028e, 11, false},
                         {0x1234, 0x5678, 8, false}};
  for (const TCase& c : cases)
    EXPECT_EQ(WinePrefersHidraw(c.Vendor, c.Product, c.Buttons), c.Hidraw)
        << VidPid(c.Vendor, c.Product);
  EXPECT_TRUE(IsXboxPad(0x045e, 0x028e));
  // The virtual pad calls itself an X-Box 360 pad, but the ids decide.
  EXPECT_FALSE(IsXboxPad(0x28de, 0x11ff));
}

TEST(GameEnv, EnvironmentTextIsParsedAsGetenvReadsIt) {
  // The s suffix keeps the NUL bytes; a plain literal would end after A=1. The entries with an
  // empty name or no equals sign are dropped, B splits at its first equals sign, the first A wins
  // and EMPTY is kept.
  const std::string text = "A=1\0=skipped\0NOEQUALS\0B=x=y\0A=2\0EMPTY=\0"s;
  const TEnvironment env = ParseEnvironment(text);
  EXPECT_EQ(env, (TEnvironment{{"A", "1"}, {"B", "x=y"}, {"EMPTY", ""}}));
}

TEST(GameEnv, OnlyThisUsersProcessesAreRead) {
  // mkdtemp writes the chosen name over the X's, so this has to be an array and not a pointer to a
  // literal.
  char folder[] = "/tmp/axiscope-procXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string proc = folder;
  const auto process = [&](int pid, unsigned uid, const std::string& environ) {
    const std::string dir = proc + "/" + std::to_string(pid);
    mkdir(dir.c_str(), 0700);
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before anything reads them.
    std::ofstream(dir + "/status")
        << "Name:\tgame\nUid:\t" << uid << "\t" << uid << "\t" << uid << "\t" << uid << "\n";
    std::ofstream(dir + "/environ") << environ;
    std::ofstream(dir + "/comm") << "game\n";
  };
  process(100, getuid(), "SteamGameId=480\0SDL_GAMECONTROLLER_IGNORE_DEVICES=0x054c/0x0ce6\0"s);
  // The test's own user owns this file and could read it, so the refusal has to come from the Uid
  // line in status.
  process(200, getuid() + 1, "SteamGameId=7\0"s);
  process(300, getuid(), "PATH=/bin\0"s);
  TEnvironment env;
  std::string error;
  ASSERT_TRUE(ReadProcessEnvironment(100, env, error, proc)) << error;
  EXPECT_EQ(env["SDL_GAMECONTROLLER_IGNORE_DEVICES"], "0x054c/0x0ce6");
  EXPECT_FALSE(ReadProcessEnvironment(200, env, error, proc));
  EXPECT_EQ(error, "process 200 belongs to another user: its environment is not read");
  // env still held the variables of process 100, so a failed read has to empty it.
  EXPECT_TRUE(env.empty());
  EXPECT_FALSE(ReadProcessEnvironment(999, env, error, proc));
  EXPECT_EQ(error, "no process 999");
  const std::vector<TGameProcess> found = FindGameProcesses(proc);
  ASSERT_EQ(found.size(), 1u)
      << "only this user's, and only those whose environment concerns games";
  EXPECT_EQ(found[0].Pid, 100);
  EXPECT_EQ(found[0].SteamGame, "480");
  // The comm file ends in a newline, which must not reach the name.
  EXPECT_EQ(found[0].Command, "game");
  std::filesystem::remove_all(proc);
}

TEST(Echo, AVirtualPadIsMatchedToThePadItFollows) {
  struct TPress {
    const char* Node;
    bool Virtual;
    std::int64_t Micros;
  };
  const TPress presses[] = {
      {"p1", false, 1000000}, {"v1", true, 1004000},  // v1 follows p1 by 4 ms
      {"p2", false, 2000000}, {"v2", true, 2003000},  // v2 follows p2
      {"p1", false, 3000000}, {"v1", true, 3002000},
      {"v3", true, 5000000},  // 2 s after any press: no echo
      {"p2", false, 6000000}, {"p1", false, 6001000},
      {"v1", true, 6005000},  // the closer one wins
  };
  TEchoMatcher m;
  // The presses go in by ascending time, as they would arrive.
  for (const TPress& p : presses) m.Press(p.Node, p.Virtual, p.Micros);
  // The last v1 press comes 4 ms after p1 and 5 ms after p2, so it counts for p1. That makes three
  // echoes for v1, after 4, 2 and 4 ms, while v3 gets no entry.
  EXPECT_EQ(m.Mirrors(), (std::map<std::string, std::string>{{"v1", "p1"}, {"v2", "p2"}}));
  EXPECT_EQ(m.Echoes("v1"), 3);
  EXPECT_EQ(m.Echoes("v3"), 0);
}

}  // namespace
}  // namespace games
