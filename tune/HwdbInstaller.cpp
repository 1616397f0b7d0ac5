#include "tune/HwdbInstaller.h"

#include <QApplication>
#include <QFile>
#include <cstring>

#include "platform/safe_file.h"
#include "platform/state_dir.h"
#include "tune/Hwdb.h"
#include "tune/Install.h"

THwdbInstaller::THwdbInstaller(QObject* parent) : QObject(parent) {
  connect(&FProcess, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
    const QString out = QString::fromLocal8Bit(FProcess.readAllStandardOutput()).trimmed();
    const QString err = QString::fromLocal8Bit(FProcess.readAllStandardError()).trimmed();
    if (status == QProcess::NormalExit && code == 0)
      emit Finished(true, out);
    else if (code == 126 || code == 127)
      emit Finished(false, QStringLiteral("the administrator's password was not given."));
    else
      emit Finished(false, err.isEmpty() ? out : err);
  });
}

THwdbInstaller::EStart THwdbInstaller::Start(const char* target, const std::string& block,
                                             const std::string& node, QString& text) {
  QFile current{QString::fromLatin1(target)};
  std::string file;
  if (current.open(QIODevice::ReadOnly)) file = current.read(512 * 1024).toStdString();
  const std::string merged = tune::MergeHwdb(file, block);
  if (tune::PkexecAvailable()) {
    FProcess.start(QStringLiteral("pkexec"),
                   {QApplication::applicationFilePath(), QStringLiteral("--install-hwdb"),
                    QString::fromStdString(node)});
    // Only the device's block: the privileged mode merges it into the file
    // as root, keeping the other blocks as they are.
    FProcess.write(block.data(), static_cast<qint64>(block.size()));
    FProcess.closeWriteChannel();
    return EStart::Started;
  }
  // Without polkit: the file to install, and the commands that do it. It
  // goes into the program's own folder, which only this user controls: a
  // shared folder's fixed name could be another account's file or link,
  // which it could change between the user's look and the install.
  const std::string dir = StateDir();
  if (dir.empty()) {
    text = QStringLiteral(
               "There is no folder only this user controls to put the file in (set "
               "XDG_RUNTIME_DIR, or remove ") +
           QString::fromStdString(StateDirCandidate()) +
           QStringLiteral(" if another user made it).");
    return EStart::Failed;
  }
  const QString name = QString::fromLatin1(target).section(QLatin1Char('/'), -1);
  const QString saved = QString::fromStdString(dir) + QLatin1Char('/') + name;
  // A new file beside it, renamed into place: never through a link.
  if (const int e = ReplaceFile(saved.toStdString(), merged); e != 0) {
    text = QStringLiteral("Cannot write ") + saved + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(e));
    return EStart::Failed;
  }
  text = QString::fromStdString(tune::ManualInstallCommands(saved.toStdString(), node, target)) +
         QStringLiteral("\n# ") + saved + QStringLiteral(":\n") + QString::fromStdString(merged);
  return EStart::Manual;
}
