// Pause, the window snapshot, and the deviation monitor's chart snapshots.
#include <QDir>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "WindowFixture.h"

namespace {

// Works the main window's own buttons and boxes and judges the result by the files they leave in
// the fixture's directory, the log text and the error messages the fixture collects. Snapshots
// lists the pictures by name and SizeOf tells a picture of the whole window from one of the chart.
// Tests that need exact times replace the clock with a TManualTick and call AppIdle themselves,
// one call for each pass.
QStringList Snapshots(const QString& dir) {
  return QDir(dir).entryList({QStringLiteral("Scr*.jpg")}, QDir::Files, QDir::Name);
}

// The size is read without decoding the picture. A missing or unreadable file gives an invalid
// size, which equals no window's.
QSize SizeOf(const QString& path) { return QImageReader(path).size(); }

TEST_F(WindowTest, PausingWithScreenshootSavesTheWholeWindowOnlyThen) {
  sim->Add("Stick", 1, 2);
  auto& w = Open();
  w.show();
  Spin(20);
  w.ui->Button7->click();  // pause without the box: no file
  EXPECT_TRUE(w.Paused());
  EXPECT_EQ(w.ui->Button7->text(), QStringLiteral("START"));
  w.ui->CheckBox1->setChecked(true);
  // Button7 toggles, so this click resumes. It shows that the ticked box alone saves nothing; the
  // next click, a pause, does.
  w.ui->Button7->click();  // resume: never a file
  EXPECT_EQ(w.ui->Button7->text(), QStringLiteral("STOP"));
  EXPECT_TRUE(Snapshots(dir.path()).isEmpty());

  w.ui->Button7->click();
  QStringList files = Snapshots(dir.path());
  ASSERT_EQ(files.size(), 1);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Scr\\d{12}\\.jpg$")).match(files[0]).hasMatch())
      << files[0].toStdString();
  // frameGeometry() takes in the window's frame and title bar where the platform has them, which
  // size() would leave out.
  EXPECT_EQ(SizeOf(dir.filePath(files[0])), w.frameGeometry().size());

  // Larger window, next pause: a larger picture (the same name within a second).
  w.ui->Button7->click();
  w.resize(w.width() + 40, w.height() + 30);
  w.ui->Button7->click();
  files = Snapshots(dir.path());
  ASSERT_GE(files.size(), 1);
  EXPECT_LE(files.size(), 2);
  EXPECT_EQ(SizeOf(dir.filePath(files.last())), w.frameGeometry().size());
}

TEST_F(WindowTest, WhilePausedNothingIsReadAndAFailedSnapshotKeepsThePause) {
  auto c = sim->Add("Stick", 1, 2);
  auto& w = Open();
  w.show();
  Spin(20);
  // With the directory gone the picture cannot be written, so the pause meets an error halfway.
  ASSERT_TRUE(QDir(dir.path()).removeRecursively());
  w.ui->CheckBox1->setChecked(true);
  w.ui->Button7->click();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_TRUE(errors[0].contains(QStringLiteral("/Scr")))
      << "names the file: " << errors[0].toStdString();
  EXPECT_EQ(w.ui->Button7->text(), QStringLiteral("START"));
  // Counted once the pause has begun. The unplugging and replugging that follow must leave both
  // this count and the log as they were, since a paused window does not look at the controller.
  const int reads = c->Reads;
  c->Unplug();
  Spin(20);
  c->Replug();
  EXPECT_EQ(c->Reads, reads);
  EXPECT_FALSE(w.ui->Memo1->toPlainText().contains(QStringLiteral("Disconnected")));
}

TEST_F(WindowTest, TheDeviationMonitorLogsAndSavesTheChartWhenAnAxisReturns) {
  auto c = sim->Add("Stick", 1, 2);
  // The value at rest when the monitor is armed, from which the deviation is measured.
  c->State.lX = 32767;
  TManualTick tick(1000);
  auto& w = Open({QStringLiteral("-DEV")}, &tick);
  w.show();
  QApplication::processEvents();
  w.Button2Click();  // the test drives the passes itself
  auto pass = [&] {
    // The clock stands still unless moved here, so the times of the passes are known: 1002, 1004
    // and so on.
    tick.Now += 2;
    w.AppIdle();
  };
  pass();
  pass();
  w.ui->cbContrDelta->click();  // arms with 500
  EXPECT_EQ(w.FPoll.FDeviation.FDeviationLimit, 500);
  // 33267 - 32767 = 500, which reaches the limit and already counts as out of range.
  c->State.lX = 33267;
  pass();
  // One less, 499, is back within the limit, and the return is what saves the chart.
  c->State.lX = 33266;
  pass();
  const QStringList log = w.ui->Memo1->toPlainText().split(QLatin1Char('\n'));
  ASSERT_GE(log.size(), 4);
  EXPECT_TRUE(log[2].endsWith(QStringLiteral(". Axe #1 out of Range"))) << log[2].toStdString();
  EXPECT_TRUE(log[3].endsWith(QStringLiteral(".Axe #1 returned"))) << log[3].toStdString();
  // The name carries the tick of the last pass: four passes of 2 from 1000 give Scr1008.jpg.
  const QString file = dir.filePath(QStringLiteral("Scr%1.jpg").arg(tick.Now));
  ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
  EXPECT_EQ(SizeOf(file), QSize(w.FPlot.FPlotWidth, w.FPlot.FPlotHeight));
}

TEST_F(WindowTest, AnInvalidLimitShowsTheErrorAndChangesNothing) {
  auto& w = Open({QStringLiteral("-dev")});
  w.ui->Edit1->setText(QStringLiteral("250"));
  w.ui->cbContrDelta->click();
  ASSERT_EQ(w.FPoll.FDeviation.FDeviationLimit, 250);
  // The box has to go off first, because the limit is read when it is switched on.
  w.ui->cbContrDelta->click();  // off: nothing changes
  w.ui->Edit1->setText(QStringLiteral("abc"));
  w.ui->cbContrDelta->click();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0], QStringLiteral("'abc' is not a valid integer value"));
  // The rejected text leaves the box ticked and the monitor with its earlier limit of 250.
  EXPECT_TRUE(w.ui->cbContrDelta->isChecked());
  EXPECT_EQ(w.FPoll.FDeviation.FDeviationLimit, 250);
}

TEST_F(WindowTest, TheRecorderWorksThroughItsHiddenButtons) {
  auto c = sim->Add("Stick", 1, 2);
  TManualTick tick(1000);
  auto& w = Open({}, &tick);
  const QString cwd = QDir::currentPath();
  // The recorder's file is named without a directory, so the current one is moved to the fixture's
  // for the test and put back at the end.
  QDir::setCurrent(dir.path());
  w.Button3Click();
  for (int i = 0; i < 3; ++i) {
    c->State.lX = 100 + i;
    tick.Now += 2;
    w.AppIdle();
  }
  w.Button5Click();
  // A pass at 1008, after Button5Click, must add no row: the file ends with the one at 1006.
  tick.Now += 2;
  w.AppIdle();
  w.Button4Click();
  QFile f(QStringLiteral("logres.txt"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Each row is the tick, then the axis values with X first, and ends in CR LF; the bytes are
  // compared exactly.
  EXPECT_EQ(f.readAll(), QByteArray("1002 100 0 0 0\r\n1004 101 0 0 0\r\n1006 102 0 0 0\r\n"));
  QDir::setCurrent(cwd);
}

}  // namespace
