// The report on a real driver: a DualSense on hid-playstation (uhid). Its
// figures are the ones --info and the pad's controls give, its maintainer's
// section holds the HID descriptor decoded, the node's capabilities and
// the seconds recorded, the motion sensors are measured, and with
// --anonymous the pad's MAC is nowhere in it.
#include <regex>

#include "EvdevFixture.h"
#include "measure/Figures.h"
#include "platform/safe_file.h"

using namespace evdevtest;

TEST_F(Evdev, AReportOfADualSenseHoldsItsFiguresDescriptorAndRecording) {
  if (Program().empty()) GTEST_SKIP() << "AXISCOPE_PROGRAM not set";
  TDualSense pad;
  ASSERT_TRUE(pad.Ok());
  ASSERT_FALSE(WaitForNode(TDualSense::kName, 15000).empty())
      << "hid-playstation did not take the pad";
  ASSERT_FALSE(WaitForNode(std::string(TDualSense::kName) + " Motion Sensors", 5000).empty());
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    for (int i = 0; !stop; ++i) {
      TDualSense::TControls c;
      c.LeftX = i % 2 ? 10 : 250;
      c.L2 = 200;
      c.Buttons = i % 4 == 0 ? 1u << 1 : 0;  // cross, now and then
      pad.Send(c);
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
  });
  {
    TWatcher run({"--report", "0", "--out", "/tmp/ds.html", "--seconds", "2"});
    EXPECT_EQ(run.End(0), 0);
  }
  {
    TWatcher run(
        {"--report", "0", "--out", "/tmp/ds-anonymous.html", "--seconds", "1", "--anonymous"});
    EXPECT_EQ(run.End(0), 0);
  }
  stop = true;
  sender.join();
  figures::TSheet sheet;
  std::string why, html, anonymous;
  ASSERT_TRUE(figures::ReadSheet("/tmp/ds.json", sheet, why)) << why;
  const auto value = [&](const char* key) {
    const figures::TFigure* f = sheet.Find(key);
    EXPECT_NE(f, nullptr) << key;
    return f ? f->Value() : NAN;
  };
  EXPECT_EQ(sheet.Controller.Driver, "playstation");
  EXPECT_EQ(value("axes.ABS_X.min"), 0);
  EXPECT_EQ(value("axes.ABS_X.max"), 255);
  EXPECT_EQ(value("axes.ABS_X.low"), 10) << "what the pad sent";
  EXPECT_EQ(value("axes.ABS_X.high"), 250);
  EXPECT_EQ(value("axes.ABS_Z.high"), 200) << "L2";
  EXPECT_GE(value("buttons.BTN_SOUTH.presses"), 1);
  ASSERT_EQ(ReadFileBounded("/tmp/ds.html", 1 << 22, html), 0);
  for (const char* said : {"Usage Page (0x01)", "Collection (Application)", "Input (Data,Var,Abs)",
                           "N: Sony Interactive Entertainment Wireless Controller",
                           "E: ", "Motion sensors</h2><p class=\"note\">Taken"})
    EXPECT_NE(html.find(said), std::string::npos) << said;
  // What games see is asked after the seconds' recording, not cut by its end.
  for (const char* unsaid : {"could not be asked", "<th>SDL's type</th><td>-</td>"})
    EXPECT_EQ(html.find(unsaid), std::string::npos) << unsaid;
  ASSERT_EQ(ReadFileBounded("/tmp/ds-anonymous.html", 1 << 22, anonymous), 0);
  EXPECT_FALSE(std::regex_search(anonymous, std::regex("[0-9A-Fa-f]{2}(:[0-9A-Fa-f]{2}){5}")))
      << "the pad's MAC";
  EXPECT_TRUE(std::regex_search(html, std::regex("[0-9a-f]{2}(:[0-9a-f]{2}){5}")))
      << "the MAC, unless left out";
  pad.Destroy();
}
