#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <string>

#include "platform/profile.h"
#include "platform/safe_file.h"

namespace {

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Under a file-size limit the write fails with EFBIG: the program is not
// killed, the old file stays and no temporary file is left behind.
TEST(SafeFile, AFileSizeLimitFailsTheWriteWithoutKillingOrLeavingFiles) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/big.jpg");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);  // as the program's start-up does
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int error = TryWriteFileSafely(path, QByteArray(1000, 'x'));
    _exit(error == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write reports EFBIG";
  EXPECT_EQ(ReadAll(path), QByteArray("old"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("big.jpg")});
}

TEST(SafeFile, LinksAreFollowedToTheirTargetEvenAcrossFoldersAndDangling) {
  QTemporaryDir dir, other;
  ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
  // a relative link to a relative link to a file not there yet
  ASSERT_EQ(symlink("sub/second", (dir.path() + QStringLiteral("/first")).toLocal8Bit()), 0);
  ASSERT_EQ(symlink((other.path() + QStringLiteral("/target")).toLocal8Bit(),
                    (dir.path() + QStringLiteral("/sub/second")).toLocal8Bit()),
            0);
  ASSERT_EQ(TryWriteFileSafely(dir.path() + QStringLiteral("/first"), "data"), 0);
  EXPECT_EQ(ReadAll(other.path() + QStringLiteral("/target")), QByteArray("data"));
  EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/first")).isSymLink());
  EXPECT_TRUE(QFileInfo(dir.path() + QStringLiteral("/sub/second")).isSymLink());
  // A loop of links is refused, not followed for ever.
  ASSERT_EQ(symlink("loop", (dir.path() + QStringLiteral("/loop")).toLocal8Bit()), 0);
  EXPECT_EQ(TryWriteFileSafely(dir.path() + QStringLiteral("/loop"), "x"), ELOOP);
}

// Another local user's traps in a shared folder. Making another user's
// files takes root (the test VM's and CI's user); elsewhere these skip.
TEST(SafeFile, AnotherUsersLinkInASharedStickyFolderIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to plant another user's link";
  QTemporaryDir pub, home;
  const QByteArray shared = QFile::encodeName(pub.path());
  ASSERT_EQ(chmod(shared.constData(), 01777), 0);
  const QString victim = home.path() + QStringLiteral("/.bashrc");
  WriteFileSafely(victim, "the user's own\n");
  const QByteArray trap = shared + "/Tamric_Axiscope.ini";
  ASSERT_EQ(symlink(QFile::encodeName(victim).constData(), trap.constData()), 0);
  ASSERT_EQ(lchown(trap.constData(), 4242, 4242), 0);  // planted by user 4242
  EXPECT_EQ(TryWriteFileSafely(QString::fromLocal8Bit(trap), "[Main]\r\nHeight=685\r\n"), EACCES);
  EXPECT_EQ(ReadAll(victim), QByteArray("the user's own\n")) << "the target is untouched";
  // The user's own link there is followed, as the kernel would.
  ASSERT_EQ(lchown(trap.constData(), 0, 0), 0);
  EXPECT_EQ(TryWriteFileSafely(QString::fromLocal8Bit(trap), "mine"), 0);
  EXPECT_EQ(ReadAll(victim), QByteArray("mine"));
}

TEST(SafeFile, AReplacedFileKeepsItsOwnerAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to write another user's file";
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/Tamric_Axiscope.ini");
  WriteFileSafely(path, "old");
  const QByteArray name = QFile::encodeName(path);
  ASSERT_EQ(chown(name.constData(), 4242, 4243), 0);
  ASSERT_EQ(chmod(name.constData(), 0640), 0);
  ASSERT_EQ(TryWriteFileSafely(path, "new"), 0);
  struct stat st {};
  ASSERT_EQ(stat(name.constData(), &st), 0);
  EXPECT_EQ(st.st_uid, 4242u) << "root's write leaves the user's file the user's";
  EXPECT_EQ(st.st_gid, 4243u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadAll(path), QByteArray("new"));
}

// A settings file the user may not read is an error, never an empty file to
// write over. Another user is made by a child that gives up root.
TEST(IniFile, AFileThatCannotBeReadIsNeverWrittenOver) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become another user";
  QTemporaryDir dir;
  ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
  const QString path = dir.path() + QStringLiteral("/Tamric_Axiscope.ini");
  WriteFileSafely(path, "[Main]\r\nTop=5\r\n; the user's notes\r\n");
  ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0600), 0);  // root's alone
  const pid_t child = fork();
  if (child == 0) {
    if (setgid(4242) != 0 || setuid(4242) != 0) _exit(3);
    TIniFile ini(path);
    if (ini.ReadInteger(QStringLiteral("Main"), QStringLiteral("Top"), 7) != 7) _exit(4);
    try {
      ini.WriteInteger(QStringLiteral("Main"), QStringLiteral("Top"), 1);
    } catch (const std::exception& e) {
      _exit(std::string(e.what()) == "Unable to read " + path.toStdString() ? 0 : 5);
    }
    _exit(6);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "0: refused with \"Unable to read\"; 6: written over";
  EXPECT_EQ(ReadAll(path), QByteArray("[Main]\r\nTop=5\r\n; the user's notes\r\n"));
}

}  // namespace

// A file written as it goes (a recording): under its name only once whole.
// A write cut short (the disk full, here a file-size limit) leaves nothing
// under the name and the earlier file as it was; an attacker's link at the
// name is replaced, never written through.
TEST(SafeFile, AFileWrittenAsItGoesTakesItsNameOnlyWhenWhole) {
  QTemporaryDir dir;
  const std::string path = (dir.path() + QStringLiteral("/rec.evemu")).toStdString();
  {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
  }
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    TFileBeingWritten file;
    int fd = -1;
    if (file.Open(path, fd) != 0) _exit(2);
    const std::string chunk(64, 'x');
    bool failed = false;
    for (int i = 0; i < 4 && !failed; ++i)
      failed = write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size());
    close(fd);
    if (!failed) _exit(3);
    file.Abandon();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadAll(QString::fromStdString(path)), QByteArray("old")) << "the earlier file stays";
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("rec.evemu")})
      << "nothing else left";

  // A link at the name, to a file of the user's: replaced by the recording,
  // the user's file untouched.
  const QString own = dir.path() + QStringLiteral("/own.txt");
  {
    QFile f(own);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mine");
  }
  const std::string link = (dir.path() + QStringLiteral("/link.evemu")).toStdString();
  ASSERT_EQ(symlink(own.toStdString().c_str(), link.c_str()), 0);
  TFileBeingWritten file;
  int fd = -1;
  ASSERT_EQ(file.Open(link, fd), 0);
  ASSERT_EQ(write(fd, "recording", 9), 9);
  ASSERT_EQ(close(fd), 0);
  ASSERT_EQ(file.Commit(), 0);
  EXPECT_EQ(ReadAll(own), QByteArray("mine"));
  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link itself replaced";
  EXPECT_EQ(ReadAll(QString::fromStdString(link)), QByteArray("recording"));
}

// Files that belong together (a report and its figures): where one cannot
// be written whole, neither takes its name.
TEST(SafeFile, FilesThatBelongTogetherAreWrittenBothOrNeither) {
  QTemporaryDir dir;
  const std::string html = (dir.path() + QStringLiteral("/r.html")).toStdString();
  const std::string json = (dir.path() + QStringLiteral("/r.json")).toStdString();
  const pid_t child = fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{100, 100};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int error = ReplaceFiles({{html, "<html/>"}, {json, std::string(1000, 'x')}});
    _exit(error == EFBIG ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failure is said";
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty())
      << QDir(dir.path()).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
  ASSERT_EQ(ReplaceFiles({{html, "<html/>"}, {json, "{}"}}), 0);
  EXPECT_EQ(ReadAll(QString::fromStdString(json)), QByteArray("{}"));
  EXPECT_EQ(ReadAll(QString::fromStdString(html)), QByteArray("<html/>"));
}
