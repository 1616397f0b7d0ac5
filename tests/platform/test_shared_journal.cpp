// The journal of a setting every program shares (a wheel's range, a pad's
// lights, the gain): however many copies change it and in whatever order
// they end, by letting go or killed, what comes back is what there was
// before the first changed it, once the last is gone.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/dinput/evdev/led_settings.h"
#include "platform/dinput/evdev/settings_journal.h"
#include "platform/dinput/evdev/wheel_settings.h"

namespace {

using dinput::evdev::TSharedEntry;
using dinput::evdev::TSharedJournal;

constexpr const char* kDevice = "/sys/devices/pci0000:00/0003:046D:C29A.0001";

class SharedJournal : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/axiscope-journal-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    Dir = dir;
    Path = Dir + "/0003:046D:C29A.0001.wheel";
  }
  void TearDown() override {
    unlink(Path.c_str());
    rmdir(Dir.c_str());
  }
  // A copy of the program, as `pid`, over the shared folder.
  TSharedJournal Copy(long pid) {
    return TSharedJournal(
        Path, "tamric-axiscope wheel 1", 1024,
        [](const std::string& device, const std::string& values) {
          return device == kDevice && values.rfind("set range ", 0) == 0;
        },
        [this](long holder) { return Live.count(holder) != 0; }, pid);
  }
  static int RangeIn(const TSharedEntry& entry) { return std::atoi(entry.Values.c_str() + 10); }

  std::string Dir, Path;
  std::set<long> Live;
  int Range = 900;  // the wheel's, as every program sees it
};

TEST_F(SharedJournal, TheFirstHoldersValueComesBackWhateverTheOrderOfEnding) {
  for (int holders : {2, 3}) {
    std::vector<int> order(static_cast<std::size_t>(holders));
    for (int i = 0; i < holders; ++i) order[static_cast<std::size_t>(i)] = i;
    do {
      // Each ending is a let-go (a signal, the window closed) or a kill -9.
      for (int killed = 0; killed < (1 << holders); ++killed) {
        std::string trace = std::to_string(holders) + " holders, ending";
        Range = 900;
        for (int i = 0; i < holders; ++i) {
          const long pid = 1000 + i;
          Live.insert(pid);
          ASSERT_TRUE(
              Copy(pid).Join(kDevice, [&] { return "set range " + std::to_string(Range) + "\n"; }));
          Range = 540 - 100 * i;  // each sets its own
        }
        for (int who : order) {
          const long pid = 1000 + who;
          const bool kill9 = (killed >> who) & 1;
          trace += std::string(" ") + (kill9 ? "kill-" : "term-") + std::to_string(who);
          Live.erase(pid);
          if (kill9) continue;
          TSharedEntry back;
          const bool last = Live.empty();
          TSharedJournal copy = Copy(pid);
          Live.insert(pid);  // still running while it lets go
          const bool putBack = copy.Leave(back);
          Live.erase(pid);
          EXPECT_EQ(putBack, last) << trace << ": only the last live holder puts back";
          if (putBack) Range = RangeIn(back);
        }
        // A copy that starts later puts right what the killed left.
        TSharedEntry back;
        if (Copy(2000).Recover(kDevice, back)) Range = RangeIn(back);
        EXPECT_EQ(Range, 900) << trace;
        EXPECT_NE(access(Path.c_str(), F_OK), 0) << trace << ": no entry is left";
      }
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

TEST_F(SharedJournal, AKeptChangeStaysAndAStrangersEntryIsNotBelieved) {
  Live = {1000, 1001};
  ASSERT_TRUE(Copy(1000).Join(kDevice, [] { return std::string("set range 900\n"); }));
  ASSERT_TRUE(Copy(1001).Join(kDevice, [] { return std::string("set range 540\n"); }));
  Copy(1000).Keep();
  Live.erase(1000);
  TSharedEntry back;
  ASSERT_TRUE(Copy(1001).Leave(back)) << "the other still held it: its let-go puts back";
  EXPECT_EQ(RangeIn(back), 900);
  // Kept by the last holder: nothing to put back, no entry left.
  ASSERT_TRUE(Copy(1001).Join(kDevice, [] { return std::string("set range 900\n"); }));
  Copy(1001).Keep();
  EXPECT_NE(access(Path.c_str(), F_OK), 0);
  // An entry of another device, or whose values are not the kind's, is no entry.
  for (const char* text :
       {"tamric-axiscope wheel 1\nholder 7\ndevice /sys/devices/other\nset range 1\n",
        "tamric-axiscope wheel 1\nholder 7\ndevice /sys/devices/pci0000:00/"
        "0003:046D:C29A.0001\nrun /bin/sh\n",
        "tamric-axiscope wheel 1\ndevice /sys/devices/pci0000:00/"
        "0003:046D:C29A.0001\nset range 1\n"}) {
    FILE* f = std::fopen(Path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text, f);
    std::fclose(f);
    EXPECT_FALSE(Copy(2000).Recover(kDevice, back)) << text;
  }
}

// The rules proposed for the lights and the wheel's settings give their
// files to the desktop's users (plugdev, 0664), not to every account.
TEST(SharedSettingsRules, GiveTheFilesToPlugdevNotToEveryone) {
  const struct {
    std::string Rule, Match, Files;
  } rules[] = {
      {dinput::evdev::LedsRule("/sys/devices/pci0000:00/usb1/1-1/1-1:1.3/0003:054C:0CE6.0003"),
       "SUBSYSTEM==\"leds\", KERNELS==\"0003:054C:0CE6.*\"",
       " %S%p/brightness %S%p/multi_intensity"},
      {dinput::evdev::WheelSettingsRuleOf("/sys/devices/pci0000:00/usb1/1-1/0003:046D:C29A.0001"),
       "ENV{HID_ID}==\"0003:0000046D:0000C29A\"", " %S%p/range %S%p/combine_pedals"},
  };
  for (const auto& r : rules) {
    EXPECT_NE(r.Rule.find(r.Match), std::string::npos) << r.Rule;
    EXPECT_NE(r.Rule.find("RUN+=\"/bin/chgrp plugdev" + r.Files + "\""), std::string::npos)
        << r.Rule;
    EXPECT_NE(r.Rule.find("RUN+=\"/bin/chmod 0664" + r.Files + "\""), std::string::npos) << r.Rule;
    EXPECT_EQ(r.Rule.find("0666"), std::string::npos) << r.Rule;
    EXPECT_NE(r.Rule.find("# to the group plugdev"), std::string::npos) << "said beside the rule";
  }
  EXPECT_EQ(dinput::evdev::LedsRule("/sys/devices/not-a-hid-device"), "");
}

}  // namespace
