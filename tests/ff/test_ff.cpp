// The terminal's words for an effect, and the kernel's form of the effect
// they make.
#include <gtest/gtest.h>
#include <linux/input.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ff/FfArgs.h"
#include "ff/FfLoop.h"
#include "ff/FfPreview.h"
#include "ff/FfProbe.h"
#include "platform/dinput/evdev/force_feedback.h"
#include "testbed/WheelModel.h"

using dinput::EFfKind;
using dinput::TFfEffect;

namespace {

TFfEffect Parsed(const std::vector<std::string>& words) {
  TFfEffect e;
  const std::string why = ff::ParseEffect(words, e);
  EXPECT_EQ(why, "") << words[0];
  return e;
}

}  // namespace

// The old form (strength, then ms) and the new names, each reaching the
// kernel's effect at its scale.
TEST(FfArgs, WordsBecomeTheKernelsEffect) {
  {
    const ff_effect k = dinput::evdev::KernelEffect(Parsed({"constant", "50", "300"}));
    EXPECT_EQ(k.type, FF_CONSTANT);
    EXPECT_EQ(k.u.constant.level, 0x7FFF / 2);
    EXPECT_EQ(k.replay.length, 300);
    EXPECT_EQ(k.direction, 0x4000) << "along X unless told otherwise";
  }
  {
    const ff_effect k = dinput::evdev::KernelEffect(Parsed(
        {"square", "strength=100", "period=20", "offset=-50", "phase=90", "direction=270",
         "attack=100", "attack-level=0", "fade=200", "fade-level=100", "delay=5", "length=0"}));
    EXPECT_EQ(k.type, FF_PERIODIC);
    EXPECT_EQ(k.u.periodic.waveform, FF_SQUARE);
    EXPECT_EQ(k.u.periodic.magnitude, 0x7FFF);
    EXPECT_EQ(k.u.periodic.period, 20);
    EXPECT_EQ(k.u.periodic.offset, -0x7FFF / 2);
    EXPECT_EQ(k.u.periodic.phase, 0x4000);
    EXPECT_EQ(k.direction, 0xC000);
    EXPECT_EQ(k.u.periodic.envelope.attack_length, 100);
    EXPECT_EQ(k.u.periodic.envelope.fade_length, 200);
    EXPECT_EQ(k.u.periodic.envelope.fade_level, 0x7FFF);
    EXPECT_EQ(k.replay.delay, 5);
    EXPECT_EQ(k.replay.length, 0) << "until stopped";
  }
  // A length of 0 by its place is what length=0 is: until stopped.
  EXPECT_EQ(Parsed({"constant", "60", "0"}).LengthMs, 0);
  {
    const ff_effect k = dinput::evdev::KernelEffect(Parsed({"ramp", "start=-100", "end=100"}));
    EXPECT_EQ(k.type, FF_RAMP);
    EXPECT_EQ(k.u.ramp.start_level, -0x7FFF);
    EXPECT_EQ(k.u.ramp.end_level, 0x7FFF);
  }
  {
    // Both axes, then one: y.NAME changes Y alone.
    const ff_effect k = dinput::evdev::KernelEffect(
        Parsed({"spring", "coefficient=100", "saturation=50", "deadband=10", "y.centre=-100",
                "y.left-coefficient=0"}));
    EXPECT_EQ(k.type, FF_SPRING);
    EXPECT_EQ(k.u.condition[0].right_coeff, 0x7FFF);
    EXPECT_EQ(k.u.condition[0].left_coeff, 0x7FFF);
    EXPECT_EQ(k.u.condition[1].left_coeff, 0);
    EXPECT_EQ(k.u.condition[0].right_saturation, 0xFFFF / 2);
    EXPECT_EQ(k.u.condition[0].deadband, 0xFFFF / 10);
    EXPECT_EQ(k.u.condition[0].center, 0);
    EXPECT_EQ(k.u.condition[1].center, -0x7FFF);
  }
  {
    const ff_effect k = dinput::evdev::KernelEffect(Parsed({"rumble", "40", "strong=0"}));
    EXPECT_EQ(k.type, FF_RUMBLE);
    EXPECT_EQ(k.u.rumble.strong_magnitude, 0);
    EXPECT_EQ(k.u.rumble.weak_magnitude, 0xFFFF * 40 / 100);
  }
  // Every kind has its kernel type, and a periodic one its waveform.
  for (const EFfKind kind : dinput::kFfKinds) {
    const auto [type, waveform] = dinput::evdev::KernelCodes(kind);
    EXPECT_GE(type, FF_EFFECT_MIN) << dinput::FfKindName(kind);
    EXPECT_EQ(waveform != 0, dinput::FfIsPeriodic(kind)) << dinput::FfKindName(kind);
  }
}

TEST(FfArgs, WrongWordsAreRefusedWithTheReason) {
  const struct {
    std::vector<std::string> Words;
    std::string Why;
  } cases[] = {
      {{"wobble"}, "there is no effect called wobble"},
      {{"custom"}, "a custom waveform is played from sample data"},
      {{"constant", "150"}, "strength 150 is not a number from 0 to 100"},
      {{"constant", "50", "70000"}, "length 70000 is not a number from 0 to 65535"},
      // One value said twice, by its place and by its name, or twice by name.
      {{"constant", "20", "500", "length=4000"},
       "length is given twice (500 and length=4000): say it once"},
      {{"sine", "40", "strength=60"}, "strength is given twice (40 and strength=60)"},
      {{"spring", "50", "coefficient=10"}, "coefficient is given twice"},
      {{"sine", "period=20", "period=30"}, "period is given twice"},
      {{"sine", "period=0"}, "period 0 is not a number from 1 to 65535"},
      {{"spring", "coefficient=-101"}, "coefficient -101 is not a number from -100 to 100"},
      {{"rumble", "period=5"}, "rumble has no parameter period (it has: strength length"},
      {{"damper", "direction=90"}, "damper has no parameter direction"},
      {{"constant", "strength=abc"}, "strength abc is not a number from 0 to 100"},
      {{"constant", "50", "300", "400"}, "what is 400? (parameters are name=value)"},
  };
  for (const auto& c : cases) {
    TFfEffect e;
    EXPECT_EQ(ff::ParseEffect(c.Words, e).rfind(c.Why, 0), 0u)
        << c.Words[0] << ": " << ff::ParseEffect(c.Words, e);
  }
}

namespace {

// A device that takes constant forces and springs, holds three effects,
// and counts what is left uploaded.
class TFakeWheel : public dinput::IForceFeedback {
 public:
  dinput::TFfCaps FfCaps() override {
    dinput::TFfCaps caps;
    caps.Supported = true;
    caps.Effects = {"FF_CONSTANT", "FF_SPRING", "FF_DAMPER"};
    caps.Simultaneous = 16;  // what a driver may claim
    caps.Gain = true;
    return caps;
  }
  dinput::TResult FfPlay(const TFfEffect&) override {
    ++Played;
    return {};
  }
  dinput::TResult FfUpload(const TFfEffect& e, int& id) override {
    Tried.insert(e.Kind);
    if (e.Kind != EFfKind::Constant && e.Kind != EFfKind::Spring)
      return dinput::SystemRefused(EINVAL);
    if (Uploaded.size() >= 3) return dinput::SystemRefused(ENOSPC);
    id = Next++;
    Uploaded.push_back(id);
    return {};
  }
  void FfErase(int id) override { std::erase(Uploaded, id); }
  void FfStopAll() override { Uploaded.clear(); }
  bool FfService() override { return false; }
  bool FfGone() override { return false; }
  std::vector<int> Uploaded;
  std::set<EFfKind> Tried;  // every kind ever uploaded
  int Next = 0, Played = 0;
};

}  // namespace

// The report card: each kind accepted or refused with the kernel's reason,
// one the device does not declare never uploaded,
// what the device really holds against what it claims; nothing played,
// nothing left uploaded.
TEST(FfProbe, SaysWhatTheDeviceTakesAndHoldsAndLeavesNothing) {
  TFakeWheel wheel;
  const ff::TFfReportCard card = ff::Probe(wheel);
  EXPECT_EQ(card.Held, 3);
  EXPECT_FALSE(card.HeldAll);
  EXPECT_TRUE(wheel.Uploaded.empty()) << "every effect erased";
  EXPECT_EQ(wheel.Played, 0);
  EXPECT_EQ(wheel.Tried, (std::set<EFfKind>{EFfKind::Constant, EFfKind::Spring, EFfKind::Damper}))
      << "only what it declares is uploaded";
  const std::string text = ff::ReportCardText(card);
  for (const char* line : {"declared: FF_CONSTANT FF_SPRING FF_DAMPER\n", "constant    accepted\n",
                           "spring      accepted\n", "damper      refused: Invalid argument\n",
                           "friction    not declared\n", "sine        not declared\n",
                           "custom      not tried: a custom waveform needs sample data\n",
                           "holds: 16 effects, says the kernel; 3 accepted at once\n",
                           "gain: yes\n", "autocentre: no\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in:\n" << text;
  // A device that takes everything up to the limit may hold more.
  TFakeWheel roomy;
  EXPECT_EQ(ff::Probe(roomy, 2).HeldAll, true);
}

// Forces are held to 30% unless the user lifts the cap; rumble is no force.
TEST(FfArgs, ForcesAreHeldToTheCap) {
  TFfEffect constant = Parsed({"constant", "75", "direction=90"});
  EXPECT_EQ(ff::CapForces(constant), "strength 75% held to the 30% cap");
  // A condition's four saturations at 100%: said once.
  dinput::TFfEffect held;
  held.Kind = dinput::EFfKind::Spring;
  for (auto& axis : held.Axes) axis.LeftSaturation = axis.RightSaturation = 100;
  EXPECT_EQ(ff::CapForces(held), "saturation 100% held to the 30% cap");
  EXPECT_EQ(held.Axes[1].RightSaturation, 30);
  EXPECT_EQ(constant.Strength, 30);
  TFfEffect lifted = Parsed({"ramp", "start=-80", "end=80", "cap=100"});
  EXPECT_EQ(ff::CapForces(lifted), "");
  EXPECT_EQ(lifted.Strength, -80);
  TFfEffect spring = Parsed({"spring", "saturation=100", "cap=50"});
  EXPECT_NE(ff::CapForces(spring), "");
  EXPECT_EQ(spring.Axes[1].RightSaturation, 50);
  TFfEffect rumble = Parsed({"rumble", "100"});
  EXPECT_EQ(ff::CapForces(rumble), "");
  EXPECT_EQ(rumble.Strength, 100);
}

namespace {

// A wheel whose rim moves under what it plays (the VM's wheel model), in
// simulated time: each wait advances it, so the loop runs in no time.
class TModelWheel : public dinput::IForceFeedback {
 public:
  dinput::TFfCaps FfCaps() override {
    dinput::TFfCaps caps;
    caps.Supported = true;
    caps.Simultaneous = 8;
    // Declares every kind (it refuses rumble when asked), as FF_CONSTANT ...
    caps.Effects = {"FF_PERIODIC"};
    for (const EFfKind kind : dinput::kFfKinds) {
      std::string code = "FF_";
      for (const char* c = dinput::FfKindName(kind); *c; ++c)
        code += *c == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
      caps.Effects.push_back(code);
    }
    return caps;
  }
  dinput::TResult FfPlay(const TFfEffect& e) override {
    if (e.Kind == EFfKind::Rumble) return dinput::SystemRefused(EINVAL);
    if (!Ignored.count(e.Kind)) Playing[Next] = e;
    ++Next;
    return {};
  }
  dinput::TResult FfUpload(const TFfEffect& e, int& id) override {
    if (e.Kind == EFfKind::Rumble) return dinput::SystemRefused(EINVAL);
    id = Next++;
    return {};
  }
  void FfErase(int) override {}
  void FfStopAll() override { Playing.clear(); }
  bool FfService() override { return !Playing.empty(); }
  bool FfGone() override { return false; }

  void Advance(int ms) {
    TWheelModel::TForces f;
    for (const auto& [id, e] : Playing) {
      const double along = Sign * -std::sin(e.DirectionDeg * M_PI / 180) * e.Strength / 100;
      if (e.Kind == EFfKind::Constant || e.Kind == EFfKind::Ramp) f.Constant += along;
      if (dinput::FfIsPeriodic(e.Kind))
        f.Constant += along * std::sin(2 * M_PI * Time / e.PeriodMs);
      const double k = e.Axes[0].RightCoefficient / 100.0;
      if (e.Kind == EFfKind::Spring) f.Spring += k;
      if (e.Kind == EFfKind::Damper) f.Damper += k;
      if (e.Kind == EFfKind::Friction) f.Friction += k;
      if (e.Kind == EFfKind::Inertia) f.Inertia += k;
    }
    Model.Step(f, ms / 1000.0);
    Time += ms;
  }
  ff::TFfLoopIo Io() {
    ff::TFfLoopIo io;
    io.ReadX = [this](int& x) {
      const double wander = Wander * std::sin(2 * M_PI * Time / 2000.0);  // a hand turning it
      x = static_cast<int>((std::clamp(Model.Position() + wander, -1.0, 1.0) + 1) / 2 * 65535);
      return true;
    };
    io.Wait = [this](int ms) {
      Advance(ms);
      return Time < StopAt;
    };
    return io;
  }

  TWheelModel Model;
  std::map<int, TFfEffect> Playing;
  std::set<EFfKind> Ignored;
  double Sign = 1;    // -1: the motor wired the other way round
  double Wander = 0;  // X turned by a hand, whatever plays
  int Next = 0;
  long Time = 0, StopAt = 1L << 40;
};

std::map<EFfKind, ff::TFfLoopVerdict> Verdicts(TModelWheel& wheel) {
  const ff::TFfReportCard card = ff::Probe(wheel);
  std::map<EFfKind, ff::TFfLoopVerdict> out;
  for (const auto& v : ff::RunLoop(wheel, wheel.Io(), 30, card)) out[v.Kind] = v;
  return out;
}

}  // namespace

// Each effect's verdict from what the axis did: a wheel that ignores one
// effect gets "accepted but nothing happened" for it, never "moved".
TEST(FfLoop, EachEffectIsJudgedByWhatTheAxisDid) {
  using R = ff::TFfLoopVerdict;
  {
    TModelWheel wheel;
    const auto v = Verdicts(wheel);
    for (const EFfKind kind :
         {EFfKind::Constant, EFfKind::Ramp, EFfKind::Sine, EFfKind::Square, EFfKind::Spring,
          EFfKind::Damper, EFfKind::Friction, EFfKind::Inertia})
      EXPECT_EQ(v.at(kind).Result, R::Moved)
          << dinput::FfKindName(kind) << ": " << v.at(kind).Facts;
    EXPECT_EQ(v.at(EFfKind::Rumble).Result, R::Refused);
    EXPECT_EQ(v.at(EFfKind::Custom).Result, R::NotMeasured);
    EXPECT_NE(v.at(EFfKind::Spring).Facts.find("back to the centre"), std::string::npos);
    EXPECT_TRUE(wheel.Playing.empty()) << "everything stopped at the end";
  }
  {
    TModelWheel wheel;
    wheel.Ignored = {EFfKind::Spring, EFfKind::Damper};
    const auto v = Verdicts(wheel);
    EXPECT_EQ(v.at(EFfKind::Spring).Result, R::Nothing) << v.at(EFfKind::Spring).Facts;
    EXPECT_EQ(v.at(EFfKind::Damper).Result, R::Nothing) << v.at(EFfKind::Damper).Facts;
    EXPECT_EQ(v.at(EFfKind::Friction).Result, R::Moved) << v.at(EFfKind::Friction).Facts;
  }
  {
    // No force moves it: nothing happened, and no condition can be judged.
    TModelWheel wheel;
    wheel.Ignored = {EFfKind::Constant, EFfKind::Ramp};
    const auto v = Verdicts(wheel);
    EXPECT_EQ(v.at(EFfKind::Constant).Result, R::Nothing);
    EXPECT_EQ(v.at(EFfKind::Spring).Result, R::NotMeasured);
  }
  for (const double start : {-0.9, -0.5, -0.05, 0.0, 0.05, 0.5, 0.9}) {
    // Wherever the rim rests, the spring is tried from well off the centre.
    TModelWheel wheel;
    wheel.Model = TWheelModel(start);
    ff::TFfReportCard card;
    card.Kinds = {{EFfKind::Spring}, {EFfKind::Constant}};
    std::map<EFfKind, ff::TFfLoopVerdict> v;
    for (const auto& verdict : ff::RunLoop(wheel, wheel.Io(), 30, card)) v[verdict.Kind] = verdict;
    EXPECT_EQ(v.at(EFfKind::Spring).Result, R::Moved)
        << "rim at " << start << ": " << v.at(EFfKind::Spring).Facts;
  }
  {
    // Turned by a hand all along: nothing can be judged, nothing "moved".
    TModelWheel wheel;
    wheel.Wander = 0.5;
    for (const auto& [kind, v] : Verdicts(wheel)) {
      EXPECT_NE(v.Result, R::Moved) << dinput::FfKindName(kind) << ": " << v.Facts;
      if (kind == EFfKind::Spring) {
        EXPECT_NE(v.Facts.find("on its own with nothing playing"), std::string::npos) << v.Facts;
      }
    }
  }
  {
    TModelWheel wheel;
    wheel.Sign = -1;
    EXPECT_EQ(Verdicts(wheel).at(EFfKind::Constant).Result, R::OtherWay);
  }
  {
    // A stop asked for ends it at once, with nothing left playing.
    TModelWheel wheel;
    wheel.StopAt = 500;
    const auto v = ff::RunLoop(wheel, wheel.Io(), 30, ff::Probe(wheel));
    EXPECT_LT(v.size(), 4u);
    EXPECT_TRUE(wheel.Playing.empty());
  }
  {
    // Unplugged while the constant force plays (the axis can no longer be
    // read): no verdict for what was cut, and the run says it was cut,
    // whether the read fails once and comes back or stays gone.
    for (const bool back : {false, true}) {
      TModelWheel wheel;
      ff::TFfLoopIo io = wheel.Io();
      const auto read = io.ReadX;
      io.ReadX = [&wheel, read, back](int& x) {
        const bool gone = wheel.Time >= 300 && (!back || wheel.Time < 320);
        if (gone) x = 0;  // what a failed read leaves: no reading
        return !gone && read(x);
      };
      bool cut = false;
      const auto v = ff::RunLoop(wheel, io, 30, ff::Probe(wheel), &cut);
      EXPECT_TRUE(cut) << back;
      ASSERT_FALSE(v.empty());
      EXPECT_EQ(v.back().Kind, EFfKind::Constant) << "nothing tried after the cut";
      EXPECT_EQ(v.back().Result, R::NotMeasured) << v.back().Facts;
      EXPECT_NE(v.back().Facts.find("unplugged"), std::string::npos) << v.back().Facts;
      EXPECT_TRUE(wheel.Playing.empty());
    }
  }
}

// The preview's force at a moment, as the kernel plays the effect: nothing
// before the delay or after the length, the envelope on the size of the
// level, a ramp's run, each waveform's shape, the offset.
TEST(FfPreview, TheForceOverTimeFollowsTheParameters) {
  const struct {
    const char* Name;
    std::vector<std::string> Words;
    double Ms, Force;
  } cases[] = {
      {"before the delay", {"constant", "strength=50", "delay=100", "length=200"}, 50, 0},
      {"after the delay", {"constant", "strength=50", "delay=100", "length=200"}, 150, 0.5},
      {"after the end", {"constant", "strength=50", "delay=100", "length=200"}, 301, 0},
      {"until stopped", {"constant", "strength=50", "length=0"}, 60000, 0.5},
      {"half the attack", {"constant", "strength=50", "attack=100", "attack-level=10"}, 50, 0.3},
      {"half the fade", {"constant", "strength=50", "fade=200", "fade-level=0"}, 900, 0.25},
      {"a ramp's middle", {"ramp", "start=20", "end=-40", "length=1000"}, 500, -0.1},
      {"a ramp faded", {"ramp", "start=-40", "end=-40", "fade=1000", "fade-level=20"}, 500, -0.3},
      {"square, first half", {"square", "strength=50", "period=100"}, 25, 0.5},
      {"square, second half", {"square", "strength=50", "period=100"}, 75, -0.5},
      {"square with an offset", {"square", "strength=50", "period=100", "offset=20"}, 75, -0.3},
      {"triangle at its top", {"triangle", "strength=40", "period=100"}, 25, 0.4},
      {"triangle at its bottom", {"triangle", "strength=40", "period=100"}, 75, -0.4},
      {"saw up starts low", {"saw-up", "strength=40", "period=100"}, 0, -0.4},
      {"saw down starts high", {"saw-down", "strength=40", "period=100"}, 0, 0.4},
      {"sine a quarter in", {"sine", "strength=40", "period=200"}, 50, 0.4},
      {"sine started at 90 deg", {"sine", "strength=40", "period=200", "phase=90"}, 0, 0.4},
      {"rumble", {"rumble", "strength=60", "length=100"}, 50, 0.6},
  };
  for (const auto& c : cases) {
    std::vector<std::string> words = c.Words;
    words.push_back("cap=100");
    if (c.Words[0] == "rumble") words.pop_back();
    const TFfEffect e = Parsed(words);
    EXPECT_NEAR(ff::ForceAt(e, c.Ms), c.Force, 1e-9) << c.Name;
  }
  TFfEffect endless = Parsed({"sine", "length=0", "delay=300"});
  EXPECT_EQ(ff::PreviewSpanMs(endless), 2300) << "two seconds of one that plays until stopped";
}

// A condition pulls against x past its dead band, held to the saturation.
TEST(FfPreview, AConditionsForceAgainstTheAxis) {
  dinput::TFfCondition c;
  c.LeftCoefficient = c.RightCoefficient = 50;
  c.LeftSaturation = c.RightSaturation = 30;
  c.Deadband = 10;
  EXPECT_EQ(ff::ConditionForce(c, 0.05), 0) << "inside the dead band";
  EXPECT_NEAR(ff::ConditionForce(c, 0.5), -0.2, 1e-9) << "back towards the centre";
  EXPECT_NEAR(ff::ConditionForce(c, -1), 0.3, 1e-9) << "held to the saturation";
  c.Centre = 50;
  EXPECT_NEAR(ff::ConditionForce(c, 0.5), 0, 1e-9) << "the centre moved";
  c.Centre = 0;
  c.RightCoefficient = -50;
  EXPECT_NEAR(ff::ConditionForce(c, 0.5), 0.2, 1e-9) << "a negative coefficient pushes away";
  EXPECT_NEAR(ff::ConditionForce(c, 1), 0.3, 1e-9) << "and is held to the saturation too";
}

// The editor's parameters: one per field, each within the terminal's
// range, and every kind's set as the terminal takes it back.
TEST(FfArgs, TheEditorsParametersAreTheTerminalsWords) {
  for (const EFfKind kind : dinput::kFfKinds) {
    const auto parameters = ff::EditorParameters(kind);
    if (kind == EFfKind::Custom) {
      EXPECT_TRUE(parameters.empty());
      continue;
    }
    std::vector<std::string> words{dinput::FfKindName(kind)};
    for (const auto& p : parameters) {
      EXPECT_LE(p.Min, p.Default) << p.Name;
      EXPECT_LE(p.Default, p.Max) << p.Name;
      words.push_back(p.Name + "=" + std::to_string(p.Max));
    }
    TFfEffect e;
    EXPECT_EQ(ff::ParseEffect(words, e), "") << dinput::FfKindName(kind);
  }
  std::set<std::string> condition;
  for (const auto& p : ff::EditorParameters(EFfKind::Spring)) condition.insert(p.Name);
  EXPECT_TRUE(condition.count("y.right-saturation") && condition.count("x.deadband"));
  EXPECT_FALSE(condition.count("coefficient")) << "both sides of both axes are edited one by one";
  std::set<std::string> ramp;
  for (const auto& p : ff::EditorParameters(EFfKind::Ramp)) ramp.insert(p.Name);
  EXPECT_TRUE(ramp.count("start") && ramp.count("end") && !ramp.count("strength"));
}
