// The sample recorder and its file.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <csignal>

#include "monitor/SampleRecorder.h"
#include "platform/errors.h"

// The DirectInput-shaped layer's declarations keep their Windows names.
using namespace dinput;

namespace {

// Fills a TSampleRecorder with made-up samples and checks the text it builds and the file it
// saves. Start begins an empty log, Append adds a sample with its tick, Text turns the log into
// lines and Save writes them. Read fetches the file back for comparison.
DIJOYSTATE2 State(std::int32_t x, std::int32_t z, std::int32_t ry, std::int32_t rz) {
  DIJOYSTATE2 s{};
  s.lX = x;
  s.lZ = z;
  s.lRy = ry;
  s.lRz = rz;
  return s;
}

// The marker keeps a missing file apart from an empty one, which gives an empty array.
QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

TEST(Recorder, ConvertsTheFieldsAndWritesCrLfLines) {
  TSampleRecorder r;
  r.Start();
  // X is written as it is, Z as a signed 16-bit number (65535 becomes -1), and rY and rZ as their
  // low bytes: 4660 is 0x1234, so 52. The tick is unsigned.
  r.Append(State(32767, 65535, 4660, 255), 2147483648u);
  r.Append(State(65535, 32768, 256, 65535), 4294967295u);
  r.Append(State(0, 32767, 65535, 0), 7);
  EXPECT_EQ(r.Text(), QByteArray("2147483648 32767 -1 52 255\r\n"
                                 "4294967295 65535 -32768 0 255\r\n"
                                 "7 0 32767 255 0\r\n"));
}

TEST(Recorder, TheFourButtons) {
  TSampleRecorder r;
  EXPECT_FALSE(r.FRecording);
  r.Start();
  r.Append(State(1, 0, 0, 0), 1);
  r.Start();  // Start Log again discards
  EXPECT_TRUE(r.FSamples.empty());
  r.Append(State(2, 0, 0, 0), 2);
  r.Clear();  // ClearLog while recording: recording goes on
  EXPECT_TRUE(r.FRecording);
  EXPECT_TRUE(r.FSamples.empty());
  r.Append(State(3, 0, 0, 0), 3);
  r.Stop();
  EXPECT_FALSE(r.FRecording);
  EXPECT_EQ(r.Text(), QByteArray("3 3 0 0 0\r\n"));
}

TEST(Recorder, SavesEmptyAndFullFilesAndKeepsTheOldOneWhenAWriteFails) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/logres.txt");
  TSampleRecorder r;
  r.Save(path);
  EXPECT_EQ(Read(path), QByteArray()) << "an empty log gives a 0-byte file";
  r.Start();
  for (int i = 0; i < 200; ++i) r.Append(State(i, i, i, i), 1000 + i);
  r.Save(path);
  r.Save(path);
  const QByteArray full = Read(path);
  EXPECT_EQ(full, r.Text());
  EXPECT_EQ(r.FSamples.size(), 200u) << "saving keeps the log";

  // A disk that fills up mid-write: the old file stays whole.
  r.Append(State(9, 9, 9, 9), 9);
  // By default this signal ends the process. Ignored, it lets the oversized write fail with an
  // error that Save can report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Far less than 201 lines need. Only the soft limit drops, so it can be raised again afterwards.
  small.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool failed = false;
  try {
    r.Save(path);
  } catch (const TAppError& e) {
    failed = true;
    EXPECT_NE(std::string(e.what()).find("logres.txt"), std::string::npos) << e.what();
  }
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_TRUE(failed);
  EXPECT_EQ(Read(path), full);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"logres.txt"})
      << "no temporary left";
  EXPECT_EQ(r.FSamples.size(), 201u);
}

TEST(Recorder, AFolderThatCannotTakeTheFileIsReported) {
  TSampleRecorder r;
  EXPECT_THROW(r.Save(QStringLiteral("/nonexistent-folder/logres.txt")), TAppError);
}

}  // namespace
