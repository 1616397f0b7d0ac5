// A recording played back as a controller: listed with its own name, its
// reports at their recorded times and with its numbers in --watch N --csv,
// and a file that is wrong refused with its line and exit status 2.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Runs the built program as a child process on a recording and judges it from outside, by its
// output and exit status. RunProgram starts it, collects what it prints and stops it if need be;
// the tests then split the text into lines and cells or look for a message in it. The good
// recording comes from the test data, while the wrong and refused ones are written to a temporary
// directory first.
const QString kStick = QStringLiteral(AXISCOPE_TEST_DATA "/fuzz/evemu/stick.evemu");

// Here ms is a limit, not a fixed wait: a command such as --list that exits by itself ends the
// loop early, and a --watch that goes on is stopped at the limit. Standard error is appended after
// all of standard output, so CSV rows can be counted from the top of the result.
QByteArray RunProgram(const QStringList& args, int ms, int* status = nullptr) {
  QProcess p;
  p.start(QStringLiteral(AXISCOPE_PROGRAM_PATH), args);
  EXPECT_TRUE(p.waitForStarted(5000));
  QByteArray out;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms && p.state() == QProcess::Running) {
    p.waitForReadyRead(50);
    out += p.readAllStandardOutput();
  }
  // On Linux terminate() sends SIGTERM, which lets the program end in its own way. The wait is
  // needed before the exit code can be read.
  if (p.state() == QProcess::Running) {
    p.terminate();
    EXPECT_TRUE(p.waitForFinished(5000));
  }
  // Takes what arrived between the last read in the loop and the end of the process.
  out += p.readAllStandardOutput();
  if (status) *status = p.exitCode();
  out += p.readAllStandardError();
  return out;
}

TEST(Replay, ARecordingIsAControllerWithItsNumbersAndTimes) {
  int status = -1;
  const QByteArray list = RunProgram(
      {QStringLiteral("--demo"), QStringLiteral("--replay"), kStick, QStringLiteral("--list")},
      5000, &status);
  EXPECT_EQ(status, 0);
  // Without trimmed() the final newline would give an empty fourth line, and the count of 3 (one
  // recording, two demo controllers) would not hold.
  const QList<QByteArray> lines = list.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 3) << list.toStdString();
  EXPECT_TRUE(lines[0].contains("Tamric Test Stick")) << "recordings first, then the demo";
  EXPECT_TRUE(lines[1].contains("Tamric Demo Stick")) << "then the demo's stick and pad";

  const QByteArray csv = RunProgram({QStringLiteral("--replay"), kStick, QStringLiteral("--watch"),
                                     QStringLiteral("0"), QStringLiteral("--csv")},
                                    1500);
  const QList<QByteArray> rows = csv.trimmed().split('\n');
  // The heading and at least three reports, so that rows 1 to 3 can be indexed below.
  ASSERT_GE(rows.size(), 4) << csv.toStdString();
  EXPECT_EQ(rows[0],
            "time_us,lost,resync,X,Y,Z,rX,rY,rZ,Slider1,Slider2,POV,buttons,ABS_X,ABS_Y,"
            "ABS_RZ,ABS_THROTTLE,ABS_HAT0X,ABS_HAT0Y");
  // The recorded reports: X 512, then 520 with button 1, then the hat west,
  // 8 ms apart.
  const QList<QByteArray> a = rows[1].split(','), b = rows[2].split(','), c = rows[3].split(',');
  // Cells are counted from 0 along the heading: 11 is POV, 12 buttons, 13 ABS_X and 17 ABS_HAT0X.
  EXPECT_EQ(a[13], "512");
  EXPECT_EQ(b[13], "520");
  EXPECT_EQ(b[12], "1");
  EXPECT_EQ(c[17], "-1");
  // The POV is in hundredths of a degree clockwise from north, so the native -1 on ABS_HAT0X
  // becomes 27000, or 270 degrees.
  EXPECT_EQ(c[11], "27000") << "west";
  // The times are in microseconds, and 2000 either way leaves room for scheduling.
  EXPECT_NEAR(b[0].toLongLong() - a[0].toLongLong(), 8000, 2000);
  EXPECT_NEAR(c[0].toLongLong() - b[0].toLongLong(), 8000, 2000);

  // --loop plays it again, --speed 2 at half the intervals.
  const QByteArray looped =
      RunProgram({QStringLiteral("--replay"), kStick, QStringLiteral("--loop"),
                  QStringLiteral("--speed"), QStringLiteral("2"), QStringLiteral("--watch"),
                  QStringLiteral("0"), QStringLiteral("--csv")},
                 1500);
  const QList<QByteArray> again = looped.trimmed().split('\n');
  ASSERT_GT(again.size(), 20) << looped.toStdString();
  // 8000 us at double speed is 4000. The tolerance ends at 6000, so an interval played at normal
  // speed would fail.
  EXPECT_NEAR(again[2].split(',')[0].toLongLong() - again[1].split(',')[0].toLongLong(), 4000,
              2000);
}

TEST(Replay, AFileThatIsWrongIsRefusedWithItsLine) {
  QTemporaryDir dir;
  const QString bad = dir.filePath(QStringLiteral("bad.evemu"));
  QFile f(bad);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("# EVEMU 1.3\nN: Stick\nI: 0003 1234 5678 0000\nA: 00 0 1023 0 0\nE: 0.000001 0003\n");
  // Closing flushes the text to disk before the child process opens the file.
  f.close();
  int status = -1;
  const QByteArray said =
      RunProgram({QStringLiteral("--replay"), bad, QStringLiteral("--list")}, 5000, &status);
  EXPECT_EQ(status, 2);
  EXPECT_TRUE(said.contains("bad.evemu: line 5: \"E:\" needs a time")) << said.toStdString();
  // This file is never created: a recording that cannot be opened gives the same status 2 as one
  // that cannot be parsed.
  const QByteArray missing = RunProgram(
      {QStringLiteral("--replay"), dir.filePath(QStringLiteral("none")), QStringLiteral("--list")},
      5000, &status);
  EXPECT_EQ(status, 2);
  EXPECT_TRUE(missing.contains("No such file")) << missing.toStdString();
}

// A "controller recording" that is a keyboard would type, in a loop, or a
// mouse would move the pointer: refused unless asked for by name.
TEST(Replay, AKeyboardOrAMouseIsRefusedUnlessAskedFor) {
  QTemporaryDir dir;
  // Name serves as the file's name, in its "N:" line and in the failure messages; Bits goes in
  // unchanged between the identity and the one event.
  const struct {
    const char* Name;
    const char* Bits;
  } devices[] = {
      {"keyboard", "B: 00 03 00 00 00 00 00 00 00\nB: 01 fe ff ff ff 00 00 00 00\n"},
      {"mouse",
       "B: 00 07 00 00 00 00 00 00 00\nB: 01 00 00 00 00 00 00 00 00\n"
       "B: 01 00 00 00 00 00 00 00 00\nB: 01 00 00 00 00 00 00 00 00\n"
       "B: 01 00 00 00 00 00 00 00 00\nB: 01 00 00 00 00 07 00 00 00\n"
       "B: 02 03 00 00 00 00 00 00 00\n"},
  };
  for (const auto& d : devices) {
    const QString file = dir.filePath(QLatin1String(d.Name) + QStringLiteral(".evemu"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("# EVEMU 1.3\nN: Evil ") + d.Name + "\nI: 0003 1234 5678 0000\n" + d.Bits +
            "E: 0.000001 0000 0000 0000\n");
    f.close();
    int status = -1;
    const QByteArray said =
        RunProgram({QStringLiteral("--replay"), file, QStringLiteral("--list")}, 5000, &status);
    EXPECT_EQ(status, 2) << d.Name << ": " << said.toStdString();
    EXPECT_TRUE(said.contains("is no game controller")) << said.toStdString();
    // The same file is accepted with --any-device, which shows that the refusal was about the kind
    // of device and not about a fault in the text. status still holds the first run's 2 until this
    // run sets it.
    RunProgram({QStringLiteral("--replay"), file, QStringLiteral("--any-device"),
                QStringLiteral("--list")},
               5000, &status);
    EXPECT_EQ(status, 0) << d.Name << " asked for by name";
  }
}

// A command takes a recording's file name (or an event node) for N, and
// --csv says which controller its rows are of.
TEST(Replay, ARecordingIsNamedByItsFile) {
  int status = -1;
  // kStick is given twice: once as the recording to play, once in place of the number after
  // --watch.
  const QByteArray csv = RunProgram({QStringLiteral("--demo"), QStringLiteral("--replay"), kStick,
                                     QStringLiteral("--watch"), kStick, QStringLiteral("--csv")},
                                    1500, &status);
  EXPECT_TRUE(csv.startsWith("time_us,")) << csv.toStdString();
  EXPECT_TRUE(csv.contains("controller 0: Tamric Test Stick (")) << csv.toStdString();
  // Only the demo's controllers are there, so the name matches none. That gives status 1, apart
  // from the 2 of a recording that is refused.
  const QByteArray none = RunProgram(
      {QStringLiteral("--demo"), QStringLiteral("--info"), QStringLiteral("nothing.evemu")}, 5000,
      &status);
  EXPECT_EQ(status, 1);
  EXPECT_TRUE(none.contains("there is no controller nothing.evemu")) << none.toStdString();
}

}  // namespace
