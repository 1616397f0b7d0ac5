// The poll cycle against the simulated backend and a recording view.
#include <gtest/gtest.h>

#include "FakeView.h"
#include "input/DxInputManager.h"
#include "monitor/PollCycle.h"
#include "platform/dinput/sim/sim_backend.h"
#include "platform/tick.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace {

class PollCycle : public ::testing::Test {
 protected:
  void SetUp() override {
    dinput::ClearBackends();
    sim = std::make_shared<dinput::TSimBackend>();
    dinput::RegisterBackend(sim);
    stick = sim->Add("Stick", 1, 2);
    for (int s = 0; s < 8; ++s) SetAxis(s, 1000 * (s + 1));
  }
  void TearDown() override { dinput::ClearBackends(); }
  void Open() {
    manager = std::make_unique<TdxInputManager>(1);
    manager->FJoyFormat = c_dfDIJoystick2;
    ASSERT_EQ(manager->InitDevices(), DI_OK);
    manager->SetActiveMask(TdxInputManager::kActiveJoysticks);
    cycle = std::make_unique<TPollCycle>(view, tick);
    cycle->FInputManager = manager.get();
  }
  void SetAxis(int slot, std::int32_t v) {
    std::int32_t* fields[8] = {&stick->State.lX,           &stick->State.lY,
                               &stick->State.lZ,           &stick->State.lRx,
                               &stick->State.lRy,          &stick->State.lRz,
                               &stick->State.rglSlider[0], &stick->State.rglSlider[1]};
    *fields[slot] = v;
  }
  // A pass some milliseconds after the last.
  void PassAfter(std::uint32_t ms) {
    tick.Now += ms;
    cycle->Pass();
  }

  std::shared_ptr<dinput::TSimBackend> sim;
  std::shared_ptr<dinput::TSimController> stick;
  std::unique_ptr<TdxInputManager> manager;
  TFakeView view;
  TManualTick tick{5000};
  // Declared last and so destroyed first, while the view, the clock and the manager it works with
  // still exist.
  std::unique_ptr<TPollCycle> cycle;
};

TEST_F(PollCycle, FirstReadConnectsSetsStatusEmptiesButtonsAndShowsAllEightValues) {
  Open();
  // Put there so that the emptying on connect can be seen.
  view.Buttons << QStringLiteral("mmButtons");
  cycle->Pass();
  EXPECT_EQ(view.Log, QStringList{QStringLiteral("Connected at 14:03:27")});
  EXPECT_EQ(view.Status, QStringLiteral("Joy connected"));
  EXPECT_TRUE(view.Buttons.isEmpty());
  for (int s = 0; s < 8; ++s) EXPECT_EQ(view.AxisText[s], 1000 * (s + 1)) << "slot " << s;
  cycle->Pass();
  EXPECT_EQ(view.Log.size(), 1) << "a read while connected adds no line";
}

TEST_F(PollCycle, OneDisconnectLinePerConnectedPeriodWithTheSignedCode) {
  Open();
  cycle->Pass();
  stick->Unplug();
  cycle->Pass();
  cycle->Pass();
  cycle->Pass();
  ASSERT_EQ(view.Log.size(), 2);
  EXPECT_EQ(view.Log[1], QStringLiteral("Disconnected at 14:03:27"));
  // The code 0x8007000C is printed as a signed 32-bit number: 2147942412 - 4294967296 =
  // -2147024884.
  EXPECT_EQ(view.Status, QStringLiteral("Joy error: -2147024884")) << "DIERR_NOTACQUIRED";
  stick->Replug();
  // The reconnect must empty the button list just as the first connect does.
  view.Buttons << QStringLiteral("old line");
  cycle->Pass();
  ASSERT_EQ(view.Log.size(), 3);
  EXPECT_EQ(view.Log[2], QStringLiteral("Connected at 14:03:27"));
  EXPECT_TRUE(view.Buttons.isEmpty());
}

TEST_F(PollCycle, AFailingReadBeforeAnyConnectShowsNothing) {
  stick->Fail(dinput::EDeviceCall::GetDeviceState, E_FAIL);
  Open();
  cycle->Pass();
  EXPECT_TRUE(view.Log.isEmpty());
  // A failed read is reported only when it ends a connected period, so the status keeps its start
  // text.
  EXPECT_EQ(view.Status, QStringLiteral("lbStatus"));
}

TEST_F(PollCycle, NoSelectionOrPauseEndsThePassBeforeTheRead) {
  Open();
  view.Selected = -1;
  cycle->Pass();
  view.Selected = 0;
  view.IsPaused = true;
  cycle->Pass();
  EXPECT_EQ(stick->Reads, 0);
  EXPECT_TRUE(view.Log.isEmpty());
}

// The sampling gate: the second accepted sample is the first to reach the
// chart, so count chart calls after an accepted first sample.
struct GateCase {
  const char* name;
  std::uint32_t start;  // the tick of the first accepted sample
  std::uint32_t delta;  // ms to the next pass
  bool accepted;
};
void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

class SamplingGate : public PollCycle, public ::testing::WithParamInterface<GateCase> {};

TEST_P(SamplingGate, AcceptsTwoMillisecondsOrMoreInUnsignedArithmetic) {
  const GateCase& p = GetParam();
  // For a start of 100 the cycle is built at 98 and the first pass runs at 100, a difference of 2,
  // which the gate accepts.
  tick.Now = p.start - 2;
  Open();        // FLastSampleTick = start - 2
  PassAfter(2);  // accepted at start: the first sample, copied only
  // Proves that the first sample was accepted; the chart stays silent on it, so PlotCalls could
  // not show this.
  ASSERT_EQ(cycle->FPrevValue[0], 1000);
  SetAxis(0, 1234);
  PassAfter(p.delta);
  EXPECT_EQ(view.AxisText[0], 1234) << "the readout runs on every pass";
  EXPECT_EQ(view.PlotCalls, p.accepted ? 1 : 0);
  // A refused sample is not copied, so the next accepted one is still drawn from the last accepted
  // values.
  EXPECT_EQ(cycle->FPrevValue[0], p.accepted ? 1234 : 1000);
}

// In the wrap cases the tick passes zero: 0xFFFFFFFF plus 2 is 1, and 1 - 0xFFFFFFFF is 2 in
// unsigned 32-bit arithmetic, so the sample is accepted. Likewise 0xFFFFFFFE plus 5 is 3, a
// difference of 5.
INSTANTIATE_TEST_SUITE_P(Ticks, SamplingGate,
                         ::testing::Values(GateCase{"Zero", 100, 0, false},
                                           GateCase{"One", 100, 1, false},
                                           GateCase{"Two", 100, 2, true},
                                           GateCase{"AcrossTheWrapOne", 0xFFFFFFFFu, 1, false},
                                           GateCase{"AcrossTheWrapTwo", 0xFFFFFFFFu, 2, true},
                                           GateCase{"AcrossTheWrapFive", 0xFFFFFFFEu, 5, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PollCycle, FastDetectAcceptsEveryPass) {
  Open();
  // The clock stands still in this test, so the time gate alone would refuse all three passes. Two
  // chart calls come from three passes because the first sample is only copied.
  view.Fast = true;
  cycle->Pass();
  cycle->Pass();
  cycle->Pass();
  EXPECT_EQ(view.PlotCalls, 2);
}

TEST_F(PollCycle, FirstAcceptedSampleIsRecordedAndCopiedButLogsAndDrawsNothing) {
  stick->State.rgbButtons[0] = 0x80;
  Open();
  cycle->FRecorder.Start();
  view.Contr = true;
  cycle->FDeviation.FDeviationLimit = 0;  // every slot would be out of band
  PassAfter(2);
  EXPECT_TRUE(view.Buttons.isEmpty());
  EXPECT_EQ(view.Log.size(), 1) << "only the connect line";
  EXPECT_EQ(view.PlotCalls, 0);
  EXPECT_EQ(cycle->FRecorder.FSamples.size(), 1u);
  for (int s = 0; s < 8; ++s) EXPECT_EQ(cycle->FPrevValue[s], 1000 * (s + 1));
  PassAfter(2);
  EXPECT_EQ(view.Buttons, QStringList{QStringLiteral("Pressed 1")});
  EXPECT_EQ(view.PlotCalls, 1);
  EXPECT_EQ(view.PlotPrev[3], 4000);
  EXPECT_DOUBLE_EQ(view.PlotScale, 590.0 / 65535.0);
  EXPECT_EQ(cycle->FRecorder.FSamples.size(), 2u);
}

TEST_F(PollCycle, AnErrorInsideThePassSkipsTheRestOfThatPassOnly) {
  Open();
  PassAfter(2);
  view.Contr = true;
  cycle->FDeviation.FDeviationLimit = 10;
  // The bases equal the present values, so slot 0 counts as returning and only slot 1, changed
  // below, leaves its band.
  for (int s = 0; s < 8; ++s) cycle->FDeviation.FBaseValue[s] = 1000 * (s + 1);
  cycle->FDeviation.FOutOfBand[0] = true;  // slot 0 is coming back: a snapshot
  view.SnapshotFails = true;
  SetAxis(1, 99999);
  // The exception from the snapshot leaves Pass itself; the caller has to catch it and go on
  // polling.
  EXPECT_THROW(PassAfter(2), TAppError);
  EXPECT_EQ(view.PlotCalls, 0) << "the chart step of the failed pass is skipped";
  EXPECT_EQ(cycle->FPrevValue[1], 2000) << "and so is the copy";
  view.SnapshotFails = false;
  PassAfter(2);
  EXPECT_EQ(view.PlotCalls, 1);
  // The next pass runs to its end and copies the value the failed one left out.
  EXPECT_EQ(cycle->FPrevValue[1], 99999);
}

}  // namespace

// A step is measured between two samples of one controller: the first
// sample after the selection moves to another controller is compared with
// nothing (the previous controller's last sample is no reading of it).
TEST_F(PollCycle, TheStepMeterMeasuresNoStepAcrossAChangeOfController) {
  std::shared_ptr<dinput::TSimController> pad = sim->Add("Pad", 3, 4);
  pad->State.lX = 1000;    // as the stick: no step between them on X
  pad->State.lRy = 30000;  // 26000 away from the stick's rY, and never moves
  Open();
  PassAfter(10);
  SetAxis(0, 1003);
  PassAfter(10);
  ASSERT_EQ(cycle->FMinStep[0], 3) << "the stick's own step";
  view.Selected = 1;
  cycle->ResetStepMeters();
  PassAfter(10);
  PassAfter(10);
  for (int s = 0; s < 8; ++s)
    EXPECT_EQ(cycle->FMinStep[s], 65535) << "slot " << s << ": the pad has not moved";
  pad->State.lRy = 30010;
  PassAfter(10);
  EXPECT_EQ(cycle->FMinStep[4], 10) << "the pad's own step";
  EXPECT_EQ(view.StepText[4], 10);
}
