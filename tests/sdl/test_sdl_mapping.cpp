// SDL's mapping lines: read strictly (every line of the community
// database's Linux part, and what is wrong named by its field), written
// again as the database wants them, matched to a pad's GUID as SDL matches
// them, and gathered from the places SDL and Steam keep them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "sdl/Mapping.h"
#include "sdl/MappingCommand.h"
#include "sdl/MappingSources.h"

namespace {

const std::string kPad =
    "030081b85e0400008e02000014010000,Xbox 360 "
    "Controller,a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,guide:b8,leftshoulder:b4,leftstick:b9,lefttrigger:a2,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b10,righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,";

// Gives a path and not the contents, so that ReadMappingFile opens the file itself.
std::string Data(const char* name) { return std::string(AXISCOPE_TEST_DATA) + "/sdl/" + name; }

}  // namespace

TEST(SdlMapping, EveryLinuxLineOfTheCommunityDatabaseReads) {
  sdl::TMappingSource db;
  ASSERT_TRUE(sdl::ReadMappingFile(Data("gamecontrollerdb-linux.txt"), db)) << db.Unreadable;
  // Guards against a database cut short, with which the loops below would pass after checking
  // little.
  EXPECT_GT(db.Mappings.size(), 700u);
  // Each line set aside becomes a failure of its own with its reason, so one run shows them all.
  for (const std::string& why : db.SetAside) ADD_FAILURE() << why;
  for (const sdl::TMapping& m : db.Mappings) {
    sdl::TMapping again;
    // Writing can reorder the fields of a line, so the check is not against the source text: the
    // written form must come out the same when it is read and written once more.
    ASSERT_EQ(sdl::ParseMapping(sdl::MappingLine(m), again), "") << m.Name;
    EXPECT_EQ(sdl::MappingLine(again), sdl::MappingLine(m)) << "written as read: " << m.Name;
  }
}

TEST(SdlMapping, SourcesHalvesHatsAndInvertedAxesKeepTheirForm) {
  sdl::TMapping m;
  ASSERT_EQ(
      sdl::ParseMapping("03000000000000000000000000000000,Pad,dpup:-a1,+leftx:a0~,-lefty:h0.1,"
                        "lefttrigger:+a2,a:b12,platform:Linux,crc:ABCD,hint:!SDL_X:=1,",
                        m),
      "");
  ASSERT_EQ(m.Bindings.size(), 5u);
  EXPECT_EQ(sdl::SourceText(m.Bindings[0]), "-a1");
  EXPECT_EQ(sdl::TargetText(m.Bindings[1]) + ":" + sdl::SourceText(m.Bindings[1]), "+leftx:a0~");
  EXPECT_EQ(sdl::SourceText(m.Bindings[2]), "h0.1");
  EXPECT_EQ(m.Crc, "abcd");
  EXPECT_EQ(m.Platform, "Linux");
  EXPECT_EQ(sdl::MappingLine(m),
            "03000000000000000000000000000000,Pad,crc:abcd,dpup:-a1,+leftx:a0~,-lefty:h0.1,"
            "lefttrigger:+a2,a:b12,"
            "hint:!SDL_X:=1,platform:Linux,");
}

TEST(SdlMapping, WhatIsWrongIsNamedByItsField) {
  const struct {
    const char* Line;
    const char* Why;
  } cases[] = {
      {"", "a mapping is GUID,name,bindings..."},
      {"0300,Pad,a:b0", "field 1, \"0300\": a GUID is 32 hex digits"},
      {"0300000000000000000000000000000g,Pad,a:b0", "a GUID is 32 hex digits"},
      {"03000000000000000000000000000000,,a:b0", "field 2, \"\": the name is empty"},
      {"03000000000000000000000000000000,Pad,lefx:a0",
       "field 3, \"lefx:a0\": there is no pad control lefx"},
      {"03000000000000000000000000000000,Pad,a:b0,b", "field 4, \"b\": a field is name:value"},
      {"03000000000000000000000000000000,Pad,a:", "field 3, \"a:\": no value"},
      {"03000000000000000000000000000000,Pad,a:c1", "a source is bN, aN or hN.M"},
      {"03000000000000000000000000000000,Pad,a:b", "no number (0 to 1023) after b"},
      {"03000000000000000000000000000000,Pad,a:b99999", "no number (0 to 1023) after b"},
      {"03000000000000000000000000000000,Pad,a:+b1", "only an axis source has a half"},
      {"03000000000000000000000000000000,Pad,+a:b1", "only an axis (leftx ...) has a half"},
      {"03000000000000000000000000000000,Pad,dpup:h0", "a hat's direction is hN.M"},
      {"03000000000000000000000000000000,Pad,dpup:h0.16", "a hat's direction is hN.M"},
      {"03000000000000000000000000000000,Pad,leftx:a0x", "what is x after the source?"},
      {"03000000000000000000000000000000,Pad,a:b0,,b:b1", "field 4 is empty"},
      {"03000000000000000000000000000000,Pad,a:b0,a:b1", "field 4, \"a:b1\": a is bound twice"},
      {"03000000000000000000000000000000,Pad,crc:12345", "a crc is 4 hex digits"},
      {"03000000000000000000000000000000,P\x1b[2Jad,a:b0", "the line holds a control character"},
  };
  for (const auto& c : cases) {
    sdl::TMapping m;
    const std::string why = sdl::ParseMapping(c.Line, m);
    EXPECT_NE(why.find(c.Why), std::string::npos) << c.Line << " -> " << why;
  }
  sdl::TMapping m;
  EXPECT_NE(sdl::ParseMapping(std::string(9000, 'a'), m), "") << "a line of any length is not read";
}

// A line that reads may still bind one raw control twice, or a hat value
// no d-pad sends for one direction: said, as libSDL2 takes both.
TEST(SdlMapping, ARawControlBoundTwiceAndADiagonalHatAreSaid) {
  const struct {
    const char* Bindings;
    std::vector<std::string> Warnings;
  } cases[] = {
      {"a:b0,b:b1,dpup:h0.1,dpright:h0.2,dpdown:h0.4,dpleft:h0.8,leftx:a0,lefty:a1", {}},
      {"a:b0,b:b0", {"b0 is bound to both a and b: a game sees both when it is pressed"}},
      {"dpup:h0.3",
       {"dpup:h0.3: a hat value that is no single direction (1 up, 2 right, 4 down, "
        "8 left); no pad's d-pad sends it for one"}},
      {"leftx:a0,rightx:a0~",
       {"a0 is bound to both leftx and rightx: a game sees both when it is "
        "pressed"}},
      // Two halves of one axis are two controls; two hats' ups are two too.
      {"-leftx:-a0,+leftx:+a0,dpup:h0.1,x:h1.1", {}},
      {"a:b3,b:b3,x:b3",
       {"b3 is bound to both a and b: a game sees both when it is pressed",
        "b3 is bound to both a and x: a game sees both when it is pressed"}},
  };
  for (const auto& c : cases) {
    sdl::TMapping m;
    const std::string line = std::string("03000000000000000000000000000000,Pad,") + c.Bindings;
    ASSERT_EQ(sdl::ParseMapping(line, m), "") << line;
    EXPECT_EQ(sdl::MappingWarnings(m), c.Warnings) << line;
  }
}

TEST(SdlMapping, TheDatabaseFormClearsTheCrcAndKeepsItApart) {
  sdl::TMapping m;
  ASSERT_EQ(sdl::ParseMapping(kPad, m), "");
  EXPECT_EQ(sdl::GuidCrc(m.Guid), 0xb881);
  std::uint16_t vendor = 0, product = 0;
  ASSERT_TRUE(sdl::GuidVendorProduct(m.Guid, vendor, product));
  EXPECT_EQ(vendor, 0x045e);
  EXPECT_EQ(product, 0x028e);
  const sdl::TMapping d = sdl::DatabaseForm(m);
  EXPECT_EQ(d.Guid, "030000005e0400008e02000014010000");
  EXPECT_EQ(d.Crc, "b881");
  EXPECT_EQ(d.Platform, "Linux");
  const std::string line = sdl::MappingLine(d);
  EXPECT_EQ(line.substr(0, line.find(",a:")),
            "030000005e0400008e02000014010000,Xbox 360 Controller,crc:b881");
  EXPECT_NE(line.find(",a:b0,b:b1,back:b6,dpdown:h0.4,"), std::string::npos)
      << "in the order of the names";
  EXPECT_TRUE(sdl::SameBindings(d, m));
  EXPECT_EQ(sdl::DatabaseForm(d).Crc, "b881") << "once cleared, the crc stays";
}

// SDL matches the same GUID, or the GUID without its CRC where the line's
// crc (if any) agrees; the sources' disagreements are said.
TEST(SdlMapping, MappingsAreFoundAsSdlMatchesThemAndConflictsSaid) {
  const std::string guid = "030081b85e0400008e02000014010000";
  sdl::TMappingSource env, file;
  env.Name = "SDL_GAMECONTROLLERCONFIG";
  sdl::ReadMappingText(kPad + "\n# a comment\n\n" +
                           "030000005e0400008e02000014010000,Other,crc:1111,a:b1,\n"
                           "030000005e0400008e02000014010000,Bare,a:b1,b:b0,\n"
                           "030000005e0400008e02000099010000,Another version,a:b0,\n"
                           "03000000aaaa00008e02000014010000,Mac only,a:b0,platform:Mac OS X,\n"
                           "nonsense\n",
                       env);
  EXPECT_EQ(env.Mappings.size(), 4u) << "the Mac line skipped, the nonsense set aside";
  ASSERT_EQ(env.SetAside.size(), 1u);
  EXPECT_EQ(env.SetAside[0].rfind("line 8: ", 0), 0u) << env.SetAside[0];
  const auto found = sdl::MappingsFor(guid, {env});
  ASSERT_EQ(found.size(), 2u) << "the same GUID, and the bare one without a crc; not crc:1111";
  EXPECT_EQ(found[0].How, "the same GUID");
  EXPECT_EQ(found[1].How, "the GUID without its CRC (no crc field)");
  const auto conflicts = sdl::MappingConflicts(guid, found, {env});
  // The first conflict is a, bound to b0 by kPad and to b1 by the Bare line.
  ASSERT_EQ(conflicts.size(), 3u);
  EXPECT_NE(conflicts[0].find("two mappings differ"), std::string::npos);
  EXPECT_NE(conflicts[1].find("both with its CRC and without it"), std::string::npos);
  EXPECT_NE(conflicts[2].find("other mapping(s) for 045e:028e"), std::string::npos) << conflicts[2];
}

// A stranger's database of thousands of lines of one GUID: its lines are
// grouped by what they bind, so a few differences are said with how many
// there are, not every pair of them.
TEST(SdlMapping, ManyLinesOfOneGuidAreSaidAsAFewDifferencesAndTheirCount) {
  const std::string guid = "030000005e0400008e02000014010000";
  std::string text;
  for (int i = 0; i < 4000; ++i)
    text += guid + ",Line " + std::to_string(i) + ",a:b" + std::to_string(i % 7) + ",\n";
  sdl::TMappingSource file;
  file.Name = "a stranger's file";
  sdl::ReadMappingText(text, file);
  const auto found = sdl::MappingsFor(guid, {file});
  ASSERT_EQ(found.size(), 4000u);
  const auto conflicts = sdl::MappingConflicts(guid, found, {file});
  ASSERT_EQ(conflicts.size(), 4u) << "three differences and their count";
  EXPECT_NE(conflicts[0].find("(\"Line 0\") and a stranger's file (\"Line 1\")"), std::string::npos)
      << conflicts[0];
  EXPECT_EQ(conflicts[3],
            "4000 mappings of this GUID bind it 7 different ways: the first 4 are said");
}

TEST(SdlMapping, SteamsStoredMappingsAreReadFromItsConfig) {
  // Inside the quoted value a line break is written as a backslash and an n, and a quote as a
  // backslash and a quote. SteamGamepadBind has to undo both, or the two mappings would stay on
  // one line.
  const std::string vdf =
      "\"InstallConfigStore\"\n{\n\t\"Software\"\n\t{\n\t\t\"SDL_GamepadBind\"\t\t\"" + kPad +
      "\\n03000000de2800000112000001000000,Steam \\\"Controller\\\",a:b0,\\n\"\n\t}\n}\n";
  sdl::TMappingSource steam;
  sdl::ReadMappingText(sdl::SteamGamepadBind(vdf), steam);
  ASSERT_EQ(steam.Mappings.size(), 2u);
  EXPECT_EQ(steam.Mappings[1].Name, "Steam \"Controller\"");
  EXPECT_EQ(sdl::SteamGamepadBind("\"SDL_GamepadBind\" \"torn"), "") << "nothing from a torn file";
  EXPECT_EQ(sdl::SteamGamepadBind("\"Other\" \"x\""), "");
}

// A named file is a stranger's: a FIFO or a folder in its place is refused
// at once, never waited on.
TEST(SdlMapping, OnlyARegularFileIsRead) {
  // mkdtemp writes the unique letters over the X's, so this must be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/axiscope-mapXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string fifo = std::string(dir) + "/fifo";
  // A plain open of a FIFO for reading blocks until a writer comes, and none comes here, so a
  // reader that did that would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string(dir), std::string(dir) + "/missing"}) {
    sdl::TMappingSource s;
    EXPECT_FALSE(sdl::ReadMappingFile(path, s)) << path;
    EXPECT_FALSE(s.Unreadable.empty()) << path;
  }
  // rmdir takes empty directories alone, so the FIFO has to go first.
  unlink(fifo.c_str());
  rmdir(dir);
}

// The second argument decides: on a PlayStation pad the printed symbol follows in brackets where
// the control has one, and otherwise the plain name comes back.
TEST(SdlMapping, ControlsAreNamedAsGamesNameThem) {
  EXPECT_EQ(sdl::GameName("a", "PS5"), "a (Cross)");
  EXPECT_EQ(sdl::GameName("y", "PS4"), "y (Triangle)");
  EXPECT_EQ(sdl::GameName("misc1", "PS5"), "misc1 (Mute)");
  EXPECT_EQ(sdl::GameName("a", "Xbox 360"), "a");
  EXPECT_EQ(sdl::GameName("leftx", "PS5"), "leftx");
}

// The source of what SDL applies: the variable over the file, both over
// SDL's own database, which is over its own guess.
TEST(SdlMapping, WhatAppliesIsTracedToItsSource) {
  sdl::TSdlJoystick pad;
  pad.Guid = "030081b85e0400008e02000014010000";
  pad.Applies = kPad;
  pad.OwnDatabase = kPad;
  EXPECT_EQ(sdl::AppliedFrom(pad, {}), "libSDL2's own database");
  sdl::TMappingSource env;
  env.Name = "SDL_GAMECONTROLLERCONFIG";
  sdl::ReadMappingText("030000005e0400008e02000014010000,Mine,crc:b881,a:b1,b:b0,", env);
  pad.Applies = "030081b85e0400008e02000014010000,Mine,a:b1,b:b0,platform:Linux,";
  EXPECT_EQ(sdl::AppliedFrom(pad, {env}), "SDL_GAMECONTROLLERCONFIG");
  pad.OwnDatabase.clear();
  pad.OwnGuess = pad.Applies;
  EXPECT_NE(sdl::AppliedFrom(pad, {}).find("own guess"), std::string::npos);
  pad.OwnGuess.clear();
  EXPECT_EQ(sdl::AppliedFrom(pad, {}), "");
}

namespace {

// A pad's GUID carries its connection: the line for its other connection
// has the other bus and no CRC (SDL matches without it), and keeps the
// version (a line without one loses to SDL's own line with it).
TEST(SdlMapping, ThePadsOtherConnectionHasItsOwnGuidAndLine) {
  const struct {
    const char* Guid;
    const char* Other;
    const char* There;
  } cases[] = {
      {"05008a1c4c050000cc09000000810000", "USB", "030000004c050000cc09000000810000"},
      {"03001f2a7e0500000920000011016800", "Bluetooth", "050000007e0500000920000011016800"},
      {"06000000efbe0000edfe000001000000", "", ""},  // a virtual device: no other connection
      {"not a guid", "", ""},
  };
  for (const auto& c : cases) {
    std::string other;
    EXPECT_EQ(sdl::OtherConnectionGuid(c.Guid, other), c.There) << c.Guid;
    EXPECT_EQ(other, c.Other) << c.Guid;
  }
  sdl::TMapping m;
  ASSERT_EQ(sdl::ParseMapping(
                "05008a1c4c050000cc09000000810000,PS4 Controller,a:b1,b:b2,platform:Linux,", m),
            "");
  std::string other;
  const std::string line = sdl::OtherConnectionLine(m, other);
  EXPECT_EQ(line.rfind("030000004c050000cc09000000810000,PS4 Controller,", 0), 0u) << line;
  EXPECT_NE(line.find("a:b1"), std::string::npos) << line;
}

}  // namespace
