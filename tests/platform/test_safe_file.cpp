#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>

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

}  // namespace
