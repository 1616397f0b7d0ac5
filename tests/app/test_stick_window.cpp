// The stick test's window on the simulated stick of known faults: opened
// from the details, a step alone gives the stick's figures, they are saved
// and put beside an earlier run's (another controller's refused), the
// trigger's figures come too, and the guided test says each step.
#include <linux/input.h>

#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <chrono>
#include <cmath>

#include "WindowFixture.h"
#include "details/DetailsWindow.h"
#include "measure/Figures.h"
#include "stick/StickSheet.h"
#include "stick/StickWindow.h"

namespace {

// The row of a figure in a table, by its label; -1 where there is none.
int Row(QTableWidget* t, const QString& label) {
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->item(r, 0) && t->item(r, 0)->text() == label) return r;
  return -1;
}

double Number(QTableWidget* t, const QString& label, int column = 1) {
  const int r = Row(t, label);
  return r < 0 || !t->item(r, column)
             ? NAN
             : t->item(r, column)->text().section(QLatin1Char(' '), 0, 0).toDouble();
}

TEST_F(WindowTest, TheStickTestGivesTheKnownSticksFiguresSavesAndComparesThem) {
  auto pad = sim->Add("Known Pad", 0x054c, 0x0ce6);
  pad->NativeAxes = {{ABS_X, "ABS_X", 0, -32768, 32767, 0, 0, 0},
                     {ABS_Y, "ABS_Y", 1, -32768, 32767, 0, 0, 0},
                     {ABS_Z, "ABS_Z", 2, 0, 255, 0, 0, 0}};
  pad->Stick = std::make_shared<dinput::TSimStick>();
  pad->Stick->TriggerAxis = 2;
  pad->Stick->Faults.OffsetX = 600;
  pad->Stick->Faults.Reach = {1, 0.92, 1, 1};
  pad->Stick->Trigger = {0, 255, 0, 0.10, 0.9, 0};
  pad->Stick->Timing = {4000, 0, 0, 0};
  auto& w = Open();
  w.show();
  w.OpenDetails();
  TDetailsWindow& d = *w.FDetails;
  ASSERT_TRUE(SpinUntil([&] { return d.Refresh(), d.Model().FramesSeen() > 100; }));
  auto* open = d.findChild<QPushButton*>(QStringLiteral("btStickTest"));
  ASSERT_NE(open, nullptr);
  open->click();
  auto* t = d.findChild<stick::TStickWindow*>();
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(t->isVisible());
  QTableWidget* figures = t->FiguresTable();

  // At rest for a second: the centre's offset of 600 counts.
  pad->Stick->SetHand(dinput::EHand::Rest);
  t->findChild<QDoubleSpinBox*>(QStringLiteral("sbRestSeconds"))->setValue(1);
  t->findChild<QPushButton*>(QStringLiteral("btRest"))->click();
  EXPECT_EQ(t->PromptLabel()->text().toStdString(), stick::StepPrompt(stick::EStep::Rest));
  ASSERT_TRUE(SpinUntil([&] { return !t->Running(); }, 10000));
  EXPECT_NEAR(Number(figures, QStringLiteral("Centre offset ABS_X")), 600 / 327.675, 0.01)
      << "in % of the half range";

  // Around the edge: the right short of its range.
  pad->Stick->SetHand(dinput::EHand::Circle);
  t->findChild<QPushButton*>(QStringLiteral("btCircle"))->click();
  ASSERT_TRUE(SpinUntil([&] { return !t->Running(); }, 20000))
      << t->findChild<QLabel*>(QStringLiteral("lbProgress"))->text().toStdString();
  const double right = (600 + 0.92 * 32767.5) / 32767.5 * 100;
  EXPECT_NEAR(Number(figures, QStringLiteral("Reach right")), right, 0.3);
  EXPECT_GE(Number(figures, QStringLiteral("Circle: turns")), 3);
  // The trigger pressed meanwhile: its rest and the dead zone of its first tenth.
  QTableWidget* trigger = t->TriggerTable();
  EXPECT_EQ(Number(trigger, QStringLiteral("Rest value")), 0);
  EXPECT_GE(Number(trigger, QStringLiteral("Presses")), 1);
  EXPECT_NEAR(Number(trigger, QStringLiteral("Dead zone at rest (first value away)")), 9, 1);
  // The report timing over the run, in the details.
  d.Refresh();
  EXPECT_TRUE(
      d.RateLabel()->text().contains(QStringLiteral("Since Reset: median 4000 us (250.0 Hz)")))
      << d.RateLabel()->text().toStdString();

  // Saved, and put beside itself: every figure the same, none marked.
  QTemporaryDir dir;
  const std::string saved = (dir.path() + QStringLiteral("/stick.json")).toStdString();
  ASSERT_EQ(t->SaveTo(saved), "");
  ASSERT_EQ(t->CompareWith(saved), "");
  const int reach = Row(figures, QStringLiteral("Reach right"));
  ASSERT_GE(reach, 0);
  EXPECT_NEAR(figures->item(reach, 2)->text().section(QLatin1Char(' '), 0, 0).toDouble(), right,
              0.3);
  EXPECT_FALSE(figures->item(reach, 3)->text().contains(QStringLiteral("worse")));
  // Another controller's figures are refused with the reason.
  dinput::TNativeInfo other;
  other.Vendor = 0x045e;
  other.Product = 0x028e;
  std::string why;
  const std::string theirs = (dir.path() + QStringLiteral("/other.json")).toStdString();
  ASSERT_TRUE(figures::WriteSheet(theirs, stick::StickSheet({}, other, {}, false), why));
  EXPECT_NE(t->CompareWith(theirs).find("another controller's"), std::string::npos);
  EXPECT_TRUE(t->StatusLabel()->text().startsWith(
      QStringLiteral("Not compared: it is another controller's")))
      << t->StatusLabel()->text().toStdString();

  // The guided test says its first step, and stops when asked.
  t->StartGuided();
  EXPECT_TRUE(t->Running());
  EXPECT_EQ(t->PromptLabel()->text().toStdString(), stick::StepPrompt(stick::EStep::Rest));
  // A step skipped is left untaken, and the next is asked for.
  t->findChild<QPushButton*>(QStringLiteral("btSkip"))->click();
  EXPECT_TRUE(t->Running());
  EXPECT_EQ(t->PromptLabel()->text().toStdString(), stick::StepPrompt(stick::EStep::LetGo));
  EXPECT_EQ(t->StickFigures().Find("rest.offset_x"), nullptr) << "the skipped step has no figures";
  t->findChild<QPushButton*>(QStringLiteral("btStop"))->click();
  EXPECT_FALSE(t->Running());
  // Hidden, nothing runs on.
  t->StartStep(stick::EStep::Circle);
  t->hide();
  EXPECT_FALSE(t->Running());
}

}  // namespace

// Only what comes after a step's prompt is of the step: a window left open
// while the stick reported, its frames not yet taken, counts none of them.
TEST_F(WindowTest, AStepOfTheStickTestCountsOnlyWhatCameAfterItsPrompt) {
  auto pad = sim->Add("Known Pad", 0x054c, 0x0ce6);
  pad->NativeAxes = {{ABS_X, "ABS_X", 0, -32768, 32767, 0, 0, 0},
                     {ABS_Y, "ABS_Y", 1, -32768, 32767, 0, 0, 0}};
  pad->Stick = std::make_shared<dinput::TSimStick>();
  pad->Stick->Timing = {4000, 0, 0, 0};
  pad->Stick->SetHand(dinput::EHand::Rest);
  auto& w = Open();
  w.show();
  w.OpenDetails();
  TDetailsWindow& d = *w.FDetails;
  ASSERT_TRUE(SpinUntil([&] { return d.Refresh(), d.Model().FramesSeen() > 100; }));
  d.findChild<QPushButton*>(QStringLiteral("btStickTest"))->click();
  auto* t = d.findChild<stick::TStickWindow*>();
  ASSERT_NE(t, nullptr);
  // Two seconds of the stick's reports wait in its ring, untaken.
  const std::uint64_t before = d.Model().FramesSeen();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < until) w.AppIdle();
  t->findChild<QDoubleSpinBox*>(QStringLiteral("sbRestSeconds"))->setValue(1);
  t->findChild<QPushButton*>(QStringLiteral("btRest"))->click();
  t->Refresh();
  const QString progress = t->findChild<QLabel*>(QStringLiteral("lbProgress"))->text();
  EXPECT_TRUE(progress.startsWith(QStringLiteral("0.0 s at rest")) ||
              progress.startsWith(QStringLiteral("0.1 s at rest")))
      << progress.toStdString() << " (" << before << " frames seen before)";
  ASSERT_TRUE(SpinUntil([&] { return !t->Running(); }, 10000));
  const figures::TSheet sheet = t->StickFigures();
  const figures::TFigure* seconds = sheet.Find("rest.seconds");
  ASSERT_NE(seconds, nullptr);
  EXPECT_NEAR(seconds->Value(), 1.0, 0.2) << "the step's own second, not the window's";
  EXPECT_LT(seconds->Reading.Samples(), 1000) << "a second of 250 Hz, with the held position";
}
