// Recordings: the evemu format written and read back, a recording as
// evemu-record writes one, libinput's YAML with two devices, and files
// from strangers refused with their line or skipped with a word.
#include <gtest/gtest.h>
#include <libevdev/libevdev.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/recording/recording.h"
#include "platform/text.h"
#include "record/Uinput.h"

namespace {

// Reads a whole file from the test data folder. One that cannot be opened gives an empty string,
// so a missing file shows up in the caller's checks and not here.
std::string Data(const std::string& name) {
  std::ifstream in(std::string(AXISCOPE_TEST_DATA) + "/" + name);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Writes a description and events as text, compares a few lines literally, then reads the text
// back. The literal lines matter: a writer and a reader that shared the same mistake would still
// agree with each other.
TEST(Recording, EvemuWrittenIsReadBackTheSame) {
  replay::TDescription d;
  d.Name = "Tamric Test Throttle";
  d.Bus = 3;
  d.Vendor = 0x1234;
  d.Product = 0x5679;
  d.Version = 0x0111;
  d.Types.set(EV_SYN);
  d.Types.set(EV_KEY);
  d.Types.set(EV_ABS);
  for (unsigned b = BTN_TRIGGER; b <= BTN_DEAD; ++b) d.Keys.set(b);
  // This code lies far above the run of joystick buttons before it, so the key bits have to be
  // written and read over a wide span.
  d.Keys.set(BTN_TRIGGER_HAPPY40);
  d.Abs.set(ABS_Z);
  d.Abs.set(ABS_RX);
  // Resolution, fuzz and flat all differ, so two of them swapped on the way would show.
  d.AbsValues[ABS_Z] = {.Min = 0, .Max = 1023, .Resolution = 12, .Fuzz = 3, .Flat = 63};
  d.AbsValues[ABS_RX] = {.Min = -32768, .Max = 32767};
  // Times are in microseconds, and events of one report share the same time up to their
  // SYN_REPORT.
  const std::vector<replay::TEvent> events = {{1, EV_ABS, ABS_Z, 512},
                                              {1, EV_SYN, SYN_REPORT, 0},
                                              {8001, EV_ABS, ABS_RX, -32768},
                                              {8001, EV_KEY, BTN_TRIGGER_HAPPY40, 1},
                                              {8001, EV_SYN, SYN_REPORT, 0}};
  std::string text = replay::EvemuDescription(d);
  for (const auto& e : events) text += replay::EvemuEvent(e);
  EXPECT_EQ(text.rfind("# EVEMU 1.3\n", 0), 0u);
  EXPECT_NE(text.find("\nI: 0003 1234 5679 0111\n"), std::string::npos) << text;
  // The order on the line is minimum, maximum, fuzz, flat, resolution, which is not the order of
  // the fields above.
  EXPECT_NE(text.find("\nA: 02 0 1023 3 63 12\n"), std::string::npos) << text;
  // The fraction is padded to six digits: 8001 microseconds is 0.008001 seconds.
  EXPECT_NE(text.find("\nE: 0.008001 0003 0003 -32768\t# EV_ABS / ABS_RX"), std::string::npos)
      << text;

  const replay::TReadResult r = replay::ReadEvemu(text);
  ASSERT_EQ(r.Error, "");
  EXPECT_TRUE(r.Skipped.empty());
  ASSERT_EQ(r.Recordings.size(), 1u);
  const replay::TRecording& got = r.Recordings[0];
  EXPECT_EQ(got.Device.Name, d.Name);
  EXPECT_EQ(got.Device.Product, 0x5679);
  EXPECT_EQ(got.Device.Version, 0x0111);
  EXPECT_EQ(got.Device.Keys, d.Keys);
  EXPECT_EQ(got.Device.Abs, d.Abs);
  EXPECT_EQ(got.Device.AbsValues.at(ABS_Z).Resolution, 12);
  EXPECT_EQ(got.Device.AbsValues.at(ABS_RX).Min, -32768);
  // The events are not held in the recording's description but fetched separately, so their number
  // is compared both with what was written and with the count the reader stored.
  const auto read = replay::AllEvents(got);
  ASSERT_EQ(read.size(), events.size());
  EXPECT_EQ(got.EventCount, events.size());
  EXPECT_EQ(got.FirstUs, 1);
  EXPECT_EQ(got.LastUs, 8001);
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(read[i].TimeUs, events[i].TimeUs);
    EXPECT_EQ(read[i].Code, events[i].Code);
    EXPECT_EQ(read[i].Value, events[i].Value);
  }
}

// The expected numbers are those of the two data files, so a change to either file has to be
// followed here.
TEST(Recording, EvemuRecordsAndLibinputRecordsAreRead) {
  replay::TReadResult r = replay::ReadEvemu(Data("fuzz/evemu/stick.evemu"));
  ASSERT_EQ(r.Error, "");
  ASSERT_EQ(r.Recordings.size(), 1u);
  EXPECT_EQ(r.Recordings[0].Device.Name, "Tamric Test Stick");
  EXPECT_EQ(r.Recordings[0].Device.Keys.count(), 12u);
  EXPECT_TRUE(r.Recordings[0].Device.Abs.test(ABS_HAT0Y));
  auto events = replay::AllEvents(r.Recordings[0]);
  // This has to stop the test when it fails, since the seventh event is indexed next.
  ASSERT_EQ(events.size(), 8u);
  // The value is negative, so it shows that the sign survives the reading.
  EXPECT_EQ(events[6].Value, -1);
  EXPECT_EQ(events[6].TimeUs, 16001);

  r = replay::ReadLibinputRecord(Data("fuzz/libinput/two-devices.yml"));
  ASSERT_EQ(r.Error, "");
  ASSERT_EQ(r.Recordings.size(), 2u);
  // A reference into r, so it may be taken only after r has been given the second file's result.
  const auto& stick = r.Recordings[0];
  EXPECT_EQ(stick.Device.Name, "Tamric Test Stick");
  EXPECT_EQ(stick.Device.Vendor, 0x1234);
  EXPECT_EQ(stick.Device.AbsValues.at(ABS_X).Flat, 63);
  EXPECT_TRUE(stick.Device.Keys.test(BTN_THUMB2));
  events = replay::AllEvents(stick);
  ASSERT_EQ(events.size(), 7u) << "the libinput event between is passed over";
  EXPECT_EQ(events[3].Code, BTN_TRIGGER);
  EXPECT_EQ(events[5].TimeUs, 20000);
  EXPECT_EQ(r.Recordings[1].Device.Name, "Tamric Test Pedals");
  // Each device keeps its own events: seven for the stick, two for the pedals.
  EXPECT_EQ(replay::AllEvents(r.Recordings[1]).size(), 2u);
}

// A recording far longer than the reader's buffer is never held whole: its
// events are read from the file as they play, every line across a piece's
// edge whole, as often as a loop asks; a file changed in place after it was
// checked stops the play with the reason.
TEST(Recording, ALongFileIsReadAsItPlaysAndAChangedOneStops) {
  // The process id keeps test programs running at the same time from writing to one another's
  // file.
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("axiscope-long-" + std::to_string(getpid()) + ".evemu");
  replay::TDescription d;
  d.Name = "Tamric Long Stick";
  d.Types.set(EV_ABS);
  d.Abs.set(ABS_X);
  d.AbsValues[ABS_X] = {.Min = 0, .Max = 1023};
  constexpr int kReports = 60000;  // 120000 events, about 3 MB
  {
    // The stream lives in its own block so that it is closed, and everything written out, before
    // the file is read.
    std::ofstream out(path, std::ios::binary);
    out << replay::EvemuDescription(d);
    for (int i = 0; i < kReports; ++i) {
      // One report each millisecond: the last, number 59999, is at 59999000 microseconds.
      const std::int64_t t = std::int64_t{i} * 1000;
      std::string line = replay::EvemuEvent({t, EV_ABS, ABS_X, i % 1024});
      // The carriage return goes in just before the newline that ends the line. It also varies the
      // line lengths.
      if (i % 7 == 0) line.insert(line.size() - 1, "\r");  // CRLF lines mixed in
      out << line << replay::EvemuEvent({t, EV_SYN, SYN_REPORT, 0});
    }
  }
  const replay::TReadResult r = replay::ReadRecordingFile(path.string());
  ASSERT_EQ(r.Error, "");
  ASSERT_EQ(r.Recordings.size(), 1u);
  const replay::TRecording& rec = r.Recordings[0];
  EXPECT_EQ(rec.EventCount, 2u * kReports);
  EXPECT_EQ(rec.LastUs, std::int64_t{kReports - 1} * 1000);
  // One stream serves both passes, so Rewind must bring back the position and whatever else the
  // first pass changed.
  replay::TEventStream stream(rec);
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(stream.Rewind()) << stream.Error();
    int i = 0;
    // The order is gathered in one flag, so that a broken stream gives one failure and not up to
    // 120000.
    bool inOrder = true;
    // Event i belongs to report i / 2: the even ones are the axis, the odd ones its SYN. Event
    // 2050, for example, is report 1025, with value 1025 % 1024 = 1 and time 1025000. After the
    // loop i is the number of events read.
    for (replay::TEvent e; stream.Next(e); ++i)
      inOrder = inOrder && (i % 2 == 1 ? e.Type == EV_SYN
                                       : e.Code == ABS_X && e.Value == (i / 2) % 1024 &&
                                             e.TimeUs == std::int64_t{i / 2} * 1000);
    // Next returns false at the end and on a failure alike; only an empty Error tells that the end
    // was reached.
    EXPECT_EQ(stream.Error(), "");
    EXPECT_EQ(i, 2 * kReports) << "pass " << pass;
    EXPECT_TRUE(inOrder) << "pass " << pass;
  }
  // Changed in place: another event where the last was.
  { std::ofstream(path, std::ios::app) << "E: 99.000000 0003 0000 5\n"; }
  // The added line is well formed and its 99 seconds come after the last event's 59.999, so it is
  // the change itself that is refused and not the content.
  EXPECT_FALSE(stream.Rewind());
  EXPECT_EQ(stream.Error(), "the file has changed since it was read");
  replay::TEvent e;
  // After a failed Rewind the stream gives no event either, so a caller that goes on regardless
  // plays nothing.
  EXPECT_FALSE(stream.Next(e));
  std::filesystem::remove(path);
}

// A file from a stranger: refused with its line, or what cannot be played
// skipped and said.
TEST(Recording, BadFilesAreRefusedWithTheirLine) {
  const std::string head =
      "# EVEMU 1.3\nN: Stick\nI: 0003 1234 5678 0000\nB: 03 01 00 00 00 00 00 00 00\n"
      "A: 00 0 1023 0 0 0\n";
  // Error is the beginning of the expected message, not all of it. The type in a "B:" line is
  // hexadecimal, hence 40 is reported as 64. In the cut-off case the bits 03 declare ABS_X and
  // ABS_Y but only one "A:" line follows, and the last line read, 5, is the one named.
  const struct {
    const char* Name;
    std::string Text;
    std::string Error;  // "" when read, with a skip said
  } cases[] = {
      {"a truncated event", head + "E: 0.000001 0003\n", "line 6: \"E:\" needs a time"},
      {"a huge number", head + "A: 01 0 99999999999 0 0 0\n",
       "line 6: an axis value that is no 32-bit number"},
      {"min above max", head + "A: 01 10 0 0 0 0\n",
       "line 6: an axis whose minimum is above its maximum"},
      {"a type that does not exist", head + "B: 40 00 00 00 00 00 00 00 00\n",
       "line 6: event type 64"},
      {"time going back", head + "E: 0.000009 0003 0000 1\nE: 0.000008 0000 0000 0\n",
       "line 7: the time goes back"},
      {"bad microseconds", head + "E: 0.5 0003 0000 1\n", "line 6: a time that is not"},
      {"a description after the events", head + "E: 0.000001 0000 0000 0\nA: 00 0 1 0 0 0\n",
       "line 7: a description line"},
      {"no name", "# EVEMU 1.3\nI: 0003 1234 5678 0000\n", "line 2: no device name"},
      {"cut off inside the description",
       "# EVEMU 1.3\nN: Stick\nI: 0003 1234 5678 0000\nB: 03 03 00 00 00 00 00 00 00\n"
       "A: 00 0 1023 0 0 0\n",
       "line 5: the description ends before the \"A:\" line of ABS_Y: the file is cut off"},
      {"a value out of range", head + "E: 0.000001 0003 0000 99999999999\n",
       "line 6: an event value that is no 32-bit number"},
      {"a line of garbage", head + "garbage\n", "line 6: neither a comment"},
      {"a line too long", head + std::string(5000, '#') + "\n", "line 6: longer than 4096 bytes"},
      {"an unknown code, skipped", head + "E: 0.000001 0001 0120 1\nE: 0.000001 0000 0000 0\n", ""},
  };
  for (const auto& c : cases) {
    const replay::TReadResult r = replay::ReadEvemu(c.Text);
    // An event the device has no code for does not refuse the file. Code 0120 is a key, and the
    // head declares no keys, so that event goes and the SYN after it stays: one event of two.
    if (c.Error.empty()) {
      EXPECT_EQ(r.Error, "") << c.Name;
      // Must hold before the first entry is read below.
      ASSERT_EQ(r.Skipped.size(), 1u) << c.Name;
      EXPECT_EQ(r.Skipped[0], "line 6: an event of a code the device does not have, skipped");
      EXPECT_EQ(replay::AllEvents(r.Recordings.at(0)).size(), 1u);
    } else {
      // Searching backwards from position 0 can match only at the start, so this compares a prefix
      // and the message may go on after it.
      EXPECT_EQ(r.Error.rfind(c.Error, 0), 0u) << c.Name << ": " << r.Error;
      // A refusal leaves no half-read recording behind, even where good lines came before the bad
      // one.
      EXPECT_TRUE(r.Recordings.empty()) << c.Name;
    }
  }
  // A name with control bytes (an escape that would drive a terminal).
  const auto r = replay::ReadEvemu("N: Evil\x1b[2J Stick\x07\nI: 0003 1234 5678 0000\n");
  // The text has no "# EVEMU" line, and is read all the same.
  ASSERT_EQ(r.Error, "");
  // Printable turns each control byte into visible characters, so the escape no longer acts on a
  // terminal when the name is shown.
  EXPECT_EQ(Printable(r.Recordings[0].Device.Name), "Evil\\x1B[2J Stick\\x07");

  // The same kind of table for the YAML reader, again with the beginnings of messages. A file
  // without a version is reported at its second line, where the text ends. The short event has
  // three numbers where an event takes five: seconds, microseconds, type, code and value.
  const struct {
    const char* Name;
    std::string Text;
    std::string Error;
  } yaml[] = {
      {"version 2", "version: 2\n", "line 1: libinput record version 2"},
      {"no version", "devices:\n- node: /dev/input/event1\n", "line 2: no \"version: 1\""},
      {"a short event",
       "version: 1\ndevices:\n- node: x\n  evdev:\n    name: \"S\"\n  events:\n  - evdev:\n    - "
       "[0, 1, 3]\n",
       "line 8: an event that is not"},
      {"absinfo min above max",
       "version: 1\ndevices:\n- node: x\n  evdev:\n    absinfo:\n      0: [5, 1, 0, 0, 0]\n",
       "line 6: an axis whose minimum"},
  };
  for (const auto& c : yaml) {
    const replay::TReadResult r = replay::ReadLibinputRecord(c.Text);
    EXPECT_EQ(r.Error.rfind(c.Error, 0), 0u) << c.Name << ": " << r.Error;
  }
}

// Every file of the fuzzers' corpus goes through both readers: none may
// crash or run away (the sanitizer builds watch).
TEST(Recording, TheFuzzCorpusReadsWithoutHarm) {
  // Counted so that empty folders cannot let the test pass without reading anything.
  int files = 0;
  for (const char* dir : {"fuzz/evemu", "fuzz/libinput", "recordings"})
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(AXISCOPE_TEST_DATA) + "/" + dir)) {
      std::ifstream in(entry.path());
      std::stringstream s;
      s << in.rdbuf();
      const std::string text = s.str();
      // Both readers get the same text whatever its format, so each also meets files meant for the
      // other.
      const auto a = replay::ReadEvemu(text);
      const auto b = replay::ReadLibinputRecord(text);
      // A result holds an error or recordings, never both. A file may well be refused here; what
      // matters is that the refusal is complete.
      EXPECT_TRUE(a.Error.empty() || a.Recordings.empty()) << entry.path();
      EXPECT_TRUE(b.Error.empty() || b.Recordings.empty()) << entry.path();
      // A play reads what the check counted.
      for (const auto* read : {&a, &b})
        for (const auto& rec : read->Recordings)
          EXPECT_EQ(replay::AllEvents(rec).size(), rec.EventCount) << entry.path();
      ++files;
    }
  EXPECT_GE(files, 3);
}

// The sample that ships: a real HID stick through the kernel, through its
// range with buttons and a hat.
TEST(Recording, TheSampleIsARealStickThroughItsRange) {
  const replay::TReadResult r = replay::ReadEvemu(Data("recordings/stick.evemu"));
  ASSERT_EQ(r.Error, "");
  EXPECT_TRUE(r.Skipped.empty());
  const replay::TRecording& rec = r.Recordings.at(0);
  EXPECT_EQ(rec.Device.Name, "Tamric Test Stick");
  // The two start at the opposite ends, so a recording without any ABS_X event fails both range
  // checks instead of passing by default.
  int low = 1023, high = 0, presses = 0, hats = 0;
  for (const auto& e : replay::AllEvents(rec)) {
    if (e.Type == EV_ABS && e.Code == ABS_X) {
      low = std::min(low, e.Value);
      high = std::max(high, e.Value);
    }
    // Adds 1 when the comparison holds. Only value 1 is a press: 0 is a release and 2 a key's
    // repeat.
    presses += e.Type == EV_KEY && e.Value == 1;
    // Counts every change of the hat's X axis, its return to the centre included.
    hats += e.Type == EV_ABS && e.Code == ABS_HAT0X;
  }
  // The stick need not touch its limits: within 5 of either end of 0 to 1023 is enough.
  EXPECT_LE(low, 5);
  EXPECT_GE(high, 1018);
  EXPECT_GE(presses, 4);
  EXPECT_GE(hats, 4);
}

}  // namespace

// A recording of a "controller" with a keyboard's keys beside its
// joystick buttons (one that would type on every loop): the device made
// from it keeps the controller's codes and none of the keyboard's or the
// mouse's, and says which it left out.
TEST(Uinput, ADeviceMadeFromARecordingCannotTypeOrMoveThePointer) {
  // This device exists only in memory, with no kernel device behind it, and is released at the end
  // of the test.
  libevdev* dev = libevdev_new();
  // libevdev needs the axis data to enable an absolute axis. Both axes can share it, as it is
  // copied.
  input_absinfo abs{};
  abs.maximum = 1023;
  libevdev_enable_event_code(dev, EV_ABS, ABS_X, &abs);
  libevdev_enable_event_code(dev, EV_ABS, ABS_Y, &abs);
  for (unsigned b = BTN_TRIGGER; b <= BTN_BASE6; ++b)
    libevdev_enable_event_code(dev, EV_KEY, b, nullptr);
  // KEY_ESC to KEY_F5 are the codes 1 to 63, so this loop adds 63 keys.
  for (unsigned k = KEY_ESC; k <= KEY_F5; ++k) libevdev_enable_event_code(dev, EV_KEY, k, nullptr);
  // The first three have to go and the others stay. BTN_LEFT lies above BTN_MISC just as the
  // controller's buttons do, so dropping the codes below BTN_MISC would not be enough.
  for (unsigned k : {KEY_POWER, KEY_SYSRQ, BTN_LEFT, BTN_DPAD_UP, BTN_TRIGGER_HAPPY1, BTN_GEAR_UP})
    libevdev_enable_event_code(dev, EV_KEY, k, nullptr);
  libevdev_enable_event_code(dev, EV_REL, REL_X, nullptr);
  // Changes the device itself and returns the names of what it took out, so both are checked
  // below.
  const std::vector<std::string> left = record::LeaveOutKeyboardAndMouse(dev);
  for (const char* name :
       {"KEY_ESC", "KEY_ENTER", "KEY_F5", "KEY_POWER", "KEY_SYSRQ", "BTN_LEFT", "REL_X"})
    EXPECT_NE(std::find(left.begin(), left.end(), name), left.end()) << name;
  // Goes through every code below BTN_MISC, not just the ones enabled above.
  for (unsigned k = 0; k < BTN_MISC; ++k)
    EXPECT_FALSE(libevdev_has_event_code(dev, EV_KEY, k)) << "a keyboard's key " << k;
  EXPECT_FALSE(libevdev_has_event_code(dev, EV_KEY, BTN_LEFT));
  // The whole type must be gone, not only its one axis.
  EXPECT_FALSE(libevdev_has_event_type(dev, EV_REL));
  for (unsigned k : {unsigned{BTN_TRIGGER}, unsigned{BTN_BASE6}, unsigned{BTN_DPAD_UP},
                     unsigned{BTN_TRIGGER_HAPPY1}, unsigned{BTN_GEAR_UP}})
    EXPECT_TRUE(libevdev_has_event_code(dev, EV_KEY, k)) << "a controller's button " << k;
  EXPECT_TRUE(libevdev_has_event_code(dev, EV_ABS, ABS_X));
  // 63 keys from the loop, and KEY_POWER, KEY_SYSRQ, BTN_LEFT and REL_X: 67 names. The exact size
  // shows that nothing is named twice and no controller code is among them.
  EXPECT_EQ(left.size(), static_cast<std::size_t>(KEY_F5 - KEY_ESC + 1 + 4));
  libevdev_free(dev);
}
