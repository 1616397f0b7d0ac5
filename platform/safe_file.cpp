#include "platform/safe_file.h"

#include <QSaveFile>

#include "platform/errors.h"

void WriteFileSafely(const QString& path, const QByteArray& data) {
  QSaveFile file(path);
  const auto fail = [&](const QString& reason) {
    throw TAppError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason).toStdString());
  };
  if (!file.open(QIODevice::WriteOnly)) fail(file.errorString());
  if (file.write(data) != data.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    fail(reason);
  }
  if (!file.commit()) fail(file.errorString());
}
