// Installs one of the program's hwdb files with a device's block merged
// in: through pkexec and the privileged mode where polkit is, otherwise the
// merged file is saved for the user and the commands that install it by
// hand are given.
#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <string>

class THwdbInstaller : public QObject {
  Q_OBJECT
 public:
  explicit THwdbInstaller(QObject* parent = nullptr);

  enum class EStart { Started, Manual, Failed };
  // Started: the privileged mode runs and Finished follows. Manual: the
  // commands and the file are in `text`. Failed: why, in `text`.
  EStart Start(const char* target, const std::string& block, const std::string& node,
               QString& text);

 signals:
  // The privileged mode ended: what it said (the reason when not `ok`).
  void Finished(bool ok, const QString& text);

 private:
  QProcess FProcess;
};
