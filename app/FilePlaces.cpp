/*
 * Chooses where the settings file and the snapshots go, by looking at the folder the program runs
 * from. FilePlacesFor first compares that folder with the installed ones, then asks the two folder
 * checks whether it is writable and the user's own. Passing both keeps everything beside the
 * executable; otherwise the paths lead into the user's configuration and pictures folders. Only
 * paths are worked out, and no folder is created.
 */
#include "app/FilePlaces.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
// The folder named after the program, in the user's configuration and
// pictures folders.
const char kFolder[] = "Tamric_Axiscope";
}  // namespace

bool FolderIsWritable(const QString& dir) {
  const QByteArray path = QFile::encodeName(dir);
  struct stat st {};
  if (stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // For root, access() succeeds whatever the mode bits say, so they are tested separately: 0555 &
  // 0222 is 0 and the folder is refused.
  return (st.st_mode & 0222) != 0 && access(path.constData(), W_OK) == 0;
}

bool FolderIsOwnOnly(const QString& dir) {
  const QByteArray path = QFile::encodeName(dir);
  struct stat st {};
  if (stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  // Group write counts as foreign too: 0755 passes, but 0775 & 0022 leaves 0020 and fails.
  return st.st_uid == geteuid() && (st.st_mode & 0022) == 0;
}

QStringList InstalledFolders() {
  return QString::fromUtf8(AXISCOPE_INSTALLED_FOLDERS).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

TFilePlaces FilePlacesFor(const QString& executablePath, const QStringList& installedFolders) {
  const QFileInfo exe(executablePath);
  // Only the last suffix is replaced: "scope.v2.bin" gives "scope.v2.ini".
  const QString base = exe.completeBaseName() + QStringLiteral(".ini");
  TFilePlaces places;
  const QString folder = QFileInfo(exe.absolutePath()).canonicalFilePath();
  bool installed = false;
  for (const QString& dir : installedFolders) {
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    // canonicalFilePath() resolves links and is empty for a missing folder; without the isEmpty()
    // test two missing folders would compare equal.
    if (!canonical.isEmpty() && canonical == folder) installed = true;
  }
  // A folder others may write to (a shared /tmp folder) is not the program's
  // own: another user could plant links or files in it.
  if (!installed && FolderIsWritable(exe.absolutePath()) && FolderIsOwnOnly(exe.absolutePath())) {
    places.SettingsFile = exe.absolutePath() + QLatin1Char('/') + base;
    places.SnapshotDir = exe.absolutePath();
    return places;
  }
  places.Portable = false;
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored like an unset one, so the settings never depend on the
  // working directory.
  if (config.isEmpty() || !QDir::isAbsolutePath(config))
    config = QDir::homePath() + QStringLiteral("/.config");
  places.SettingsFile =
      config + QLatin1Char('/') + QLatin1String(kFolder) + QLatin1Char('/') + base;
  QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (pictures.isEmpty()) pictures = QDir::homePath() + QStringLiteral("/Pictures");
  places.SnapshotDir = pictures + QLatin1Char('/') + QLatin1String(kFolder);
  return places;
}
