// Tuning a controller's axes: the field syntax of udev's EVDEV_ABS_ lines,
// the values the kernel would misread, the hwdb block and the file it goes
// into (other blocks kept byte for byte), and what the privileged mode
// accepts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QString>
#include <cerrno>
#include <cstdlib>
#include <map>

#include "platform/dinput/axis_tune.h"
#include "platform/dinput/evdev/defaults.h"
#include "platform/dinput/native.h"
#include "platform/dinput/sim/sim_backend.h"
#include "platform/safe_file.h"
#include "tune/Hwdb.h"
#include "tune/HwdbInstaller.h"
#include "tune/Install.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace {

using dinput::TAxisTune;
using dinput::TAxisValues;

// The fields run minimum, maximum, resolution, fuzz, flat. Parsing only records which were given;
// `Over` then fills the empty ones from the values in force.
TEST(AxisTune, FieldsInUdevsOrderEmptyOnesKept) {
  // The resolution, fuzz and flat differ from one another and from zero, so a field put in the
  // wrong place changes the result.
  const TAxisValues now{0, 1023, 12, 3, 63};
  const struct {
    const char* Text;
    TAxisValues After;
  } good[] = {
      {":::0:0", {0, 1023, 12, 0, 0}},
      {"10:1000:::", {10, 1000, 12, 3, 63}},
      {"-512:511:0:0:0", {-512, 511, 0, 0, 0}},
      {"::::", now},
  };
  // An empty field and a written 0 are different things: ":::0:0" over 0, 1023, 12, 3, 63 keeps
  // the first three and sets fuzz and flat to 0.
  for (const auto& c : good) {
    TAxisTune t;
    std::string error;
    ASSERT_TRUE(dinput::ParseAxisTune(c.Text, t, error)) << c.Text << ": " << error;
    EXPECT_EQ(t.Over(now), c.After) << c.Text;
  }
  // Four colons are required, no more and no fewer, and a field is a plain decimal integer that
  // fits: blanks, fractions, hex and overflowing numbers are refused. Each refusal must also leave
  // a reason for the user.
  for (const char* bad :
       {"", "0:0", "1:2:3:4:5:6", "a::::", "::: 0:0", "1.5::::", "99999999999::::", "0x10::::"}) {
    TAxisTune t;
    std::string error;
    EXPECT_FALSE(dinput::ParseAxisTune(bad, t, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

TEST(AxisTune, ValuesTheKernelWouldMisreadAreRefused) {
  // An empty string means the values are accepted; otherwise the string is the complaint.
  EXPECT_EQ(dinput::CheckAxisValues({0, 255, 0, 0, 15}), "");
  EXPECT_EQ(dinput::CheckAxisValues({-32768, 32767, 0, 16, 128}), "");
  // Each entry breaks one rule: a range upside down, then a negative resolution, fuzz and flat,
  // then a fuzz of 256 and a flat of 300 on an axis whose range is only 255 wide.
  for (const TAxisValues& v : {TAxisValues{300, 200, 0, 0, 0}, TAxisValues{0, 255, -1, 0, 0},
                               TAxisValues{0, 255, 0, -1, 0}, TAxisValues{0, 255, 0, 0, -5},
                               TAxisValues{0, 255, 0, 256, 0}, TAxisValues{0, 255, 0, 0, 300}})
    EXPECT_NE(dinput::CheckAxisValues(v), "") << dinput::AxisValuesText(v);
}

// The defaults file lives in the user's state folder, where a hand or a
// stray tool may have edited it: read only as the kernel would keep it.
TEST(AxisTune, TheDefaultsFileIsTakenOnlyAsTheKernelWouldKeepIt) {
  // The identity and plug lines match what the calls below ask for, so a refusal of head plus one
  // line can only come from that line.
  const std::string head =
      "tamric-axiscope defaults 1\nidentity usb:1234:5678\nplug boot input17\n";
  std::map<unsigned, TAxisValues> values;
  // An abs line holds the decimal axis code, then the five values in udev's order: "abs 1 -512 511
  // 12 0 0" is axis 1 with resolution 12.
  ASSERT_TRUE(dinput::evdev::ParseDefaults(head + "abs 0 0 1023 0 3 63\nabs 1 -512 511 12 0 0\n",
                                           "usb:1234:5678", "boot input17", values));
  EXPECT_EQ(values.at(0), (TAxisValues{0, 1023, 0, 3, 63}));
  EXPECT_EQ(values.at(1), (TAxisValues{-512, 511, 12, 0, 0}));
  // The wrapping cases would look harmless if cut to 32 bits: -4294967291 + 4294967296 = 5, and
  // 4294967296 becomes 0. Code 64 is one past the kernel's last axis code, 0x3f.
  const struct {
    const char* Name;
    std::string Text;
  } refused[] = {
      {"a resolution that would wrap to 5", head + "abs 0 0 1023 -4294967291 0 0\n"},
      {"a minimum that would wrap to 0", head + "abs 0 4294967296 1023 0 0 0\n"},
      {"a maximum past 32 bits", head + "abs 0 0 2147483648 0 0 0\n"},
      {"a range upside down", head + "abs 0 5000 -5000 0 0 0\n"},
      {"a fuzz wider than the range", head + "abs 0 0 10 0 11 0\n"},
      {"a code that does not exist", head + "abs 64 0 10 0 0 0\n"},
      {"a number too long for any type", head + "abs 0 0 99999999999999999999 0 0 0\n"},
      {"a line cut short", head + "abs 0 0 1023\n"},
      {"another plug-in's",
       "tamric-axiscope defaults 1\nidentity usb:1234:5678\nplug boot input16\n"},
  };
  for (const auto& c : refused) {
    values.clear();
    EXPECT_FALSE(dinput::evdev::ParseDefaults(c.Text, "usb:1234:5678", "boot input17", values))
        << c.Name;
  }
}

TEST(Hwdb, TheBlockIsUdevsOwnForm) {
  // The name comes from the device. A raw line feed in it would end the comment line and let the
  // rest be read as hwdb text, so control bytes must come out as \x0A and \x1B.
  const std::string block = tune::HwdbBlock(
      "Thrust\nmaster\x1b[2J T.16000M", 0x03, 0x044f, 0xb10a,
      {{0x00, {0, 16383, 0, 0, 0}}, {0x07, {0, 255, 0, 0, 0}}, {0x28, {-10, 10, 5, 1, 2}}});
  // The ids are four upper-case hex digits each, as hwdb matching is case-sensitive, and "e*"
  // leaves the version open. Axis codes are two hex digits, the values decimal.
  EXPECT_EQ(block,
            "# Thrust\\x0Amaster\\x1B[2J T.16000M\n"
            "evdev:input:b0003v044FpB10Ae*\n"
            " EVDEV_ABS_00=0:16383:0:0:0\n"
            " EVDEV_ABS_07=0:255:0:0:0\n"
            " EVDEV_ABS_28=-10:10:5:1:2\n");
  // What the writer makes must pass the privileged mode's own check, so a change to either form
  // has to be made in both.
  std::string error;
  EXPECT_TRUE(tune::CheckHwdbFile(block, error)) << error;
}

TEST(Hwdb, AFilesOtherBlocksAreKeptByteForByte) {
  const std::string other =
      "# Pedals\nevdev:input:b0003v1DD2p100Ce*\n EVDEV_ABS_02=0:4095:0:0:0\n\n"
      "# Throttle\nevdev:input:b0003v044FpB687e*\n EVDEV_ABS_05=0:1023:0:0:0\n"
      " EVDEV_ABS_06=0:1023:0:0:0\n\n"
      "# Wheel\nevdev:input:b0003v046DpC24Fe*\n EVDEV_ABS_00=0:65535:0:0:0\n";
  // The new block tunes one axis where the old one had two. The block is replaced whole, so the
  // old EVDEV_ABS_06 line must go and not linger.
  const std::string block =
      "# Throttle\nevdev:input:b0003v044FpB687e*\n EVDEV_ABS_05=0:1000:0:0:0\n";
  const std::string merged = tune::MergeHwdb(other, block);
  EXPECT_EQ(merged, "# Pedals\nevdev:input:b0003v1DD2p100Ce*\n EVDEV_ABS_02=0:4095:0:0:0\n\n" +
                        block +
                        "\n# Wheel\nevdev:input:b0003v046DpC24Fe*\n EVDEV_ABS_00=0:65535:0:0:0\n");
  EXPECT_EQ(tune::MergeHwdb(merged, block), merged) << "the same block twice is one block";
  const std::string added = "# Stick\nevdev:input:b0003v231Dp0200e*\n EVDEV_ABS_00=0:4095:0:0:0\n";
  // A block for a device not yet in the file goes to the end after one blank line; an empty file
  // gets no blank line first.
  EXPECT_EQ(tune::MergeHwdb(other, added), other + "\n" + added);
  EXPECT_EQ(tune::MergeHwdb("", added), added);
  // A file without a final line end keeps its bytes and gets one.
  EXPECT_EQ(tune::MergeHwdb("# note", added), "# note\n\n" + added);
}

TEST(Hwdb, ThePrivilegedModeWritesNothingButEvdevBlocks) {
  std::string error;
  EXPECT_TRUE(tune::CheckHwdbFile("", error));
  const struct {
    const char* Text;
    const char* Line;
  } refused[] = {
      {"evdev:input:b0003v044FpB687e*\n KEYBOARD_KEY_70039=esc\n", "line 2"},
      {"evdev:name:*:dmi:*\n EVDEV_ABS_00=0:1:0:0:0\n", "line 1"},
      {" EVDEV_ABS_00=0:1:0:0:0\n", "line 1"},
      {"evdev:input:b0003v044FpB687e*\n EVDEV_ABS_00=0:1:0:0:0;rm -rf /\n", "line 2"},
      {"# ok\n# bell \x07\n", "line 2"},
      {"evdev:input:b0003v044FpB687e*\nevdev:input:b0003v1DD2p100Ce*\n", "line 2"},
      {"id-input:modalias:input:b0003v044FpB687e*\n ID_INPUT_KEY=1\n", "line 1"},
  };
  for (const auto& c : refused) {
    error.clear();
    EXPECT_FALSE(tune::CheckHwdbFile(c.Text, error)) << c.Text;
    // `rfind` with position 0 looks only at the start, so this asks whether the message begins
    // with the line number.
    EXPECT_EQ(error.rfind(c.Line, 0), 0u) << error;
  }
  // These 307200 bytes are all printable and start like a comment, yet the file must be refused.
  EXPECT_FALSE(tune::CheckHwdbFile(std::string(300 * 1024, '#'), error));
}

TEST(Hwdb, TheIdInputFileHoldsNothingButJoystickMarks) {
  std::string error;
  const std::string block = "# Pedals\n" + tune::InputIdMatch(0x03, 0x0D0D, 0x0E0E) +
                            "\n ID_INPUT=1\n ID_INPUT_JOYSTICK=1\n ID_INPUT_ACCELEROMETER=0\n";
  // Unlike the evdev match, this one has no "e" before the star.
  EXPECT_EQ(tune::InputIdMatch(0x03, 0x0D0D, 0x0E0E), "id-input:modalias:input:b0003v0D0Dp0E0E*");
  EXPECT_TRUE(tune::CheckInputIdHwdbFile(block, error)) << error;
  // Merging must recognise id-input matches too, and its result must still pass the check.
  EXPECT_TRUE(tune::CheckInputIdHwdbFile(tune::MergeHwdb(block, block), error)) << error;
  // The two files have separate rules: an evdev block is refused here just as an id-input block is
  // refused in the other. A joystick mark may be set to 1 but not to 0.
  const struct {
    const char* Text;
    const char* Line;
  } refused[] = {
      {"id-input:modalias:input:b0003v0D0Dp0E0E*\n ID_INPUT_KEYBOARD=1\n", "line 2"},
      {"id-input:modalias:input:b0003v0D0Dp0E0E*\n ID_INPUT_JOYSTICK=0\n", "line 2"},
      {"id-input:modalias:*\n ID_INPUT=1\n", "line 1"},  // every device at once
      {"evdev:input:b0003v044FpB687e*\n EVDEV_ABS_00=0:1:0:0:0\n", "line 1"},
      {" ID_INPUT=1\n", "line 1"},
  };
  for (const auto& c : refused) {
    error.clear();
    EXPECT_FALSE(tune::CheckInputIdHwdbFile(c.Text, error)) << c.Text;
    EXPECT_EQ(error.rfind(c.Line, 0), 0u) << error;
  }
}

TEST(Hwdb, TwinsGetARuleOnTheirPhysicalPath) {
  // Twins share vendor and product, so only ID_PATH tells them apart. The quote in the path is
  // dropped, since it would end the rule's string early; the keyboard builtin then applies the
  // EVDEV_ABS_ property.
  EXPECT_EQ(tune::UdevRuleFor("pci-0000:00:14.0-usb-0:2:1.0\"x", {{0x02, {0, 255, 0, 0, 0}}}),
            "ACTION==\"add|change\", SUBSYSTEM==\"input\", KERNEL==\"event*\", "
            "ENV{ID_PATH}==\"pci-0000:00:14.0-usb-0:2:1.0x\", ENV{EVDEV_ABS_02}=\"0:255:0:0:0\", "
            "RUN{builtin}+=\"keyboard\"\n");
}

// On a controller: a refused tune changes nothing; a tune changes what every
// reader of the native side sees, and the defaults are the values before.
TEST(Tune, ARefusedTuneChangesNothingAndDefaultsComeBack) {
  dinput::TSimBackend backend;
  auto c = backend.Add("Throttle", 1, 2);
  // Here fuzz 3 and flat 63 follow the maximum directly, while `TAxisValues` has the resolution in
  // between: the same axis reads 0, 1023, 0, 3, 63 below.
  c->NativeAxes = {{0x06, "ABS_THROTTLE", 6, 0, 1023, 3, 63, 0}};
  IDirectInputDevice8A* device = nullptr;
  ASSERT_EQ(backend.CreateDevice(c->Instance, &device), DI_OK);
  dinput::INativeSource* source = dinput::NativeSourceOf(device);
  dinput::IAxisTuning* tuning = dinput::TuningOf(device);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(tuning, nullptr);
  TAxisTune bad;
  // Only the minimum is given, so the check has to run on the merged values: 2000 over a maximum
  // of 1023 is upside down, though 2000 alone is a valid number.
  bad.Min = 2000;
  EXPECT_EQ(tuning->TuneAxis(0x06, bad).Error, EINVAL);
  EXPECT_EQ(tuning->TuneAxis(0x00, TAxisTune{}).Error, EINVAL) << "an axis it lacks";
  EXPECT_EQ(source->NativeInfo().Axes[0].Values(), (TAxisValues{0, 1023, 0, 3, 63}));
  TAxisTune t;
  // A field set to 0 is a value to apply, unlike one left unset, which keeps the axis's own.
  t.Fuzz = 0;
  t.Flat = 0;
  EXPECT_EQ(tuning->TuneAxis(0x06, t).Reason, "");
  EXPECT_EQ(source->NativeInfo().Axes[0].Values(), (TAxisValues{0, 1023, 0, 0, 0}));
  // The defaults are keyed by axis code and must still hold the fuzz and flat from before the
  // accepted tune.
  EXPECT_EQ(tuning->Defaults().at(0x06), (TAxisValues{0, 1023, 0, 3, 63}));
  device->Release();
}

}  // namespace

// Without polkit the merged hwdb file is handed to the user to install: it
// goes into the program's own folder, which only this user controls, by a
// new file renamed into place; never under a fixed name in a shared folder
// another account could have taken (a file of its own, a link to the
// user's), and not at all where the folder is not the user's alone.
TEST(HwdbInstaller, TheFileToInstallIsWrittenOnlyIntoAFolderOfTheUsersOwn) {
  if (tune::PkexecAvailable()) GTEST_SKIP() << "polkit is here: the privileged mode would run";
  // `mkdtemp` writes the chosen name over the X's, so this must be a writable array.
  char base[] = "/tmp/hwdb-test-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  const std::string runtime = base;
  const char* was = std::getenv("XDG_RUNTIME_DIR");
  // The value is copied because `setenv` may invalidate the pointer; afterwards `was` only tells
  // whether the variable was set at all.
  const std::string before = was ? was : "";
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  const std::string target = runtime + "/etc-61-tamric-axiscope.hwdb";
  const std::string block = "evdev:input:b0003v1234p5678*\n EVDEV_ABS_00=0:1023:0:0:0\n";
  {
    THwdbInstaller installer;
    QString text;
    ASSERT_EQ(installer.Start(target.c_str(), block, "/dev/input/event9", text),
              THwdbInstaller::EStart::Manual)
        << text.toStdString();
    const std::string saved = runtime + "/tamric-axiscope/etc-61-tamric-axiscope.hwdb";
    EXPECT_TRUE(text.contains(QString::fromStdString(saved))) << text.toStdString();
    struct stat st {};
    // `lstat` does not follow a link, so a link planted at this name would fail the regular-file
    // check.
    ASSERT_EQ(lstat(saved.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0077, 0u) << "the user's alone";
    EXPECT_EQ(st.st_uid, getuid());
    std::string written;
    ASSERT_EQ(ReadFileBounded(saved, 1 << 20, written), 0);
    EXPECT_NE(written.find("EVDEV_ABS_00=0:1023:0:0:0"), std::string::npos) << written;
    // Only the file goes. Its folder stays for the next block, whose last check relies on the file
    // being absent beforehand.
    unlink(saved.c_str());
  }
  {
    // A folder others may write into (another account made it first): no
    // file goes there.
    const std::string shared = runtime + "/tamric-axiscope";
    // The mode is the only thing changed since the first run succeeded, so it alone must turn
    // Manual into Failed.
    ASSERT_EQ(chmod(shared.c_str(), 0777), 0);
    THwdbInstaller installer;
    QString text;
    EXPECT_EQ(installer.Start(target.c_str(), block, "/dev/input/event9", text),
              THwdbInstaller::EStart::Failed);
    EXPECT_TRUE(text.contains(QStringLiteral("no folder only this user controls")))
        << text.toStdString();
    EXPECT_NE(access((shared + "/etc-61-tamric-axiscope.hwdb").c_str(), F_OK), 0);
    rmdir(shared.c_str());
  }
  if (was)
    setenv("XDG_RUNTIME_DIR", before.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
  // `rmdir` removes only an empty folder, so the program's own folder has to be gone first.
  rmdir(runtime.c_str());
}
