// The pad a game sees: each kind of binding applied to a raw state as SDL
// applies it.
#include <gtest/gtest.h>
#include <linux/input.h>

#include "sdl/PadState.h"

namespace {

sdl::TRawState Raw() {
  sdl::TRawState s;
  s.Buttons.assign(4, false);
  s.Axes = {{0, -32768, 32767}, {0, -32768, 32767}, {0, 0, 255}, {0, -32768, 32767}};
  s.Hats = {0};
  return s;
}

}  // namespace

TEST(SdlPad, EachBindingIsAppliedAsSdlAppliesIt) {
  sdl::TMapping m;
  ASSERT_EQ(
      sdl::ParseMapping("03000000000000000000000000000000,Pad,a:b0,dpup:h0.1,dpleft:-a3,leftx:a0,"
                        "lefty:a1~,lefttrigger:a2,righttrigger:+a3,-rightx:b1,+rightx:b2,",
                        m),
      "");
  sdl::TRawState s = Raw();
  sdl::TPadState pad = sdl::ApplyMapping(m, s);
  EXPECT_FALSE(pad.Buttons.at("a"));
  EXPECT_NEAR(pad.Axes.at("lefttrigger"), 0, 1e-9) << "a trigger at rest";
  s.Buttons[0] = true;
  s.Hats[0] = 1 | 2;  // up and right
  s.Axes[0].Value = 32767;
  s.Axes[1].Value = 32767;
  s.Axes[2].Value = 255;
  s.Axes[3].Value = -32768;
  s.Buttons[1] = true;
  pad = sdl::ApplyMapping(m, s);
  EXPECT_TRUE(pad.Buttons.at("a"));
  EXPECT_TRUE(pad.Buttons.at("dpup")) << "a hat direction among several";
  EXPECT_TRUE(pad.Buttons.at("dpleft")) << "half an axis past its middle";
  EXPECT_FALSE(pad.Buttons.at("dpdown"));
  EXPECT_NEAR(pad.Axes.at("leftx"), 1, 1e-9);
  EXPECT_NEAR(pad.Axes.at("lefty"), -1, 1e-9) << "inverted";
  EXPECT_NEAR(pad.Axes.at("lefttrigger"), 1, 1e-9) << "a whole axis is the trigger's travel";
  EXPECT_NEAR(pad.Axes.at("righttrigger"), 0, 1e-9) << "+a3 at its low end is released";
  EXPECT_NEAR(pad.Axes.at("rightx"), -1, 1e-9) << "a button for the left half of a stick";
  s.Axes[3].Value = 32767;
  s.Buttons[1] = false;
  s.Buttons[2] = true;
  pad = sdl::ApplyMapping(m, s);
  EXPECT_NEAR(pad.Axes.at("righttrigger"), 1, 1e-9);
  EXPECT_NEAR(pad.Axes.at("rightx"), 1, 1e-9);
}

// The capture fed from the device's frames: a button let go, the step
// undone and the button pressed again, all between two looks, answers
// again (the newest frame alone shows it held throughout, and the capture
// would wait for a release it never saw).
TEST(SdlPad, ACaptureFedEveryFrameSeesAButtonLetGoBetweenTwoLooks) {
  dinput::TNativeInfo info;
  info.Buttons = {BTN_SOUTH, BTN_EAST};
  const sdl::TSdlLayout layout = sdl::SdlLayoutOf(info);
  dinput::TFrameRing ring;
  sdl::TCapture capture({{"a", "press A"}, {"b", "press B"}});
  sdl::TCaptureFeed feed;
  std::vector<std::string> taken;
  const auto look = [&] {
    feed.Feed(capture, ring, info, layout,
              [&](const sdl::TBinding& b) { taken.push_back(sdl::SourceText(b)); });
  };
  look();  // at rest
  dinput::TFrame f{};
  f.Buttons[0] = 1;  // the first button down
  ring.Push(f);
  look();
  ASSERT_EQ(taken, std::vector<std::string>{"b0"});
  f.Buttons[0] = 0;
  ring.Push(f);
  ASSERT_TRUE(capture.Undo());
  f.Buttons[0] = 1;
  ring.Push(f);
  look();
  EXPECT_EQ(taken, (std::vector<std::string>{"b0", "b0"}));
  EXPECT_EQ(capture.At(), 1u);
}
