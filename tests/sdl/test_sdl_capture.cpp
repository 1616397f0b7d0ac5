// Guided capture: each step answered by the first raw control that moves
// from rest, as SDL numbers it, with sticks, triggers, half axes, hats and
// buttons told apart; skip, undo and redo walk the answers.
#include <gtest/gtest.h>

#include <cmath>

#include "sdl/Capture.h"

namespace {

// A pad at rest: 4 buttons, two stick axes in the middle (-32768..32767),
// a trigger at its low end (0..255), one hat.
sdl::TRawState Rest() {
  sdl::TRawState s;
  s.Buttons.assign(4, false);
  s.Axes = {{0, -32768, 32767}, {0, -32768, 32767}, {0, 0, 255}};
  s.Hats = {0};
  return s;
}

std::string Answer(const std::vector<sdl::TCaptureStep>& steps,
                   const std::function<void(sdl::TRawState&)>& move,
                   const sdl::TRawState& rest = Rest()) {
  sdl::TCapture c(steps);
  c.Rest(rest);
  sdl::TRawState s = rest;
  move(s);
  if (!c.Look(s) || c.Bindings().empty()) return "";
  const sdl::TBinding b = c.Bindings()[0];
  return sdl::TargetText(b) + ":" + sdl::SourceText(b);
}

}  // namespace

TEST(SdlCapture, EachKindOfControlAnswersAsSdlWritesIt) {
  const auto step = [](const char* target) { return std::vector<sdl::TCaptureStep>{{target, ""}}; };
  sdl::TRawState centredTrigger = Rest();
  centredTrigger.Axes[2] = {0, -32768, 32767};
  const struct {
    const char* Name;
    const char* Target;
    std::function<void(sdl::TRawState&)> Move;
    sdl::TRawState RestState;
    const char* Expected;
  } cases[] = {
      {"a button", "a", [](auto& s) { s.Buttons[2] = true; }, Rest(), "a:b2"},
      {"a hat direction", "dpleft", [](auto& s) { s.Hats[0] = 8; }, Rest(), "dpleft:h0.8"},
      {"a d-pad of axes", "dpleft", [](auto& s) { s.Axes[0].Value = -32768; }, Rest(),
       "dpleft:-a0"},
      {"a stick to the left", "leftx", [](auto& s) { s.Axes[0].Value = -30000; }, Rest(),
       "leftx:a0"},
      {"a stick the other way round", "lefty", [](auto& s) { s.Axes[1].Value = 32767; }, Rest(),
       "lefty:a1~"},
      {"a trigger", "lefttrigger", [](auto& s) { s.Axes[2].Value = 255; }, Rest(),
       "lefttrigger:a2"},
      {"a trigger as a button", "lefttrigger", [](auto& s) { s.Buttons[3] = true; }, Rest(),
       "lefttrigger:b3"},
      {"a trigger as half an axis", "righttrigger", [](auto& s) { s.Axes[2].Value = -32768; },
       centredTrigger, "righttrigger:-a2"},
      {"a button for half a stick", "leftx", [](auto& s) { s.Buttons[0] = true; }, Rest(),
       "-leftx:b0"},
      {"too small a move", "leftx", [](auto& s) { s.Axes[0].Value = -5000; }, Rest(), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Answer(step(c.Target), c.Move, c.RestState), c.Expected) << c.Name;
}

// A control answers once, after everything came back to rest; a control
// already given is not taken again; skip, undo and redo.
TEST(SdlCapture, StepsAreWalkedWithSkipUndoAndRedo) {
  sdl::TCapture c({{"a", ""}, {"b", ""}, {"x", ""}, {"leftx", ""}});
  c.Rest(Rest());
  sdl::TRawState s = Rest();
  s.Buttons[0] = true;
  ASSERT_TRUE(c.Look(s));
  EXPECT_EQ(c.Current()->Target, "b");
  EXPECT_FALSE(c.Look(s)) << "still held: b0 answers nothing more";
  s.Buttons[0] = false;
  EXPECT_FALSE(c.Look(s));
  s.Buttons[0] = true;
  EXPECT_FALSE(c.Look(s)) << "b0 is a already";
  s.Buttons[1] = true;
  ASSERT_TRUE(c.Look(s)) << "another control answers while the first is still held";
  s.Buttons[0] = s.Buttons[1] = false;
  c.Skip();  // x
  EXPECT_EQ(c.Current()->Target, "leftx");
  ASSERT_TRUE(c.Undo());
  EXPECT_EQ(c.Current()->Target, "x");
  ASSERT_TRUE(c.Undo());
  EXPECT_EQ(c.Current()->Target, "b");
  EXPECT_EQ(c.Bindings().size(), 1u);
  ASSERT_TRUE(c.Redo());
  EXPECT_EQ(c.Current()->Target, "x");
  EXPECT_EQ(c.Bindings().size(), 2u);
  s = Rest();
  c.Look(s);
  s.Axes[0].Value = -32768;
  ASSERT_TRUE(c.Look(s)) << "x answered by the stick's left half";
  EXPECT_FALSE(c.Redo()) << "a new answer ends what could be redone";
  s = Rest();
  c.Look(s);
  s.Axes[0].Value = -32768;
  EXPECT_FALSE(c.Look(s)) << "the axis is x's half already";
  s.Axes[0].Value = 0;
  s.Axes[1].Value = -32768;
  ASSERT_TRUE(c.Look(s));
  EXPECT_TRUE(c.Done());
  EXPECT_EQ(sdl::MappingLine(c.Result("03000000000000000000000000000000", "Pad")),
            "03000000000000000000000000000000,Pad,a:b0,b:b1,x:-a0,leftx:a1,platform:Linux,");
}

// With a clock, an axis answers only with a move that began after it rested
// still at its rest: a stick that turns by itself never answers, one a
// hand lets rest and then pushes does, and one pushed a moment after it
// came back must come back and rest first.
TEST(SdlCapture, AnAxisAnswersOnlyAMoveThatBeganAfterARest) {
  sdl::TCapture c(std::vector<sdl::TCaptureStep>{{"leftx", ""}});
  sdl::TRawState s = Rest();
  s.TimeUs = 1000000;
  c.Rest(s);
  // The demo pad's left stick: around its gate every 5 s, a report every 4 ms.
  for (int i = 1; i <= 750; ++i) {
    s.TimeUs += 4000;
    const double a = 2 * M_PI * i * 0.004 / 5.0;
    s.Axes[0].Value = static_cast<int>(29490 * std::cos(a));
    s.Axes[1].Value = static_cast<int>(29490 * std::sin(a));
    ASSERT_FALSE(c.Look(s)) << "a stick already turning, at " << i * 4 << " ms";
  }
  // Let go: back at rest. Pushed 100 ms later, it had not rested long
  // enough; held there, it does not answer either.
  s.Axes = Rest().Axes;
  s.TimeUs += 4000;
  EXPECT_FALSE(c.Look(s));
  s.TimeUs += 100000;
  s.Axes[0].Value = -30000;
  EXPECT_FALSE(c.Look(s)) << "pushed before it rested";
  s.TimeUs += 500000;
  s.Axes[0].Value = -30500;
  EXPECT_FALSE(c.Look(s)) << "held out";
  // Back to rest for a while (a device at rest sends nothing), then pushed.
  s.Axes[0].Value = 0;
  s.TimeUs += 4000;
  EXPECT_FALSE(c.Look(s));
  s.TimeUs += 300000;
  s.Axes[0].Value = -10000;  // on its way out
  EXPECT_FALSE(c.Look(s));
  s.TimeUs += 4000;
  s.Axes[0].Value = -30000;
  ASSERT_TRUE(c.Look(s)) << "rested, then pushed";
  EXPECT_EQ(sdl::TargetText(c.Bindings()[0]) + ":" + sdl::SourceText(c.Bindings()[0]), "leftx:a0");
}
