#include "platform/safe_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "platform/errors.h"

namespace {

// The folder of a file just renamed into it, synced: the rename holds.
void SyncFolderOf(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  const std::string dir = slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : file.substr(0, slash);
  if (const int d = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
    fsync(d);
    close(d);
  }
}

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

// The file a name stands for: a symbolic link is followed to its target
// (which may not exist yet), so the link stays and its target is replaced.
// As the kernel's protected_symlinks rule has it, a link in a sticky folder
// that everyone may write to (/tmp) is followed only when it is the user's
// own or the folder owner's: another user's link there is a trap.
int ResolveLinks(QByteArray& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    struct stat dir {};
    const QByteArray folder = path.left(std::max<qsizetype>(path.lastIndexOf('/'), 1));
    if (stat(folder.constData(), &dir) != 0) return errno;
    if ((dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH) && st.st_uid != geteuid() &&
        st.st_uid != dir.st_uid)
      return EACCES;
    QByteArray link(PATH_MAX, '\0');
    const ssize_t n = readlink(path.constData(), link.data(), link.size());
    if (n < 0) return errno;
    link.truncate(n);
    if (!link.startsWith('/')) link = path.left(path.lastIndexOf('/') + 1) + link;
    path = link;
  }
  return ELOOP;
}

}  // namespace

namespace {

// A new file beside `target` opened, prepared, written whole, synced and
// closed: 0, or the errno (the new file then removed as `file` goes).
int WriteNew(TFileBeingWritten& file, const std::string& target, std::string_view data,
             const std::function<int(int fd)>& prepare) {
  int fd = -1;
  if (const int error = file.Open(target, fd); error != 0) return error;
  int error = prepare ? prepare(fd) : 0;
  if (!error) error = WriteAll(fd, data.data(), static_cast<qsizetype>(data.size()));
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (error) file.Abandon();
  return error;
}

}  // namespace

int ReplaceFile(const std::string& target, std::string_view data,
                const std::function<int(int fd)>& prepare) {
  TFileBeingWritten file;
  if (const int error = WriteNew(file, target, data, prepare); error != 0) return error;
  return file.Commit();
}

int ReplaceFiles(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<TFileBeingWritten> written(files.size());
  for (std::size_t i = 0; i < files.size(); ++i)
    if (const int error = WriteNew(written[i], files[i].first, files[i].second, {}); error != 0)
      return error;  // every new file removed as `written` goes
  for (TFileBeingWritten& f : written)
    if (const int error = f.Commit(); error != 0) return error;
  return 0;
}

int TFileBeingWritten::Open(const std::string& target, int& fd) {
  Abandon();
  std::string temp = target + ".XXXXXX";
  fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return errno;
  FTarget = target;
  FTemp = std::move(temp);
  return 0;
}

int TFileBeingWritten::Commit() {
  if (FTemp.empty()) return EBADF;
  if (rename(FTemp.c_str(), FTarget.c_str()) != 0) {
    const int error = errno;
    Abandon();
    return error;
  }
  FTemp.clear();
  SyncFolderOf(FTarget);
  return 0;
}

void TFileBeingWritten::Abandon() {
  if (!FTemp.empty()) unlink(FTemp.c_str());
  FTemp.clear();
}

int ReadFileBounded(const std::string& path, std::size_t limit, std::string& out) {
  out.clear();
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  struct stat st {};
  int error = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
  std::string text;
  if (!error) {
    text.resize(limit + 1);
    std::size_t got = 0;
    for (ssize_t n;
         got < text.size() && (n = read(fd, text.data() + got, text.size() - got)) != 0;) {
      if (n < 0) {
        if (errno == EINTR) continue;
        error = errno;
        break;
      }
      got += static_cast<std::size_t>(n);
    }
    if (!error && got > limit) error = EFBIG;
    text.resize(got);
  }
  close(fd);
  if (!error) out = std::move(text);
  return error;
}

int TryWriteFileSafely(const QString& path, const QByteArray& data) {
  QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
  if (const int error = ResolveLinks(target)) return error;
  // A read-only file is not replaced, whoever runs the program (root may
  // write anywhere, but a file marked read-only is meant to stay).
  struct stat old {};
  const bool exists = stat(target.constData(), &old) == 0;
  if (exists && ((old.st_mode & 0222) == 0 || access(target.constData(), W_OK) != 0)) return EACCES;
  // Keep the old file's owner and permissions (a copy run once as root must
  // not leave the user a file of root's); a new file gets the usual 0666 &
  // ~umask. A file of another user's that cannot stay theirs is not replaced.
  return ReplaceFile(target.toStdString(),
                     std::string_view(data.constData(), static_cast<std::size_t>(data.size())),
                     [&](int fd) {
                       if (exists) {
                         if ((old.st_uid != geteuid() || old.st_gid != getegid()) &&
                             fchown(fd, old.st_uid, old.st_gid) != 0 && old.st_uid != geteuid())
                           return errno;
                         fchmod(fd, old.st_mode & 07777);
                       } else {
                         const mode_t mask = umask(0);
                         umask(mask);
                         fchmod(fd, 0666 & ~mask);
                       }
                       return 0;
                     });
}

void WriteFileSafely(const QString& path, const QByteArray& data) {
  if (const int error = TryWriteFileSafely(path, data))
    throw TAppError(QStringLiteral("Cannot create file \"%1\". %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(error)))
                        .toStdString());
}
