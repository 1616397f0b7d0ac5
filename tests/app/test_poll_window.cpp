// The poll cycle running in the window as the idle hook.
#include "WindowFixture.h"

TEST_F(WindowTest, ShownWindowConnectsTheControllerAndPollsContinuously) {
  auto c = sim->Add("Stick", 1, 2);
  auto& w = Open();
  w.show();
  Spin(60);
  EXPECT_TRUE(w.IdleInstalled()) << "the chart area's resize installs the hook";
  EXPECT_EQ(Text("lbStatus"), QStringLiteral("Joy connected"));
  const QStringList log = w.ui->Memo1->toPlainText().split(QLatin1Char('\n'));
  ASSERT_EQ(log.size(), 2);
  EXPECT_EQ(log[0], QString()) << "the memo's first empty line stays";
  EXPECT_TRUE(log[1].startsWith(QStringLiteral("Connected at "))) << log[1].toStdString();
  const int reads = c->Reads;
  c->State.lY = 4321;
  Spin(30);
  EXPECT_GT(c->Reads, reads + 10);
  EXPECT_EQ(Text("lbAx2"), QStringLiteral("4321"));
}

TEST_F(WindowTest, APassIsNeverReEnteredWhileTheErrorBoxIsOpenAndTheNextPassRuns) {
  auto c = sim->Add("Stick", 1, 2);
  auto& w = Open({}, nullptr);
  w.show();
  Spin(30);
  // A deviation snapshot that cannot be written raises inside the pass.
  w.FPoll.FDeviation.FDeviationLimit = 100;
  w.FPoll.FDeviation.FBaseValue = w.FPoll.FCurValue;
  w.FPoll.FDeviation.FOutOfBand[0] = true;
  w.ui->cbContrDelta->setChecked(true);
  ASSERT_TRUE(QDir(dir.path()).removeRecursively());
  int nestedReads = -1;
  onMessage = [&] {
    // The nested loop of a modal box fires the idle timer again.
    const int before = c->Reads;
    w.AppIdle();
    w.AppIdle();
    nestedReads = c->Reads - before;
  };
  Spin(30);
  ASSERT_EQ(errors.size(), 1) << "one error box for the failed pass";
  EXPECT_TRUE(errors[0].contains(QStringLiteral("Scr"))) << errors[0].toStdString();
  EXPECT_EQ(nestedReads, 0);
  const int reads = c->Reads;
  Spin(20);
  EXPECT_GT(c->Reads, reads) << "passes go on after the box";
}
