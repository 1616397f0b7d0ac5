// The settings file, with the behaviour of Windows' profile functions:
// section and key names compare without regard to case; writing a key
// rewrites the file with only that value changed and every other section,
// key and line kept; a missing file, section or key is created on write.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

class TIniFile {
 public:
  explicit TIniFile(QString path) : FPath(std::move(path)) {}
  const QString& FileName() const { return FPath; }

  // Decimal, or hexadecimal after 0x or $; anything else gives the default.
  std::int32_t ReadInteger(const QString& section, const QString& key, std::int32_t def) const;
  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  // Raises TAppError "Unable to write to <path>" when the file cannot be
  // written, and "Unable to read <path>" when it is there but cannot be
  // read (it is never taken for an empty file to write over); the old file
  // then stays as it was.
  void WriteInteger(const QString& section, const QString& key, std::int32_t value);
  void WriteString(const QString& section, const QString& key, const QString& value);

 private:
  // The file's bytes; false when it is there but cannot be read.
  bool Load(QByteArray& data) const;
  // The file as first read (read once for every key), or null when it
  // cannot be read.
  const QByteArray* Data() const;

  QString FPath;
  mutable QByteArray FData;
  mutable bool FLoaded = false, FReadable = false;
};
