// The controller list, the axis rows and the step meters in the window.
#include "WindowFixture.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace {

// Fills the axes in the order of the window's rows, so v[n - 1] is what row n shows: v[2] is Z in
// row 3, v[7] the second slider in row 8.
void SetAxes(dinput::TSimController& c, std::array<std::int32_t, 8> v) {
  c.State.lX = v[0];
  c.State.lY = v[1];
  c.State.lZ = v[2];
  c.State.lRx = v[3];
  c.State.lRy = v[4];
  c.State.lRz = v[5];
  c.State.rglSlider[0] = v[6];
  c.State.rglSlider[1] = v[7];
}

}  // namespace

TEST_F(WindowTest, NoControllerLeavesTheListEmptyAndTheRowsAsDesigned) {
  auto& w = Open();
  EXPECT_EQ(w.ui->cbJoyList->count(), 0);
  EXPECT_EQ(w.ui->cbJoyList->currentIndex(), -1);
  for (int n = 1; n <= 8; ++n) {
    EXPECT_TRUE(Find<QWidget>(QStringLiteral("lbA%1").arg(n))->isEnabled());
    EXPECT_EQ(Text(QStringLiteral("lbStep%1").arg(n).toLatin1()), QStringLiteral("65535"));
  }
  w.show();
  SpinUntil([&] { return Text("lbStatus") == QStringLiteral("lbStatus"); });
  EXPECT_EQ(Text("lbStatus"), QStringLiteral("lbStatus"));
}

TEST_F(WindowTest, ASkippedControllerAheadStillLeadsEachLineToItsOwnDevice) {
  auto a = sim->Add("Hidden", 1, 1);
  auto b = sim->Add("Pedals", 0x0A1B, 0x00C3);
  a->Fail(dinput::EDeviceCall::GetDeviceInfo, E_FAIL);
  SetAxes(*a, {1, 1, 1, 1, 1, 1, 1, 1});
  SetAxes(*b, {0, 0, 100, 0, 0, 0, 0, 300});
  auto& w = Open();
  ASSERT_EQ(w.ui->cbJoyList->count(), 1);
  EXPECT_EQ(w.ui->cbJoyList->itemText(0), QStringLiteral("1 Pedals VID=0A1B PID=00C3"));
  for (int n = 1; n <= 8; ++n) {
    // Pedals rests away from zero on Z (100) and the second slider (300) alone, which are rows 3
    // and 8; the other rows must be disabled in all five of their widgets.
    const bool present = n == 3 || n == 8;
    for (const char* prefix : {"lbA", "lbAx", "lbStep", "cbxAx", "cbxEn"})
      EXPECT_EQ(Find<QWidget>(QLatin1String(prefix) + QString::number(n))->isEnabled(), present)
          << prefix << n;
  }
  // Taken after Open because start-up may read the hidden device too. An unchanged count later
  // shows that the polling leaves it alone.
  const int startupReads = a->Reads;
  w.show();
  SpinUntil([&] { return Text("lbAx3") == QStringLiteral("100"); });
  EXPECT_EQ(Text("lbAx3"), QStringLiteral("100")) << "reads go to device 1";
  EXPECT_EQ(a->Reads, startupReads);
  EXPECT_EQ(w.FCatalogue.FJoys[1].Name, QStringLiteral("Pedals"));
  EXPECT_TRUE(w.FCatalogue.FJoys[0].AxisPresent[0])
      << "flags are still read for a device without a line";
}

// Presence is settled when the catalogue is built: X at 500 counts as there, Y at 0 does not. The
// later move to 9000 changes what the row shows, not whether it is enabled.
TEST_F(WindowTest, AnAxisRestingAtZeroKeepsItsRowDisabledWhileOthersMove) {
  auto c = sim->Add("Throttle", 1, 2);
  SetAxes(*c, {500, 0, 0, 0, 0, 0, 0, 0});
  auto& w = Open();
  w.show();
  Spin(20);
  c->State.lY = 9000;  // the axis moves later: the catalogue is not rebuilt
  SpinUntil([&] { return Text("lbAx2") == QStringLiteral("9000"); });
  EXPECT_TRUE(Find<QWidget>(QStringLiteral("lbAx1"))->isEnabled());
  EXPECT_FALSE(Find<QWidget>(QStringLiteral("lbAx2"))->isEnabled());
  EXPECT_EQ(Text("lbAx2"), QStringLiteral("9000")) << "a disabled row still shows its value";
}

// Pedals, triggers and a throttle at idle rest at exactly 0: what the
// controller declares is there all the same.
TEST_F(WindowTest, AnAxisTheControllerDeclaresIsThereThoughItRestsAtZero) {
  auto c = sim->Add("Throttle", 1, 2);
  SetAxes(*c, {500, 0, 0, 0, 0, 0, 0, 0});
  // The throttle's entry carries slot 6, which counted from 0 is row 7. Its value in the state is
  // still 0, so the declaration alone must enable the row.
  c->NativeAxes = {{0x00, "ABS_X", 0, 0, 65535}, {0x06, "ABS_THROTTLE", 6, 0, 65535}};
  Open();
  EXPECT_TRUE(Find<QWidget>(QStringLiteral("lbAx1"))->isEnabled());
  EXPECT_TRUE(Find<QWidget>(QStringLiteral("lbAx7"))->isEnabled()) << "the throttle at idle";
  EXPECT_FALSE(Find<QWidget>(QStringLiteral("lbAx2"))->isEnabled()) << "neither declared nor moved";
}

TEST_F(WindowTest, NinthAndTenthControllersCanBePickedAndAnEleventhGetsNoLine) {
  std::vector<std::shared_ptr<dinput::TSimController>> all;
  // X rests at i + 1, so the value shown tells which device is read: C9 shows 10. C9 is also the
  // one device with Y at 0, so its second row going disabled proves that the rows were set anew
  // for the picked line.
  for (int i = 0; i < 11; ++i) {
    all.push_back(sim->Add("C" + std::to_string(i), 1, static_cast<std::uint16_t>(i)));
    SetAxes(*all.back(), {i + 1, i == 9 ? 0 : 7, 0, 0, 0, 0, 0, 0});
  }
  auto& w = Open();
  ASSERT_EQ(w.ui->cbJoyList->count(), 10);
  EXPECT_TRUE(w.ui->cbJoyList->itemText(9).startsWith(QStringLiteral("9 C9 ")));
  w.ui->cbJoyList->setCurrentIndex(9);
  w.cbJoyListChange();
  EXPECT_TRUE(Find<QWidget>(QStringLiteral("lbA1"))->isEnabled());
  EXPECT_FALSE(Find<QWidget>(QStringLiteral("lbA2"))->isEnabled());
  w.show();
  SpinUntil([&] { return Text("lbAx1") == QStringLiteral("10"); });
  EXPECT_EQ(Text("lbAx1"), QStringLiteral("10"));
}

TEST_F(WindowTest, StepMetersShowTheSmallestStepAndResetOnAnotherLine) {
  auto a = sim->Add("A", 1, 2);
  auto b = sim->Add("B", 3, 4);
  SetAxes(*a, {1000, 1, 1, 1, 1, 1, 1, 1});
  SetAxes(*b, {5000, 1, 1, 1, 1, 1, 1, 1});
  TManualTick tick(100);
  auto& w = Open({}, &tick);
  // One step of the test's own clock: set the sample, move the time on by 2, run one idle turn.
  // The window is not shown and no event loop runs here, so the samples come in a known order.
  auto pass = [&](std::int32_t x) {
    a->State.lX = x;
    tick.Now += 2;
    w.AppIdle();
  };
  pass(1000);  // the first sample: no step is measured against the -1 mark
  EXPECT_EQ(Text("lbStep1"), QStringLiteral("65535"));
  // The meter keeps the smallest difference between neighbouring samples: 1000 to 1003 gives 3,
  // 1003 to 1004 gives 1, and 1004 to 1006 is 2, which must not raise it again.
  pass(1003);
  EXPECT_EQ(Text("lbStep1"), QStringLiteral("3"));
  pass(1004);
  EXPECT_EQ(Text("lbStep1"), QStringLiteral("1"));
  pass(1006);
  EXPECT_EQ(Text("lbStep1"), QStringLiteral("1"));

  w.ui->cbJoyList->setCurrentIndex(1);
  w.cbJoyListChange();
  EXPECT_EQ(Text("lbStep1"), QStringLiteral("65535"));
  // The first sample after the change is a mark to measure from. Were A's 1006 kept, B's 5000
  // would show as a step of 3994; B's own move from 5000 to 5002 gives 2.
  tick.Now += 2;
  w.AppIdle();
  EXPECT_EQ(Text("lbStep1"), QStringLiteral("65535")) << "A's last sample is no reading of B";
  b->State.lX = 5002;
  tick.Now += 2;
  w.AppIdle();
  EXPECT_EQ(Text("lbStep1"), QStringLiteral("2")) << "B's own step";
}

// The meter starts at 65535 and takes only smaller steps, so going from 0 to 65535 leaves the
// label as it was. From 65535 to 1 is 65534, the largest step that can be told from the start
// value.
TEST_F(WindowTest, AFullRangeChangeDoesNotRegisterWhileTheMeterHoldsIt) {
  auto a = sim->Add("A", 1, 2);
  SetAxes(*a, {0, 1, 1, 1, 1, 1, 1, 1});
  TManualTick tick(100);
  auto& w = Open({}, &tick);
  auto pass = [&](std::int32_t x) {
    a->State.lX = x;
    tick.Now += 2;
    w.AppIdle();
  };
  pass(0);
  pass(65535);
  EXPECT_EQ(Text("lbStep1"), QStringLiteral("65535"));
  pass(1);
  EXPECT_EQ(Text("lbStep1"), QStringLiteral("65534"));
}

TEST_F(WindowTest, AControllerPluggedInLaterJoinsTheEndOfTheList) {
  auto first = sim->Add("Stick", 1, 2);
  SetAxes(*first, {100, 0, 0, 0, 0, 0, 0, 0});
  auto& w = Open();
  w.show();
  Spin(30);
  ASSERT_EQ(w.ui->cbJoyList->count(), 1);
  auto later = sim->Add("Pedals", 0x0A1B, 0x00C3);
  SetAxes(*later, {0, 0, 0, 0, 0, 700, 0, 0});
  // Arrivals are noticed on a timer while the event loop runs, so the test has to wait; it stops
  // here on failure because the checks below need the second line.
  ASSERT_TRUE(SpinUntil([&] { return w.ui->cbJoyList->count() == 2; }));
  EXPECT_EQ(w.ui->cbJoyList->itemText(0), QStringLiteral("0 Stick VID=0001 PID=0002"));
  EXPECT_EQ(w.ui->cbJoyList->itemText(1), QStringLiteral("1 Pedals VID=0A1B PID=00C3"));
  EXPECT_EQ(w.ui->cbJoyList->currentIndex(), 0) << "the selection stays";
  EXPECT_EQ(Text("lbAx1"), QStringLiteral("100"));
  EXPECT_EQ(JoyGuidCount, 2);
  EXPECT_TRUE(later->Acquired) << "acquired as the others were at start-up";
  EXPECT_TRUE(w.FCatalogue.FJoys[1].AxisPresent[5]);
  // Picking it reads it.
  w.ui->cbJoyList->setCurrentIndex(1);
  w.cbJoyListChange();
  SpinUntil([&] { return Text("lbAx6") == QStringLiteral("700"); });
  EXPECT_EQ(Text("lbAx6"), QStringLiteral("700"));
  // A controller that comes back after an unplug keeps its line.
  first->Unplug();
  // Time with the controller gone, so that its return is a separate event from its loss.
  Spin(50);
  first->Replug();
  Spin(400);  // a few turns of the arrival timer, which must add nothing
  EXPECT_EQ(w.ui->cbJoyList->count(), 2);
}

TEST_F(WindowTest, TheFirstControllerPluggedIntoAnEmptyListIsSelectedAndRead) {
  auto& w = Open();
  w.show();
  Spin(30);
  ASSERT_EQ(w.ui->cbJoyList->count(), 0);
  auto stick = sim->Add("Stick", 1, 2);
  SetAxes(*stick, {0, 4242, 0, 0, 0, 0, 0, 0});
  // Listed, selected and read by the poll cycle.
  SpinUntil([&] {
    return w.ui->cbJoyList->count() == 1 && Text("lbAx2") == QStringLiteral("4242") &&
           w.ui->Memo1->toPlainText().contains(QStringLiteral("Connected"));
  });
  ASSERT_EQ(w.ui->cbJoyList->count(), 1);
  EXPECT_EQ(w.ui->cbJoyList->currentIndex(), 0);
  EXPECT_EQ(Text("lbAx2"), QStringLiteral("4242"));
  EXPECT_FALSE(Find<QWidget>(QStringLiteral("lbA1"))->isEnabled()) << "rows follow the controller";
  EXPECT_TRUE(w.ui->Memo1->toPlainText().contains(QStringLiteral("Connected")));
}

// Notice is given no window, so the text can reach the memo only if opening the window has tied
// the two together; Open must come first.
TEST_F(WindowTest, WhatKeepsAControllerOutIsSaidInTheLog) {
  auto& w = Open();
  dinput::Notice("cannot open /dev/input/event7 (Permission denied); join the 'input' group");
  EXPECT_TRUE(w.ui->Memo1->toPlainText().contains(
      QStringLiteral("cannot open /dev/input/event7 (Permission denied); join the 'input' group")));
}

TEST_F(WindowTest, ShortLivedControllersDoNotUseUpTheList) {
  auto& w = Open();
  w.show();
  Spin(30);
  // Twelve controllers that each live a moment: the first is selected.
  for (int i = 0; i < 12; ++i) {
    const std::string name = "Blip" + std::to_string(i);
    auto blip = sim->Add(name, 1, static_cast<std::uint16_t>(i));
    ASSERT_TRUE(SpinUntil([&] {
      // The space after the name keeps Blip1 from matching the lines of Blip10 and Blip11.
      return w.ui->cbJoyList->findText(QString::fromStdString(name + " "), Qt::MatchContains) >= 0;
    })) << name
        << " listed";
    blip->Unplug();
  }
  ASSERT_EQ(w.ui->cbJoyList->currentIndex(), 0);
  auto real = sim->Add("Real Stick", 0x1234, 0x5678);
  SetAxes(*real, {0, 0, 4242, 0, 0, 0, 0, 0});
  SpinUntil([&] {
    return w.ui->cbJoyList->findText(QStringLiteral("Real Stick"), Qt::MatchContains) >= 0;
  });
  const int line = w.ui->cbJoyList->findText(QStringLiteral("Real Stick"), Qt::MatchContains);
  ASSERT_GE(line, 0) << "a controller plugged in after them gets a line";
  EXPECT_EQ(w.ui->cbJoyList->itemText(0), QStringLiteral("0 Blip0 VID=0001 PID=0000"))
      << "the selected line is never taken";
  EXPECT_EQ(w.ui->cbJoyList->itemText(line), QStringLiteral("3 Real Stick VID=1234 PID=5678"))
      << "the lowest lines whose controllers are gone went to Blip10, Blip11, then this one";
  w.ui->cbJoyList->setCurrentIndex(line);
  w.cbJoyListChange();
  SpinUntil([&] { return Text("lbAx3") == QStringLiteral("4242"); });
  EXPECT_EQ(Text("lbAx3"), QStringLiteral("4242"));
  EXPECT_TRUE(Find<QWidget>(QStringLiteral("lbA3"))->isEnabled()) << "its own axes, not Blip3's";
}
