#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/errors.h"

namespace {

// Every byte written or an errno: a short write is never taken for success
// (QSaveFile reports one as success when the file size limit cuts it off).
int WriteAll(int fd, const char* data, qsizetype size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, static_cast<size_t>(size));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    data += n;
    size -= n;
  }
  return 0;
}

}  // namespace

int TryWriteFileSafely(const QString& path, const QByteArray& data) {
  const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
  QByteArray temp = target + ".XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  // Keep the old file's permissions; a new file gets the usual 0666 & ~umask.
  struct stat old {};
  if (stat(target.constData(), &old) == 0) {
    fchmod(fd, old.st_mode & 07777);
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  int error = WriteAll(fd, data.constData(), data.size());
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && rename(temp.constData(), target.constData()) != 0) error = errno;
  if (error) unlink(temp.constData());
  return error;
}

void WriteFileSafely(const QString& path, const QByteArray& data) {
  if (const int error = TryWriteFileSafely(path, data))
    throw TAppError(QStringLiteral("Cannot create file \"%1\". %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(error)))
                        .toStdString());
}
