// The overview of every controller: a panel each (ten axes and 40 buttons
// fit), the line naming what moved or was pressed last and its frame, every
// controller read once a display frame, arrival and removal, and a
// double-click that picks the controller in the main window.
#include <linux/input.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTest>

#include "WindowFixture.h"
#include "app/ControllerList.h"
#include "overview/ControllerPanel.h"
#include "overview/OverviewWindow.h"
#include "platform/dinput/axis_scale.h"

namespace {

std::shared_ptr<dinput::TSimController> Controller(dinput::TSimBackend& sim, const char* name,
                                                   int axes, int buttons) {
  auto c = sim.Add(name, 0x1209, static_cast<std::uint16_t>(0x10 + axes));
  static const char* const names[] = {"ABS_X",     "ABS_Y",  "ABS_Z",        "ABS_RX",
                                      "ABS_RY",    "ABS_RZ", "ABS_THROTTLE", "ABS_RUDDER",
                                      "ABS_WHEEL", "ABS_GAS"};
  static const unsigned codes[] = {ABS_X,  ABS_Y,        ABS_Z,      ABS_RX,    ABS_RY,
                                   ABS_RZ, ABS_THROTTLE, ABS_RUDDER, ABS_WHEEL, ABS_GAS};
  for (int a = 0; a < axes; ++a)
    c->NativeAxes.push_back({codes[a], names[a], a < 6 ? a : dinput::kNoSlot, 0, 1023, 0, 0, 0});
  c->ReportHz = 500;
  c->Buttons = buttons;
  return c;
}

TEST_F(WindowTest, TheOverviewShowsEveryControllerAndNamesWhatMovedLast) {
  auto stick = Controller(*sim, "Stick", 3, 12);
  auto throttle = Controller(*sim, "Throttle", 10, 40);
  auto pedals = Controller(*sim, "Pedals", 3, 0);
  auto& w = Open();
  w.show();
  Spin(50);
  QTest::keyClick(&w, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_NE(w.FOverview, nullptr);
  TOverviewWindow& o = *w.FOverview;
  EXPECT_TRUE(o.isWindow() && o.isVisible());
  o.Tick();
  ASSERT_EQ(o.PanelCount(), 3);
  TControllerPanel& big = *o.Panel(1);
  // Ten bars and forty lamps, each in the panel and none on another.
  for (int a = 0; a < 10; ++a)
    EXPECT_TRUE(
        QRect(QPoint(), big.sizeHint()).contains(big.ControlRect({TControlId::EKind::Axis, a})))
        << "axis " << a;
  for (int b = 0; b < 40; ++b) {
    const QRect lamp = big.ControlRect({TControlId::EKind::Button, b});
    EXPECT_TRUE(QRect(QPoint(), big.sizeHint()).contains(lamp)) << "button " << b + 1;
    if (b) {
      EXPECT_FALSE(lamp.intersects(big.ControlRect({TControlId::EKind::Button, b - 1})));
    }
  }
  EXPECT_LT(o.Panel(0)->x(), o.Panel(1)->x()) << "side by side, in index order";

  // Every controller is read once a display frame, the selected one or not.
  const int reads = pedals->Reads;
  for (int i = 0; i < 5; ++i) o.Tick();
  EXPECT_GE(pedals->Reads - reads, 5);

  // A change reaches a panel on a display frame once its controller has
  // reported it.
  const auto tickUntil = [&](auto done) {
    return SpinUntil([&] {
      o.Tick();
      return done();
    });
  };
  // The throttle's ABS_Z (slot Z) to 37%: named, and framed on its panel.
  throttle->State.lZ = dinput::ScaleAxis(379, 0, 1023);
  EXPECT_TRUE(tickUntil([&] { return o.Panel(1)->Shown().Values[2] == 379; }));
  EXPECT_EQ(o.LastLine()->text(), QStringLiteral("Throttle (1): ABS_Z / Z, 37%"));
  EXPECT_EQ(o.Panel(1)->Highlight(), (TControlId{TControlId::EKind::Axis, 2}));
  EXPECT_EQ(o.Panel(0)->Highlight().Kind, TControlId::EKind::None);
  EXPECT_EQ(o.Panel(1)->Shown().Values[2], 379);

  // Then button 33 of the throttle, past the first 32.
  throttle->State.rgbButtons[32] = 0x80;
  EXPECT_TRUE(tickUntil([&] { return o.Panel(1)->Shown().Pressed(32); }));
  EXPECT_TRUE(o.LastLine()->text().startsWith(QStringLiteral("Throttle (1): button 33 (")))
      << o.LastLine()->text().toStdString();
  EXPECT_TRUE(o.Panel(1)->Shown().Pressed(32));
  // A release names nothing new; the stick's hat pushed east does.
  throttle->State.rgbButtons[32] = 0;
  stick->State.rgdwPOV[0] = 9000;
  EXPECT_TRUE(tickUntil([&] { return o.Panel(0)->Highlight().Kind == TControlId::EKind::Hat; }));
  EXPECT_EQ(o.LastLine()->text(), QStringLiteral("Stick (0): hat 1, E"));
  EXPECT_EQ(o.Panel(0)->Highlight(), (TControlId{TControlId::EKind::Hat, 0}));
  EXPECT_EQ(o.Panel(1)->Highlight().Kind, TControlId::EKind::None);

  // Removal and arrival.
  pedals->Unplug();
  o.Tick();
  EXPECT_EQ(o.Panel(2), nullptr);
  EXPECT_EQ(o.PanelCount(), 2);
  pedals->Replug();
  o.Tick();
  EXPECT_NE(o.Panel(2), nullptr);
  auto box = Controller(*sim, "Button Box", 0, 32);
  Spin(2 * TControllerList::kArrivalsMs);
  o.Tick();
  ASSERT_NE(o.Panel(3), nullptr) << "a controller plugged in joins";
  EXPECT_EQ(o.PanelCount(), 4);

  // A double-click picks the controller in the main window.
  QTest::mouseDClick(o.Panel(2), Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_EQ(w.ui->cbJoyList->currentData().toInt(), 2);
}

// --watch all on the demo's stick and pad: each line led by its index, and
// the CSV's rows, each with the same columns, every frame of the 1 kHz demo
// stick once.
TEST(CommandLine, WatchAllLeadsEveryLineWithTheControllersIndex) {
  for (const bool csv : {false, true}) {
    QProcess p;
    QStringList args = {QStringLiteral("--demo"), QStringLiteral("--watch"), QStringLiteral("all")};
    if (csv) args << QStringLiteral("--csv");
    p.start(QStringLiteral(AXISCOPE_PROGRAM_PATH), args);
    ASSERT_TRUE(p.waitForStarted(5000));
    QByteArray out;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500) {
      p.waitForReadyRead(100);
      out += p.readAllStandardOutput();
    }
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(5000));
    EXPECT_EQ(p.exitCode(), 0);
    out += p.readAllStandardOutput();
    const QList<QByteArray> lines = out.split('\n');
    ASSERT_GT(lines.size(), 3) << out.toStdString();
    if (!csv) {
      EXPECT_EQ(lines[0], "0: Connected");
      for (qsizetype i = 1; i + 1 < lines.size(); ++i)
        EXPECT_TRUE((lines[i].startsWith("0: ") || lines[i].startsWith("1: ")) &&
                    (lines[i].contains(" X=") || lines[i].endsWith(": Connected")))
            << lines[i].toStdString();
      continue;
    }
    EXPECT_EQ(lines[0],
              "device,time_us,lost,resync,X,Y,Z,rX,rY,rZ,Slider1,Slider2,POV,buttons,native");
    long long previous = -1;
    int stickRows = 0;
    for (qsizetype i = 1; i + 1 < lines.size(); ++i) {
      const QList<QByteArray> cells = lines[i].split(',');
      ASSERT_EQ(cells.size(), 15) << lines[i].toStdString();
      ASSERT_TRUE(cells[0] == "0" || cells[0] == "1") << lines[i].toStdString();
      if (cells[0] != "0") continue;  // the pad's rows, at its own rate
      ++stickRows;
      EXPECT_TRUE(cells[14].startsWith("ABS_X=")) << lines[i].toStdString();
      const long long time = cells[1].toLongLong();
      if (previous >= 0) {
        EXPECT_EQ(time - previous, 1000) << "row " << i;
      }
      previous = time;
    }
    EXPECT_GT(stickRows, 800) << "a row per frame at 1 kHz";
  }
}

}  // namespace

// Twelve controllers: ten followed, and the two beyond the slots named in
// the overview (and in the Log), not passed over.
TEST_F(WindowTest, TheOverviewNamesTheControllersBeyondTheTenSlots) {
  for (int i = 0; i < 12; ++i) Controller(*sim, ("Pad " + std::to_string(i)).c_str(), 2, 1);
  auto& w = Open();
  w.show();
  w.OpenOverview();
  ASSERT_NE(w.FOverview, nullptr);
  TOverviewWindow& o = *w.FOverview;
  o.Tick();
  EXPECT_EQ(o.PanelCount(), 10);
  ASSERT_FALSE(o.NotOpenedLine()->isHidden());
  EXPECT_TRUE(o.NotOpenedLine()->text().endsWith(QStringLiteral("Pad 10, Pad 11")))
      << o.NotOpenedLine()->text().toStdString();
  EXPECT_TRUE(w.ui->Memo1->toPlainText().contains(QStringLiteral("\"Pad 11\" is not opened")))
      << w.ui->Memo1->toPlainText().toStdString();
}
