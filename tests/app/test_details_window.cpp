// The details window on the simulated backend: opened by Ctrl+I, it follows
// the selection and shows the native axes, coverage and report timing,
// without touching the main window.
#include <linux/input.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <chrono>
#include <cmath>
#include <fstream>
#include <set>
#include <thread>

#include "WindowFixture.h"
#include "details/DetailsWindow.h"
#include "diagnose/DiagnosisPanel.h"
#include "ff/FfBench.h"
#include "ff/FfPanel.h"
#include "games/GamesWindow.h"
#include "overview/OverviewWindow.h"
#include "parts/PartsPanel.h"
#include "platform/dinput/axis_scale.h"
#include "platform/dinput/replay/replay_backend.h"
#include "platform/recording/recording.h"
#include "record/PlaybackPanel.h"
#include "sdl/MapWindow.h"
#include "sdl/PadWindow.h"
#include "sdl/SdlReference.h"
#include "tune/Hwdb.h"
#include "tune/Install.h"
#include "tune/TunePanel.h"

namespace {

std::int32_t ScaleForTest(std::int32_t native) { return dinput::ScaleAxis(native, 0, 1023); }

std::shared_ptr<dinput::TSimController> Stick(dinput::TSimBackend& sim, const char* name,
                                              double hz) {
  auto c = sim.Add(name, 0x1209, 0x0001);
  c->NativeAxes = {{0x00, "ABS_X", 0, 0, 1023, 3, 63, 0},
                   {0x01, "ABS_Y", 1, 0, 255, 0, 15, 0},
                   {0x28, "ABS_MISC", dinput::kNoSlot, -8, 7, 0, 0, 0}};
  c->ReportHz = hz;
  c->Buttons = 4;
  c->State.lX = 32767;
  c->State.lY = 100;
  return c;
}

QString Cell(QAbstractItemView* t, int row, int column) {
  return t->model()->index(row, column).data().toString();
}

TEST_F(WindowTest, DetailsFollowTheSelectionWithNativeAxesCoverageAndTiming) {
  auto first = Stick(*sim, "First", 500);
  auto second = Stick(*sim, "Second", 250);
  second->NativeAxes.pop_back();
  auto& w = Open();
  w.show();
  Spin(30);
  const int mainChildren = static_cast<int>(w.findChildren<QWidget*>().size());
  QTest::keyClick(&w, Qt::Key_I, Qt::ControlModifier);
  ASSERT_NE(w.FDetails, nullptr);
  TDetailsWindow& d = *w.FDetails;
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(d.isWindow()) << "a top-level window of its own";

  // A second of reports.
  ASSERT_TRUE(SpinUntil(
      [&] { return d.Refresh(), d.RateLabel()->text().contains(QStringLiteral(" 500.0 Hz")); },
      10000))
      << d.RateLabel()->text().toStdString();
  QTableView* axes = d.AxesTable();
  ASSERT_EQ(axes->model()->rowCount(), 3) << "every native axis, not only the slots";
  EXPECT_EQ(Cell(axes, 0, 0), QStringLiteral("ABS_X"));
  EXPECT_EQ(Cell(axes, 0, 1), QStringLiteral("X"));
  EXPECT_EQ(Cell(axes, 0, 5), QStringLiteral("10")) << "bits";
  EXPECT_EQ(Cell(axes, 0, 6), QStringLiteral("3")) << "the device's own fuzz";
  EXPECT_EQ(Cell(axes, 0, 9), QStringLiteral("511")) << "32767 is the native centre";
  EXPECT_EQ(Cell(axes, 2, 1), QStringLiteral("-")) << "an axis that feeds no slot";
  EXPECT_EQ(Cell(axes, 2, 5), QStringLiteral("4"));
  // SDL's numbers: axes in code order, buttons from BTN_JOYSTICK.
  EXPECT_EQ(Cell(axes, 0, 2), QStringLiteral("a0"));
  EXPECT_EQ(Cell(axes, 2, 2), QStringLiteral("a2"));
  EXPECT_TRUE(d.RateLabel()->text().contains(QStringLiteral(" 500.0 Hz")))
      << d.RateLabel()->text().toStdString();
  EXPECT_TRUE(d.IdentityLabel()->text().contains(QStringLiteral("1209:0001")));
  EXPECT_EQ(d.StickXBox()->currentText(), QStringLiteral("ABS_X")) << "the stick is X/Y by default";
  EXPECT_EQ(d.StickYBox()->currentText(), QStringLiteral("ABS_Y"));
  EXPECT_TRUE(d.Model().Stick().Any());
  EXPECT_TRUE(d.StickLabel()->text().contains(QStringLiteral("Dead zone (flat): 12.3 %")))
      << d.StickLabel()->text().toStdString();

  // Coverage: a move and a press show up.
  first->State.lX = ScaleForTest(520);
  first->State.rgbButtons[2] = 0x80;
  ASSERT_TRUE(SpinUntil([&] { return d.Refresh(), Cell(d.ButtonsTable(), 2, 3) == "1"; }));
  first->State.rgbButtons[2] = 0;
  ASSERT_TRUE(SpinUntil(
      [&] { return d.Refresh(), d.Model().Newest() && !d.Model().Newest()->Pressed(2); }));
  EXPECT_EQ(Cell(axes, 0, 10), QStringLiteral("9")) << "smallest native step: 511 -> 520";
  EXPECT_EQ(Cell(axes, 0, 12), QStringLiteral("520"));
  EXPECT_EQ(Cell(d.ButtonsTable(), 2, 3), QStringLiteral("1"));
  EXPECT_EQ(Cell(d.ButtonsTable(), 2, 2), QStringLiteral("b2"));
  d.ResetClick();
  EXPECT_EQ(Cell(axes, 0, 10), QStringLiteral("-")) << "Reset clears the coverage";
  EXPECT_EQ(Cell(d.ButtonsTable(), 2, 3), QStringLiteral("0"));

  // It follows the selection.
  w.ui->cbJoyList->setCurrentIndex(1);
  w.cbJoyListChange();
  ASSERT_TRUE(SpinUntil(
      [&] { return d.Refresh(), d.RateLabel()->text().contains(QStringLiteral(" 250.0 Hz")); },
      10000))
      << d.RateLabel()->text().toStdString();
  EXPECT_EQ(axes->model()->rowCount(), 2);
  EXPECT_TRUE(d.windowTitle().endsWith(QStringLiteral("Second")));
  EXPECT_TRUE(d.RateLabel()->text().contains(QStringLiteral(" 250.0 Hz")))
      << d.RateLabel()->text().toStdString();

  // Closing it changes nothing else.
  d.close();
  Spin(20);
  EXPECT_EQ(w.FDetails, nullptr);
  EXPECT_EQ(static_cast<int>(w.findChildren<QWidget*>().size()), mainChildren);
  EXPECT_TRUE(w.IdleInstalled());
  EXPECT_EQ(w.ui->cbJoyList->currentIndex(), 1);
}

TEST_F(WindowTest, DetailsPlayForceFeedbackAndLeaveNothingPlaying) {
  auto motor = Stick(*sim, "Wheel", 500);
  motor->ForceFeedback = true;
  auto plain = Stick(*sim, "Pedals", 500);
  auto& w = Open();
  w.show();
  w.OpenDetails();
  TDetailsWindow& d = *w.FDetails;
  d.Refresh();
  EXPECT_TRUE(d.Ff()->FfLabel()->text().startsWith(QStringLiteral("Effects: FF_RUMBLE")))
      << d.Ff()->FfLabel()->text().toStdString();
  d.Ff()->FfKindBox()->setCurrentIndex(2);  // sine
  d.Ff()->FfStrengthBox()->setValue(40);
  d.Ff()->FfLengthBox()->setValue(150);
  d.Ff()->PlayClick();
  ASSERT_EQ(motor->FfJournal.size(), 2u);
  // A force over the panel's cap (30% unless raised) is held to it.
  EXPECT_EQ(motor->FfJournal[0], "upload 0 sine 30% 90 deg 150 ms");
  EXPECT_TRUE(
      d.Ff()->FfStatus()->text().endsWith(QStringLiteral("(strength 40% held to the 30% cap)")))
      << d.Ff()->FfStatus()->text().toStdString();
  EXPECT_EQ(motor->FfJournal[1], "play 0");
  EXPECT_TRUE(SpinUntil([&] { return d.Refresh(), motor->FfJournal.back() == "erase 0"; }));
  EXPECT_EQ(motor->FfJournal.back(), "erase 0") << "erased when done";
  EXPECT_EQ(d.Ff()->FfStatus()->text(), QStringLiteral("Done"));
  // Esc stops a long one at once, wherever the focus is.
  d.Ff()->FfLengthBox()->setValue(10000);
  d.Ff()->PlayClick();
  const std::size_t playing = motor->FfJournal.size();
  d.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
  QTest::keyClick(d.Ff()->FfLengthBox(), Qt::Key_Escape);
  ASSERT_GT(motor->FfJournal.size(), playing);
  EXPECT_EQ(motor->FfJournal[playing].rfind("stop ", 0), 0u) << "stopped by Esc";
  EXPECT_EQ(d.Ff()->FfStatus()->text(), QStringLiteral("Stopped"));
  // Another one, still playing when the window closes.
  d.Ff()->PlayClick();
  d.close();
  EXPECT_TRUE(SpinUntil([&] { return motor->FfJournal.back() == "erase 2"; }));
  EXPECT_EQ(motor->FfJournal.back(), "erase 2") << "nothing left playing";
  // A controller without force feedback says so.
  w.ui->cbJoyList->setCurrentIndex(1);
  w.cbJoyListChange();
  w.OpenDetails();
  w.FDetails->Refresh();
  EXPECT_EQ(w.FDetails->Ff()->FfLabel()->text(),
            QStringLiteral("This controller has no force feedback."));
  EXPECT_FALSE(w.FDetails->findChild<QWidget*>(QStringLiteral("btFfPlay"))->isEnabled());
  // Effects playing when the program ends are erased too.
  w.ui->cbJoyList->setCurrentIndex(0);
  w.cbJoyListChange();
  w.FDetails->Refresh();
  w.FDetails->Ff()->PlayClick();
  window.reset();
  EXPECT_EQ(motor->FfJournal.back(), "erase 3");
}

// The bench: the declared effects edited with the terminal's words and
// capped, the gain put back when it closes unless kept, and the report card
// with a verdict for each effect, stopped at once by Esc.
// On a small screen (1366x768, the panel and frame taken) Play and Stop
// stay in view: the bench's parts scroll, its buttons do not.
TEST_F(WindowTest, TheBenchsPlayAndStopStayInViewOnASmallScreen) {
  auto motor = Stick(*sim, "Wheel", 500);
  motor->ForceFeedback = true;
  auto& w = Open();
  w.show();
  w.OpenDetails();
  ff::TFfBench* bench = w.FDetails->Ff()->OpenBench();
  bench->KindBox()->setCurrentText(QStringLiteral("sine"));  // the longest form
  bench->resize(1366, 700);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(bench));
  for (const char* name : {"btBenchPlay", "btBenchStop"}) {
    auto* button = bench->findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    EXPECT_TRUE(SpinUntil([&] {
      const QRect shown(button->mapTo(bench, QPoint(0, 0)), button->size());
      return button->isVisible() && bench->rect().contains(shown);
    })) << name
        << " is out of view";
  }
}

TEST_F(WindowTest, TheForceFeedbackBenchEditsProbesAndPutsBack) {
  auto motor = Stick(*sim, "Wheel", 500);
  motor->ForceFeedback = true;
  auto& w = Open();
  w.show();
  w.OpenDetails();
  w.FDetails->Refresh();
  ff::TFfBench* bench = w.FDetails->Ff()->OpenBench();
  ASSERT_TRUE(bench->isVisible());
  QStringList kinds;
  for (int i = 0; i < bench->KindBox()->count(); ++i) kinds << bench->KindBox()->itemText(i);
  EXPECT_EQ(kinds, QStringList({"rumble", "constant", "sine"})) << "what the device declares";

  bench->KindBox()->setCurrentIndex(2);
  ASSERT_NE(bench->Parameter(QStringLiteral("period")), nullptr);
  EXPECT_EQ(bench->Parameter(QStringLiteral("y.deadband")), nullptr) << "no condition's parameters";
  bench->Parameter(QStringLiteral("strength"))->setValue(60);
  bench->Parameter(QStringLiteral("period"))->setValue(250);
  bench->Parameter(QStringLiteral("length"))->setValue(10000);
  EXPECT_EQ(bench->Line()->text(),
            QStringLiteral(
                "In a terminal: Tamric_Axiscope --ff N sine strength=60 length=10000 period=250"));
  dinput::TFfEffect edited;
  ASSERT_EQ(bench->EditedEffect(edited), "");
  EXPECT_EQ(edited.Strength, 30) << "held to the cap";
  EXPECT_EQ(edited.PeriodMs, 250);
  motor->FfJournal.clear();
  bench->PlayClick();
  ASSERT_EQ(motor->FfJournal.size(), 2u);
  EXPECT_EQ(motor->FfJournal[0], "upload 0 sine 30% 90 deg 10000 ms");
  bench->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(bench));
  QTest::keyClick(bench->Parameter(QStringLiteral("period")), Qt::Key_Escape);
  EXPECT_EQ(motor->FfJournal.back(), "erase 0") << "Esc stopped it";

  // The gain, put back when the bench closes; kept when asked.
  bench->GainSlider()->setValue(40);
  EXPECT_EQ(motor->FfJournal.back(), "gain 40%");
  bench->close();
  EXPECT_EQ(motor->FfJournal.back(), "gain 100%");
  bench = w.FDetails->Ff()->OpenBench();
  bench->GainSlider()->setValue(55);
  bench->KeepBox()->setChecked(true);
  bench->close();
  EXPECT_EQ(motor->FfJournal.back(), "gain kept");

  // The report card and what X did under each effect (the simulated stick
  // stands still: nothing happened).
  bench = w.FDetails->Ff()->OpenBench();
  QSignalSpy finished(bench, &ff::TFfBench::ProbeFinished);
  bench->ProbeClick();
  EXPECT_TRUE(bench->Probing());
  ASSERT_TRUE(finished.wait(30000));
  EXPECT_FALSE(bench->Probing());
  QTableWidget* card = bench->Card();
  ASSERT_GE(card->rowCount(), 3);
  const auto row = [&](const char* kind) {
    for (int r = 0; r < card->rowCount(); ++r)
      if (card->item(r, 0)->text() == QLatin1String(kind))
        return card->item(r, 1)->text() + QStringLiteral(" | ") + card->item(r, 2)->text();
    return QString();
  };
  EXPECT_TRUE(
      row("constant").startsWith(QStringLiteral("accepted | accepted but nothing happened")))
      << row("constant").toStdString();
  EXPECT_TRUE(row("spring").startsWith(QStringLiteral("not declared | ")))
      << "never uploaded: " << row("spring").toStdString();
  EXPECT_TRUE(row("rumble").startsWith(QStringLiteral("accepted | ")))
      << row("rumble").toStdString();
  EXPECT_TRUE(bench->CardSummary()->text().startsWith(
      QStringLiteral("Holds 16 effects at once (it says 16)")))
      << bench->CardSummary()->text().toStdString();

  // Stopped while it runs: it ends at once, with nothing playing.
  bench->ProbeClick();
  ASSERT_TRUE(bench->Probing());
  QTest::qWait(1);
  bench->StopClick();
  ASSERT_TRUE(finished.wait(5000));
  EXPECT_FALSE(bench->Probing());
  // Unplugged while it runs: it ends, and says so.
  bench->ProbeClick();
  ASSERT_TRUE(bench->Probing());
  motor->Unplug();
  ASSERT_TRUE(finished.wait(1500)) << "within a step of the loop, not at its end";
  EXPECT_TRUE(bench->Status()->text().startsWith(QStringLiteral("The controller is gone")))
      << bench->Status()->text().toStdString();
  motor->Replug();
  motor->FfJournal.clear();
  w.FDetails->Ff()->Service();
  w.FDetails->close();
  Spin(20);
  for (const auto& line : motor->FfJournal)
    EXPECT_NE(line.rfind("play", 0), 0u) << "nothing played after the stop";
}

// The pad view: each control as the mapping makes it, lit as the
// controller moves, with the raw control and the kernel's code beside it.
TEST_F(WindowTest, ThePadViewShowsTheControllerAsAMappingMakesIt) {
  auto stick = Stick(*sim, "Pad", 500);
  auto& w = Open();
  w.show();
  w.OpenDetails();
  w.FDetails->Refresh();
  sdl::TPadWindow* pad = w.FDetails->OpenPadView();
  ASSERT_TRUE(pad->isVisible());
  EXPECT_TRUE(pad->Source()->text().startsWith(QStringLiteral("libSDL2 could not be asked")))
      << pad->Source()->text().toStdString();
  sdl::TMapping m;
  ASSERT_EQ(sdl::ParseMapping(
                "03000000091200000100000000000000,Pad,a:b2,b:b0,leftx:a0,lefttrigger:+a1,", m),
            "");
  pad->SetMapping(m, "the workbench", "");
  ASSERT_EQ(pad->Controls()->rowCount(), 4);
  EXPECT_EQ(Cell(pad->Controls(), 0, 0), QStringLiteral("a"));
  EXPECT_EQ(Cell(pad->Controls(), 0, 1), QStringLiteral("b2"));
  EXPECT_EQ(Cell(pad->Controls(), 0, 2), QStringLiteral("BTN_THUMB2"));
  EXPECT_EQ(Cell(pad->Controls(), 2, 2), QStringLiteral("ABS_X"));
  stick->State.rgbButtons[2] = 0x80;
  stick->State.lX = ScaleForTest(1023);
  stick->State.lY = 255;
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 5000 && !pad->View()->State().Buttons.at("a")) {
    Spin(20);
    pad->Refresh();
  }
  EXPECT_TRUE(pad->View()->State().Buttons.at("a"));
  EXPECT_FALSE(pad->View()->State().Buttons.at("b"));
  EXPECT_NEAR(pad->View()->State().Axes.at("leftx"), 1.0, 0.01);
  pad->close();
}

// The demo pad has no device for libSDL2 to be asked about: the pad view
// shows it through its maker's mapping, lit as it moves.
TEST_F(WindowTest, ThePadViewShowsTheDemoPadAsAPad) {
  dinput::AddDemoPad(*sim);
  auto& w = Open();
  w.show();
  w.OpenDetails();
  w.FDetails->Refresh();
  sdl::TPadWindow* pad = w.FDetails->OpenPadView();
  ASSERT_TRUE(pad->isVisible());
  EXPECT_TRUE(pad->Source()->text().startsWith(QStringLiteral("Tamric Demo Pad (GUID ")))
      << pad->Source()->text().toStdString();
  EXPECT_TRUE(pad->Source()->text().contains(QStringLiteral("from its maker's")));
  ASSERT_EQ(pad->Controls()->rowCount(), 22);
  // The left stick circles its gate: leftx moves.
  std::set<int> seen;
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 5000 && seen.size() < 3) {
    Spin(50);
    pad->Refresh();
    seen.insert(static_cast<int>(std::lround(pad->View()->State().Axes.at("leftx") * 10)));
  }
  EXPECT_GE(seen.size(), 3u) << "the left stick moves in the view";
  pad->close();
}

// The workbench: each step answered by the controller, skip, undo and
// redo, the line in the database's form shown live in the pad view, and
// taken away: the clipboard, a file of its own, a line added to a database.
TEST_F(WindowTest, TheWorkbenchMakesAMappingFromTheControllerAndTakesItAway) {
  auto stick = Stick(*sim, "Pad", 500);
  stick->Bus = 0x03;  // on USB: over Bluetooth it has another GUID
  // Its hat as the kernel reports one: two axes of -1..1.
  stick->NativeAxes.push_back({0x10, "ABS_HAT0X", dinput::kNoSlot, -1, 1});
  stick->NativeAxes.push_back({0x11, "ABS_HAT0Y", dinput::kNoSlot, -1, 1});
  auto& w = Open();
  w.show();
  w.OpenDetails();
  w.FDetails->Refresh();
  sdl::TPadWindow* pad = w.FDetails->OpenPadView();
  sdl::TMapWindow* map = pad->OpenWorkbench();
  EXPECT_TRUE(map->Prompt()->text().startsWith(QStringLiteral("1 of 27: press A")))
      << map->Prompt()->text().toStdString();
  const auto answered = [&](int count) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 5000 && map->Answers()->count() < count) Spin(20);
    return map->Answers()->count() == count;
  };
  Spin(100);  // the state at rest is taken
  stick->State.rgbButtons[2] = 0x80;
  ASSERT_TRUE(answered(1));
  EXPECT_EQ(map->Answers()->item(0)->text(), QStringLiteral("a <- b2 (BTN_THUMB2)"));
  EXPECT_TRUE(map->Prompt()->text().startsWith(QStringLiteral("2 of 27")))
      << map->Prompt()->text().toStdString();
  stick->State.rgbButtons[0] = 0x80;  // b2 still held: b0 answers B
  ASSERT_TRUE(answered(2));
  EXPECT_EQ(map->Answers()->item(1)->text(), QStringLiteral("b <- b0 (BTN_TRIGGER)"));
  map->SkipClick();  // x
  map->UndoClick();
  EXPECT_TRUE(map->Prompt()->text().startsWith(QStringLiteral("3 of 27"))) << "x asked again";
  map->RedoClick();
  EXPECT_TRUE(map->Prompt()->text().startsWith(QStringLiteral("4 of 27")));
  map->SkipClick();             // y
  stick->State.rgdwPOV[0] = 0;  // the d-pad up
  ASSERT_TRUE(answered(3));
  EXPECT_EQ(map->Answers()->item(2)->text(),
            QStringLiteral("dpup <- h0.1 (hat ABS_HAT0X/ABS_HAT0Y)"));
  map->FinishClick();
  const QString line = map->Line()->text();
  EXPECT_EQ(line.mid(4, 4), QStringLiteral("0000"))
      << "the GUID's CRC cleared: " << line.toStdString();
  EXPECT_TRUE(line.endsWith(QStringLiteral(",Pad,crc:") +
                            line.mid(line.indexOf(QStringLiteral("crc:")) + 4, 4) +
                            QStringLiteral(",a:b2,b:b0,dpup:h0.1,platform:Linux,")))
      << line.toStdString();
  // The same line for the pad's other connection: the other bus, all else kept.
  const auto* there = map->findChild<QLineEdit*>(QStringLiteral("leOtherConnectionLine"));
  ASSERT_NE(there, nullptr);
  EXPECT_FALSE(there->isHidden());
  EXPECT_EQ(there->text().left(8), line.startsWith(QStringLiteral("0300"))
                                       ? QStringLiteral("05000000")
                                       : QStringLiteral("03000000"))
      << line.toStdString();
  EXPECT_EQ(there->text().mid(8), line.mid(8)) << there->text().toStdString();
  EXPECT_TRUE(pad->Source()->text().contains(QStringLiteral("the workbench")))
      << pad->Source()->text().toStdString();
  map->CopyClick();
  EXPECT_EQ(QApplication::clipboard()->text(), line);
  QTemporaryDir dir;
  const std::string own = (dir.path() + QStringLiteral("/mine.txt")).toStdString();
  const std::string db = (dir.path() + QStringLiteral("/db.txt")).toStdString();
  std::ofstream(db) << "# kept\n";
  EXPECT_EQ(map->SaveTo(own), "");
  EXPECT_EQ(map->AddTo(db), "");
  const auto read = [](const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  EXPECT_EQ(read(own), line.toStdString() + "\n");
  EXPECT_EQ(read(db), "# kept\n" + line.toStdString() + "\n");
  EXPECT_EQ(read(db + "~"), "# kept\n");

  // The check in libSDL2 runs in a child whose lines come as they are
  // written; it ends on its own, or at once when asked.
  sdl::AnswersSdl();
  const auto waitFor = [&](const QString& text) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000 && !map->CheckText()->toPlainText().contains(text)) Spin(20);
    return map->CheckText()->toPlainText().contains(text);
  };
  map->CheckClick();
  EXPECT_TRUE(map->Checking());
  // The simulated pad is not a kernel device: SDL has no joystick for the line.
  EXPECT_TRUE(waitFor(QStringLiteral("(the check has ended)")))
      << map->CheckText()->toPlainText().toStdString();
  const QString checked = map->CheckText()->toPlainText();
  if (!checked.contains(QStringLiteral("could not be loaded"))) {
    EXPECT_TRUE(checked.contains(QStringLiteral("took it"))) << checked.toStdString();
    EXPECT_TRUE(checked.contains(QStringLiteral("no joystick here has this GUID")))
        << checked.toStdString();
  }
  EXPECT_FALSE(map->Checking());
  map->CheckClick();
  ASSERT_TRUE(map->Checking());
  map->CheckClick();  // stopped: the child is gone, the button says so
  EXPECT_FALSE(map->Checking());
  EXPECT_EQ(map->findChild<QPushButton*>(QStringLiteral("btMapCheck"))->text(),
            QStringLiteral("Check in libSDL2"));
  map->close();
  pad->close();
}

// The demo pad in the details: every part asked of the simulated device,
// its motion sensors traced and its finger drawn as they report, its
// battery said, and a light set there put back when the details close.
TEST_F(WindowTest, TheDetailsShowEveryPartOfASimulatedPadAndPutItsLightsBack) {
  auto pad = dinput::AddDemoPad(*sim);
  auto& w = Open();
  w.show();
  w.OpenDetails();
  TDetailsWindow& d = *w.FDetails;
  parts::TPartsPanel& panel = *d.Parts();
  ASSERT_FALSE(panel.isHidden()) << "a pad with parts has the panel";
  EXPECT_EQ(panel.Battery()->text(), QStringLiteral("Battery: 80%, discharging"));
  EXPECT_TRUE(panel.Summary()->text().contains(QStringLiteral("Tamric Demo Pad Touchpad")))
      << panel.Summary()->text().toStdString();
  EXPECT_TRUE(SpinUntil([&] { return panel.Motion()->Traced() >= 10; }))
      << "the motion sensors' reports reach the traces";
  EXPECT_TRUE(SpinUntil([&] { return panel.Touch()->State().Contacts().size() == 1; }, 8000))
      << "the finger on the touchpad is drawn";
  EXPECT_EQ(panel.SetLight("demo:white:player-1", 1, {}), "");
  EXPECT_EQ(pad->Lights[1].Brightness, 1);
  d.close();
  EXPECT_TRUE(SpinUntil([&] { return w.FDetails == nullptr; }));
  EXPECT_EQ(pad->Lights[1].Brightness, 0) << "put back when the details close";
  EXPECT_EQ(pad->PartReaders(dinput::EPartRole::Motion), 0) << "the parts' nodes let go";
}

// Unplugged and plugged in again with the details open: the parts are asked
// afresh (the kernel names the pad's lights and nodes anew), the motion
// sensors read again.
TEST_F(WindowTest, TheDetailsFollowAPadBackWithItsPartsAfterAReplug) {
  auto pad = dinput::AddDemoPad(*sim);
  auto& w = Open();
  w.show();
  w.OpenDetails();
  TDetailsWindow& d = *w.FDetails;
  parts::TPartsPanel& panel = *d.Parts();
  // The window's poll cycle reads the pad (and takes it again once back).
  const auto polled = [&](const std::function<bool()>& done) {
    return SpinUntil([&] { return w.AppIdle(), d.Refresh(), done(); });
  };
  const auto lightShown = [&](const char* name) {
    for (QLabel* l : panel.findChildren<QLabel*>())
      if (l->text() == QLatin1String(name)) return true;
    return false;
  };
  ASSERT_TRUE(polled([&] { return panel.Motion()->Traced() >= 10; }));
  ASSERT_TRUE(lightShown("demo:white:player-1"));
  pad->Unplug();
  ASSERT_TRUE(polled([&] { return pad->PartReaders(dinput::EPartRole::Motion) == 0; }))
      << "the motion sensors went with it";
  pad->Lights[1].Name = "demo2:white:player-1";  // as the kernel names it on its return
  pad->Replug();
  EXPECT_TRUE(polled([&] { return pad->PartReaders(dinput::EPartRole::Motion) == 1; }))
      << "its motion sensors are read again";
  EXPECT_TRUE(polled([&] { return panel.Motion()->Traced() >= 10; }));
  EXPECT_TRUE(lightShown("demo2:white:player-1")) << "its lights by their new names";
  EXPECT_FALSE(lightShown("demo:white:player-1"));
  EXPECT_FALSE(lightShown("The motion sensors are gone"));
}

TEST_F(WindowTest, TheControllerListsContextMenuOpensTheDetails) {
  Stick(*sim, "Stick", 500);
  auto& w = Open();
  w.show();
  QString offered;
  QTimer::singleShot(50, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    offered = menu->actions().value(0)->text();
    menu->actions().value(0)->trigger();
    menu->close();
  });
  emit w.ui->cbJoyList->customContextMenuRequested(QPoint(5, 5));
  EXPECT_EQ(offered, QStringLiteral("Details…"));
  ASSERT_NE(w.FDetails, nullptr);
  EXPECT_TRUE(w.FDetails->isVisible());
}

// A recording that plays out is said to have ended, in the Log and in the
// details, and plays again from the window (and pauses) without a restart.
TEST_F(WindowTest, ARecordingThatEndsIsSaidAndPlaysAgainFromTheWindow) {
  replay::TReadResult file =
      replay::ReadRecordingFile(AXISCOPE_TEST_DATA "/fuzz/evemu/stick.evemu");
  ASSERT_EQ(file.Error, "");
  dinput::ClearBackends();
  dinput::RegisterBackend(std::make_shared<replay::TReplayBackend>(
      std::move(file.Recordings), "stick.evemu", replay::TReplayOptions{}));
  auto& w = Open();
  w.show();
  w.OpenDetails();
  TDetailsWindow& d = *w.FDetails;
  TPlaybackPanel* playback = d.Playback();
  ASSERT_TRUE(playback->isVisible()) << "a recording is followed";
  const auto frames = [&] { return d.Model().FramesSeen(); };
  // Its three reports, then its end.
  ASSERT_TRUE(SpinUntil([&] {
    d.Refresh();
    return w.ui->Memo1->toPlainText().contains(QStringLiteral("Recording ended at"));
  })) << w.ui->Memo1->toPlainText().toStdString();
  EXPECT_TRUE(playback->StateLabel()->text().startsWith(QStringLiteral("The recording ended")))
      << playback->StateLabel()->text().toStdString();
  EXPECT_EQ(w.ui->Memo1->toPlainText().count(QStringLiteral("Recording ended")), 1) << "said once";
  const auto before = frames();
  playback->PlayAgainClick();
  EXPECT_EQ(playback->StateLabel()->text(), QStringLiteral("Playing the recording"));
  EXPECT_TRUE(SpinUntil([&] { return d.Refresh(), frames() >= before + 3; }))
      << "its reports again: " << frames() << " after " << before;
  EXPECT_TRUE(SpinUntil([&] {
    d.Refresh();
    return w.ui->Memo1->toPlainText().count(QStringLiteral("Recording ended")) == 2;
  })) << "and its end again";
  // Paused, nothing comes; going on, the rest does.
  playback->PlayAgainClick();
  playback->PauseClick();
  EXPECT_EQ(playback->StateLabel()->text(), QStringLiteral("The recording is paused"));
  EXPECT_EQ(playback->PauseButton()->text(), QStringLiteral("Go on"));
  playback->PauseClick();
  EXPECT_EQ(playback->StateLabel()->text(), QStringLiteral("Playing the recording"));
  EXPECT_TRUE(SpinUntil([&] {
    d.Refresh();
    return w.ui->Memo1->toPlainText().count(QStringLiteral("Recording ended")) == 3;
  }));
}

// A first-time user finds every feature window within two clicks: a
// right-click on the controller list, the chart or the Help box (whose
// tooltip says so) offers each with its shortcut, and each opens.
TEST_F(WindowTest, EveryFeatureWindowIsTwoClicksAwayWithItsShortcutShown) {
  auto c = Stick(*sim, "Stick", 500);
  c->ForceFeedback = true;
  auto& w = Open();
  w.show();
  const QStringList titles = {QStringLiteral("Details…"),
                              QStringLiteral("Force-feedback bench…"),
                              QStringLiteral("Pad view…"),
                              QStringLiteral("Stick test…"),
                              QStringLiteral("Report…"),
                              QStringLiteral("All controllers…"),
                              QStringLiteral("Which games see them…")};
  EXPECT_TRUE(w.ui->GroupBox4->toolTip().contains(QStringLiteral("Right-click")))
      << w.ui->GroupBox4->toolTip().toStdString();
  for (QWidget* on : {static_cast<QWidget*>(w.ui->cbJoyList), static_cast<QWidget*>(w.ui->Panel2),
                      static_cast<QWidget*>(w.ui->GroupBox4)}) {
    for (int pick = 0; pick < static_cast<int>(titles.size()); ++pick) {
      QStringList offered;
      bool shortcuts = true;
      QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions()) {
          offered << a->text();
          shortcuts = shortcuts && !a->shortcut().isEmpty() && a->isShortcutVisibleInContextMenu();
        }
        menu->actions().value(pick)->trigger();
        menu->close();
      });
      emit on->customContextMenuRequested(QPoint(5, 5));
      ASSERT_EQ(offered, titles) << on->objectName().toStdString();
      EXPECT_TRUE(shortcuts) << on->objectName().toStdString() << ": a shortcut not shown";
    }
  }
  ASSERT_NE(w.FDetails, nullptr);
  EXPECT_TRUE(w.FDetails->isVisible());
  EXPECT_TRUE(w.FDetails->Ff()->Bench() && w.FDetails->Ff()->Bench()->isVisible());
  EXPECT_TRUE(w.FOverview && w.FOverview->isVisible());
  EXPECT_TRUE(w.FGames && w.FGames->isVisible());
}

}  // namespace

namespace {

// Every paint stalls, as a slow machine or a busy desktop makes it.
class TStalledPaint : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) QThread::msleep(50);
    return false;
  }
};

TEST_F(WindowTest, AnEightKilohertzControllerLosesNothingWhileThePaintStalls) {
  Stick(*sim, "Fast", 8000);
  auto& w = Open();
  w.show();
  w.OpenDetails();
  TDetailsWindow& d = *w.FDetails;
  TStalledPaint stall;
  w.installEventFilter(&stall);
  d.installEventFilter(&stall);
  Spin(200);
  d.ResetClick();
  // A second and a half at 8 kHz.
  SpinUntil([&] { return d.Refresh(), d.Model().FramesSeen() > 12000; }, 20000);
  const TCoverageModel& m = d.Model();
  ASSERT_GT(m.FramesSeen(), 8000u) << "a second and a half at 8 kHz";
  EXPECT_EQ(m.FramesLost(), 0u);
  EXPECT_EQ(m.KernelOverflows(), 0u);
  // No frame missing: every interval is the controller's 125 us.
  const int bin = 125 / TIntervalHistogram::kBinUs;
  EXPECT_EQ(m.Histogram().Bin(bin), m.Histogram().Count()) << "intervals other than 125 us";
  EXPECT_EQ(m.Histogram().Count(), m.FramesSeen() - 1);
  EXPECT_EQ(d.LossLabel()->text(), QStringLiteral("Lost frames: 0, kernel overflows: 0"));
  w.removeEventFilter(&stall);
  d.removeEventFilter(&stall);
}

// The terminal's CSV of the demo controller (1 kHz) into a pipe nobody
// reads for three seconds: every row comes, none lost.
TEST(CommandLine, CsvIntoAStalledPipeHoldsEveryFrame) {
  QProcess p;
  p.start(QStringLiteral(AXISCOPE_PROGRAM_PATH),
          {QStringLiteral("--demo"), QStringLiteral("--watch"), QStringLiteral("0"),
           QStringLiteral("--csv")});
  ASSERT_TRUE(p.waitForStarted(5000));
  std::this_thread::sleep_for(std::chrono::seconds(3));  // the pipe fills and stays full
  QByteArray out;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 1500) {
    p.waitForReadyRead(100);
    out += p.readAllStandardOutput();
  }
  p.terminate();
  ASSERT_TRUE(p.waitForFinished(5000));
  out += p.readAllStandardOutput();
  const QList<QByteArray> lines = out.split('\n');
  ASSERT_GT(lines.size(), 3000) << "more rows than the pipe holds";
  ASSERT_TRUE(lines[0].startsWith("time_us,lost,resync,"));
  long long previous = -1;
  int rows = 0;
  for (qsizetype i = 1; i + 1 < lines.size(); ++i) {  // the last one may be cut
    const QList<QByteArray> cells = lines[i].split(',');
    ASSERT_GT(cells.size(), 3) << lines[i].toStdString();
    const long long time = cells[0].toLongLong();
    EXPECT_EQ(cells[1], "0") << "row " << i << " lost frames";
    EXPECT_EQ(cells[2], "0") << "row " << i << " rebuilt";
    if (previous >= 0) {
      EXPECT_EQ(time - previous, 1000) << "row " << i << " after a gap";
    }
    previous = time;
    ++rows;
  }
  EXPECT_GT(rows, 3000);
  // Standard error names the controller read, and says no loss.
  const QByteArray said = p.readAllStandardError();
  EXPECT_TRUE(said.startsWith("Tamric axiscope: controller 0: ")) << said.toStdString();
  EXPECT_EQ(said.count('\n'), 1) << said.toStdString();
}

// Unplugged with its details open: the controller has no axes any more,
// and nothing reads past them.
TEST_F(WindowTest, DetailsOfAControllerUnpluggedWhileOpen) {
  auto c = Stick(*sim, "Stick", 500);
  auto& w = Open();
  w.show();
  w.OpenDetails();
  TDetailsWindow& d = *w.FDetails;
  SpinUntil([&] { return d.Refresh(), d.AxesTable()->model()->rowCount() == 3; });
  ASSERT_EQ(d.AxesTable()->model()->rowCount(), 3);
  c->Unplug();
  SpinUntil([&] { return d.Refresh(), d.AxesTable()->model()->rowCount() == 0; });
  EXPECT_EQ(d.AxesTable()->model()->rowCount(), 0);
  EXPECT_TRUE(d.StickLabel()->text().contains(QStringLiteral("Dead zone (flat): 0.0 %, 0.0 %")))
      << d.StickLabel()->text().toStdString();
  c->Replug();
  SpinUntil([&] { return d.Refresh(), d.AxesTable()->model()->rowCount() == 3; });
  EXPECT_EQ(d.AxesTable()->model()->rowCount(), 3) << "back with its axes";
}

// Where the screen has room, the details open wide enough for every part:
// nothing reached only by scrolling sideways (Pad view, Bench), under the
// default style and a wider one alike.
TEST_F(WindowTest, DetailsOpenWideEnoughForEveryPart) {
  auto c = Stick(*sim, "Stick", 500);
  c->ForceFeedback = true;
  auto& w = Open();
  w.show();
  w.OpenDetails();
  TDetailsWindow& d = *w.FDetails;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  auto* scroll = d.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(SpinUntil([&] { return scroll->horizontalScrollBar()->maximum() == 0; }))
      << "scrolls sideways by " << scroll->horizontalScrollBar()->maximum() << " px at "
      << d.width() << " px wide on " << d.screen()->availableGeometry().width() << ", body "
      << scroll->widget()->sizeHint().width();
  for (const char* name : {"btFfBench", "btPadView"})
    if (auto* button = d.findChild<QPushButton*>(QLatin1String(name))) {
      const QRect shown(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size());
      EXPECT_LE(shown.right(), scroll->viewport()->width()) << name << " is cut off";
    }
  EXPECT_LE(d.frameGeometry().width(), d.screen()->availableGeometry().width());
}

// A device's name is text, never markup.
TEST_F(WindowTest, DetailsShowADevicesStringsAsPlainText) {
  Stick(*sim, "<img src=\"/etc/hostname\"><b>Stick</b>", 500);
  auto& w = Open();
  w.show();
  w.OpenDetails();
  w.FDetails->Refresh();
  QLabel* identity = w.FDetails->IdentityLabel();
  EXPECT_EQ(identity->textFormat(), Qt::PlainText);
  EXPECT_TRUE(identity->text().contains(QStringLiteral("<img src=\"/etc/hostname\">")));
}

}  // namespace

// The Tune panel: the proposals fill the table (the range reached since
// Reset, no smoothing, no dead zone), a value that is no number or that the
// kernel would misread changes nothing, Apply sets the values, and a dead
// zone on an axis without a centre is pointed out.
TEST_F(WindowTest, TheTunePanelProposesAppliesAndRefuses) {
  auto stick = Stick(*sim, "Throttle", 500);
  stick->NativeAxes.push_back({ABS_THROTTLE, "ABS_THROTTLE", 6, 0, 255, 0, 15, 0});
  auto& w = Open();
  w.show();
  w.OpenDetails();
  TDetailsWindow& d = *w.FDetails;
  for (std::int32_t x : {300, 700}) {  // ABS_X reaches 300..700 of 0..1023
    stick->State.lX = ScaleForTest(x);
    Spin(100);
    d.Refresh();
  }
  TTunePanel& tune = *d.Tune();
  QTableWidget* t = tune.Table();
  ASSERT_EQ(t->rowCount(), 4);
  EXPECT_EQ(t->item(3, 7)->text(), QStringLiteral("a dead zone on an axis without a centre"));
  tune.ReachedRangeClick();
  EXPECT_EQ(t->item(0, 2)->text(), QStringLiteral("300"));
  EXPECT_EQ(t->item(0, 3)->text(), QStringLiteral("700"));
  EXPECT_TRUE(tune.Status()->text().contains(QStringLiteral("ABS_MISC"))) << "never moved";
  tune.NoSmoothingClick();
  tune.NoDeadZoneClick();

  t->item(1, 2)->setText(QStringLiteral("low"));
  EXPECT_FALSE(tune.ApplyClick());
  EXPECT_TRUE(tune.Status()->text().contains(QStringLiteral("ABS_Y: Min is not a whole number")))
      << tune.Status()->text().toStdString();
  t->item(1, 2)->setText(QStringLiteral("300"));  // above its max of 255
  EXPECT_FALSE(tune.ApplyClick());
  EXPECT_EQ(stick->NativeAxes[0].Max, 1023) << "nothing changed";
  t->item(1, 2)->setText(QStringLiteral("0"));

  ASSERT_TRUE(tune.ApplyClick()) << tune.Status()->text().toStdString();
  const auto& x = stick->NativeAxes[0];
  EXPECT_EQ(x.Values(), (dinput::TAxisValues{300, 700, 0, 0, 0}));
  EXPECT_EQ(stick->NativeAxes[3].Flat, 0);
  d.Refresh();
  EXPECT_EQ(t->item(3, 7)->text(), QString()) << "the dead zone is gone";
  EXPECT_EQ(t->item(0, 1)->text(), QStringLiteral("300:700:0:0:0")) << "now";
  EXPECT_NE(tune.Block().find(" EVDEV_ABS_00=300:700:0:0:0\n"), std::string::npos);
  tune.DefaultsClick();
  EXPECT_EQ(t->item(0, 3)->text(), QStringLiteral("1023"));
  EXPECT_EQ(t->item(0, 5)->text(), QStringLiteral("3"));
}

// The Diagnosis: a simulated controller has no node to look at; each check
// is a row with its verdict, facts and fix; Copy takes the fix, and only the
// udev classification's fix can be installed, which without polkit gives
// the file and the commands.
TEST_F(WindowTest, TheDiagnosisShowsEachCheckWithItsFix) {
  Stick(*sim, "Pedals", 250);
  auto& w = Open();
  w.show();
  w.OpenDetails();
  TDiagnosisPanel& panel = *w.FDetails->Diagnosis();
  EXPECT_TRUE(panel.Summary()->text().contains(QStringLiteral("simulated controller")))
      << panel.Summary()->text().toStdString();

  const std::string block = "# Pedals\nid-input:modalias:input:b0003v0D0Dp0E0E*\n ID_INPUT=1\n";
  panel.Show({{diagnose::EVerdict::Ok, "Access", "read and write", "", ""},
              {diagnose::EVerdict::Warning, "hidraw", "no access", "a rule", ""},
              {diagnose::EVerdict::Problem, "udev calls it a joystick", "an accelerometer",
               "this block:\n" + block, block}});
  EXPECT_EQ(panel.Summary()->text(), QStringLiteral("1 problem(s), 1 warning(s), 1 OK"));
  const auto child = [&](const char* name) {
    return panel.findChild<QWidget*>(QLatin1String(name));
  };
  ASSERT_NE(child("lbVerdict2"), nullptr);
  EXPECT_EQ(static_cast<QLabel*>(child("lbVerdict2"))->text(), QStringLiteral("Problem"));
  EXPECT_EQ(static_cast<QLabel*>(child("lbFacts1"))->text(), QStringLiteral("no access"));
  EXPECT_EQ(child("edFix0"), nullptr) << "nothing to fix";
  EXPECT_EQ(child("btInstallFix1"), nullptr) << "a rule is shown, never installed";
  ASSERT_NE(child("btInstallFix2"), nullptr);
  EXPECT_EQ(static_cast<QLabel*>(child("lbFix1"))->text(), QStringLiteral("Fix: a rule"));
  EXPECT_EQ(child("btCopyFix1"), nullptr) << "a line of advice has nothing to copy";
  EXPECT_EQ(static_cast<QLabel*>(child("lbFix2"))->text(), QStringLiteral("Fix: this block:"));
  static_cast<QPushButton*>(child("btCopyFix2"))->click();
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), block) << "what goes in the file";

  if (tune::PkexecAvailable()) GTEST_SKIP() << "pkexec is here: Install would ask for a password";
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  QFile::setPermissions(runtime.path(),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
  qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
  static_cast<QPushButton*>(child("btInstallFix2"))->click();
  before.isNull() ? qunsetenv("XDG_RUNTIME_DIR") : qputenv("XDG_RUNTIME_DIR", before);
  const std::string manual = panel.Manual()->toPlainText().toStdString();
  EXPECT_TRUE(panel.Manual()->isVisibleTo(&panel));
  // In the program's own folder there, which only the user controls.
  EXPECT_NE(
      manual.find(std::string("sudo install -D -m 644 '") + runtime.path().toStdString() +
                  "/tamric-axiscope/61-tamric-axiscope-input-id.hwdb' " + tune::kInputIdHwdbFile),
      std::string::npos)
      << manual;
  EXPECT_NE(manual.find(block), std::string::npos) << manual;
  QFile saved(runtime.path() + QStringLiteral("/tamric-axiscope/61-tamric-axiscope-input-id.hwdb"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_EQ(saved.readAll().toStdString(), block);
}

// Record… records kernel devices only: a simulated controller says so, and
// nothing is asked or written.
TEST_F(WindowTest, RecordSaysASimulatedControllerCannotBeRecorded) {
  Stick(*sim, "Stick", 250);
  auto& w = Open();
  w.show();
  w.OpenDetails();
  TDetailsWindow& d = *w.FDetails;
  ASSERT_NE(d.RecordButton(), nullptr);
  EXPECT_EQ(d.RecordButton()->text(), QStringLiteral("Record…"));
  d.RecordClick();
  EXPECT_TRUE(d.RecordingLabel()->text().startsWith(QStringLiteral("Only a kernel device")))
      << d.RecordingLabel()->text().toStdString();
  EXPECT_EQ(d.RecordButton()->text(), QStringLiteral("Record…"));
  EXPECT_FALSE(d.StartRecording(dir.filePath(QStringLiteral("x.evemu")).toStdString()).empty());
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.evemu"))));
}

// The wheel over the details' page scrolls it: a spin box it passes over
// keeps its value unless it has the focus.
TEST_F(WindowTest, TheWheelScrollsTheDetailsPastTheirSpinBoxes) {
  auto c = Stick(*sim, "Stick", 500);
  c->ForceFeedback = true;
  auto& w = Open();
  w.show();
  w.OpenDetails();
  TDetailsWindow& d = *w.FDetails;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
  d.resize(d.width(), 300);  // a page taller than the window
  auto* scroll = d.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  ASSERT_TRUE(SpinUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; }));
  QAbstractSpinBox* box = nullptr;
  for (QSpinBox* b : scroll->widget()->findChildren<QSpinBox*>())
    if (b->isEnabled() && b->value() < b->maximum() && b->value() > b->minimum()) box = b;
  ASSERT_NE(box, nullptr) << "a spin box on the page";
  auto* spin = static_cast<QSpinBox*>(box);
  const int before = spin->value();
  scroll->verticalScrollBar()->setValue(0);
  const auto wheel = [&] {
    QWheelEvent e(QPointF(5, 5), spin->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                  Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(spin, &e);
  };
  d.setFocus();
  wheel();
  EXPECT_EQ(spin->value(), before) << "not aimed at: no value set";
  EXPECT_GT(scroll->verticalScrollBar()->value(), 0) << "the page scrolled instead";
  spin->setFocus();
  wheel();
  EXPECT_NE(spin->value(), before) << "with the focus, the wheel turns it";
}

// The details fit a screen of 1024 pixels, frame and scroll bar included,
// in every style there is and at the usual font sizes: nothing (Bench…,
// Report…, Keep…) is reached only by scrolling sideways.
TEST_F(WindowTest, TheDetailsFitAScreenOf1024InEveryStyle) {
  auto c = Stick(*sim, "Stick", 500);
  c->ForceFeedback = true;
  const QString style = QApplication::style()->name();
  const QFont font = QApplication::font();
  for (const QString& key : QStyleFactory::keys())
    for (int points : {9, 10, 11, 12}) {
      QApplication::setStyle(QStyleFactory::create(key));
      QFont f = font;
      f.setPointSize(points);
      QApplication::setFont(f);
      auto& w = Open();
      w.show();
      w.OpenDetails();
      TDetailsWindow& d = *w.FDetails;
      auto* scroll = d.findChild<QScrollArea*>();
      ASSERT_NE(scroll, nullptr);
      const int bar = d.style()->pixelMetric(QStyle::PM_ScrollBarExtent);
      const int needs = scroll->widget()->minimumSizeHint().width() + bar + 24;
      EXPECT_LE(needs, 1024) << key.toStdString() << " at " << points << " pt";
      window.reset();
    }
  QApplication::setStyle(QStyleFactory::create(style));
  QApplication::setFont(font);
}
