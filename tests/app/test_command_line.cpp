// The command line joined from every room's command entry: which command a
// line chooses, what it hands that command, and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

// Joins the return value and the two results that ParseCommandLine writes through references, so a
// test can keep them in one constant.
struct TParsed {
  bool Ok = false;
  std::string Error;
  TCommandLine Line;
};

// The words are taken by value because argv needs writable characters. The program's name goes in
// before the pointers are collected: an insertion afterwards could move the strings and leave argv
// dangling. The strings end with this function, so nothing read from the result may point into
// them.
TParsed Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "Tamric_Axiscope");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  TParsed p;
  p.Ok = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), p.Line, p.Error);
  return p;
}

TEST(CommandLine, EachCommandGetsItsDeviceWordsAndModifiers) {
  // The rows differ in where a word ends up. In --gain 40 the number belongs to the modifier and
  // is missing from Words, while the 60 after constant stays there; --probe after --ff is a plain
  // word of that command. For --games the process number is handed over in Device. A file named by
  // both --info and --replay becomes kNamedDevice and leaves no word behind.
  const struct {
    std::vector<std::string> Line;
    const char* Command;
    int Device;
    console::EHolds Holds;
    std::vector<std::string> Words;
    std::vector<std::string> Modifiers;
  } cases[] = {
      {{"--watch", "3"}, "--watch", 3, console::EHolds::One, {}, {}},
      {{"--csv", "--watch", "all"},
       "--watch",
       console::kEveryDevice,
       console::EHolds::Every,
       {},
       {"--csv"}},
      {{"--ff", "1", "constant", "60", "--gain", "40", "--keep"},
       "--ff",
       1,
       console::EHolds::One,
       {"constant", "60"},
       {"--gain", "--keep"}},
      {{"--ff", "0", "--probe", "cap=50"},
       "--ff",
       0,
       console::EHolds::One,
       {"--probe", "cap=50"},
       {}},
      {{"--diagnose", "/dev/input/event3"},
       "--diagnose",
       -1,
       console::EHolds::NoList,
       {"/dev/input/event3"},
       {}},
      {{"--diagnose", "2"}, "--diagnose", 2, console::EHolds::None, {}, {}},
      {{"--info", "rec.evemu", "--replay", "rec.evemu"},
       "--info",
       console::kNamedDevice,
       console::EHolds::One,
       {},
       {}},
      {{"--record", "0", "out.evemu", "--seconds", "2.5"},
       "--record",
       0,
       console::EHolds::None,
       {"out.evemu"},
       {"--seconds"}},
      {{"--games", "1234", "--echo", "5"},
       "--games",
       1234,
       console::EHolds::NoList,
       {},
       {"--echo"}},
      {{"--check-mapping", "abc,Pad,a:b0,", "--seconds", "3"},
       "--check-mapping",
       -1,
       console::EHolds::NoList,
       {"abc,Pad,a:b0,"},
       {"--seconds"}},
      // A modifier no command given takes, and that is harmless alone, is
      // left unused.
      {{"--keep", "--watch", "0"}, "--watch", 0, console::EHolds::One, {}, {}},
  };
  for (const auto& c : cases) {
    const TParsed p = Parse(c.Line);
    const std::string line = ::testing::PrintToString(c.Line);
    ASSERT_TRUE(p.Ok) << line << ": " << p.Error;
    // Stops the test here, since the next check reads through the pointer.
    ASSERT_NE(p.Line.Command, nullptr) << line;
    EXPECT_STREQ(p.Line.Command->Option, c.Command) << line;
    EXPECT_EQ(p.Line.Request.Device, c.Device) << line;
    EXPECT_EQ(p.Line.Request.Holds, c.Holds) << line;
    EXPECT_EQ(p.Line.Request.Words, c.Words) << line;
    std::vector<std::string> modifiers;
    for (const auto& [option, value] : p.Line.Request.Modifiers) modifiers.push_back(option);
    // The request gives its modifiers in sorted order, not in that of the line, so the expected
    // names are sorted before the comparison.
    std::vector<std::string> expected = c.Modifiers;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(modifiers, expected) << line;
    EXPECT_FALSE(p.Line.Window()) << line;
  }
  const TParsed record = Parse({"--record", "0", "f", "--seconds", "2.5"});
  // The second argument is what Number returns for a modifier that was not given: 2.5 comes from
  // the line, 7 from the call.
  EXPECT_DOUBLE_EQ(record.Line.Request.Number("--seconds", 0), 2.5);
  EXPECT_DOUBLE_EQ(record.Line.Request.Number("--echo", 7), 7) << "a modifier not given";
}

// No line here holds a command. The Qt option -style and its value must pass without being refused
// and still leave the window chosen, while --list and --replay each rule the window out.
TEST(CommandLine, TheProgramsOwnOptionsNeedNoCommand) {
  const TParsed window = Parse({"-DEV", "--demo", "-style", "fusion"});
  ASSERT_TRUE(window.Ok) << window.Error;
  EXPECT_TRUE(window.Line.Window());
  EXPECT_TRUE(window.Line.Demo);
  const TParsed list = Parse({"--list"});
  ASSERT_TRUE(list.Ok);
  EXPECT_TRUE(list.Line.List);
  EXPECT_FALSE(list.Line.Window());
  const TParsed replay = Parse({"--replay", "r.evemu", "--loop", "--speed", "4", "--uinput"});
  ASSERT_TRUE(replay.Ok) << replay.Error;
  EXPECT_EQ(replay.Line.ReplayFile, "r.evemu");
  EXPECT_TRUE(replay.Line.Loop && replay.Line.Uinput);
  EXPECT_DOUBLE_EQ(replay.Line.Speed, 4);
  EXPECT_FALSE(replay.Line.Window());
}

TEST(CommandLine, WhatIsWrongIsRefusedWithItsUsage) {
  // A modifier given without its command, or with a foreign one, is answered with the usage of the
  // command it belongs to: --csv after --info names --watch. The number rows lie just outside
  // their ranges or below them, such as 101 for a gain that ends at 100.
  const struct {
    std::vector<std::string> Line;
    const char* Says;
  } cases[] = {
      {{"--watch"}, "usage: Tamric_Axiscope --watch <device index>"},
      {{"--csv"}, "usage: Tamric_Axiscope --watch <device index>|all --csv"},
      {{"--info", "0", "--csv"}, "usage: Tamric_Axiscope --watch <device index>|all --csv"},
      {{"--watch", "0", "--seconds", "3"}, "--seconds S goes with --record N FILE"},
      {{"--seconds", "-1", "--record", "0", "f"},
       "--seconds -1 is not a number of seconds above 0"},
      {{"--ff", "0", "--gain", "101"}, "--gain 101 is not a number from 0 to 100"},
      {{"--ff", "0", "--autocenter"}, "usage: Tamric_Axiscope --ff N --autocenter 0..100"},
      {{"--db", "x.txt"}, "usage: Tamric_Axiscope --mapping N|--map N --db FILE"},
      {{"--echo", "5"}, "usage: Tamric_Axiscope --games [PID] [--echo S]"},
      {{"--games", "12x"}, "--games 12x is no process number"},
      {{"--record", "0", "--seconds", "2"}, "usage: Tamric_Axiscope --record <device index> FILE"},
      {{"--tune", "0"}, "usage: Tamric_Axiscope --tune <device index> CODE=min:max:res:fuzz:flat"},
      {{"--loop"}, "usage: Tamric_Axiscope --replay FILE"},
      {{"--speed", "200", "--replay", "r"}, "--speed 200 is not a number from 0.01 to 100"},
      {{"--watch", "0", "--info", "1"}, "--watch and --info are two commands: give one"},
      {{"--lst"}, "unknown option --lst"},
  };
  for (const auto& c : cases) {
    const TParsed p = Parse(c.Line);
    const std::string line = ::testing::PrintToString(c.Line);
    EXPECT_FALSE(p.Ok) << line;
    // Looks for a part of the message, so an error may say more than the table does.
    EXPECT_NE(p.Error.find(c.Says), std::string::npos) << line << " said:\n"
                                                       << p.Error << "expected:\n"
                                                       << c.Says;
  }
}

TEST(CommandLine, TheUsageSaysEveryCommandAndModifierOnce) {
  const std::string usage = Usage();
  const auto count = [&](const std::string& what) {
    int n = 0;
    // The search goes on one character after each hit. Callers frame the option with a line start,
    // two spaces and a closing space, so --map does not count --mapping, nor a mention inside
    // another option's help.
    for (std::size_t at = usage.find(what); at != std::string::npos; at = usage.find(what, at + 1))
      ++n;
    return n;
  };
  for (const console::TCommand* c : Commands()) {
    // Only the first line of a synopsis is looked for, as that one follows the program's name.
    // Without a line break, find gives npos and substr takes the whole text.
    const std::string synopsis = c->Synopsis;
    EXPECT_NE(usage.find("Tamric_Axiscope " + synopsis.substr(0, synopsis.find('\n')) + "\n"),
              std::string::npos)
        << c->Option << "'s synopsis";
    EXPECT_EQ(count(std::string("\n  ") + c->Option + " "), 1) << c->Option << "'s help";
    // A modifier shared by several commands is met once for each of them here, and its help must
    // still stand in the usage a single time.
    for (const console::TModifier* m : c->Modifiers)
      EXPECT_EQ(count(std::string("\n  ") + m->Option + " "), 1) << m->Option << "'s help";
  }
}

}  // namespace
