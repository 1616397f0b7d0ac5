#include "platform/profile.h"

#include <QFile>
#include <QStringList>

#include "platform/errors.h"
#include "platform/safe_file.h"

namespace {

QStringList ReadLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QString text = QString::fromLocal8Bit(f.readAll());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split(QLatin1Char('\n'));
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
  return lines;
}

bool IsSection(const QString& line, QString* name) {
  const QString t = line.trimmed();
  if (!t.startsWith(QLatin1Char('['))) return false;
  const int end = t.indexOf(QLatin1Char(']'));
  if (end < 0) return false;
  *name = t.mid(1, end - 1).trimmed();
  return true;
}

bool IsKey(const QString& line, const QString& key, QString* value) {
  const int eq = line.indexOf(QLatin1Char('='));
  if (eq < 0) return false;
  const QString t = line.trimmed();
  if (t.startsWith(QLatin1Char(';'))) return false;
  if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0) return false;
  *value = line.mid(eq + 1).trimmed();
  return true;
}

}  // namespace

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  bool inSection = false;
  for (const QString& line : ReadLines(FPath)) {
    QString name, value;
    if (IsSection(line, &name)) {
      inSection = name.compare(section, Qt::CaseInsensitive) == 0;
      continue;
    }
    if (inSection && IsKey(line, key, &value)) {
      // A value in matching quotes loses them, as the profile functions do.
      if (value.size() >= 2 && (value.front() == value.back()) &&
          (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\'')))
        value = value.mid(1, value.size() - 2);
      return value;
    }
  }
  return def;
}

std::int32_t TIniFile::ReadInteger(const QString& section, const QString& key,
                                   std::int32_t def) const {
  const std::string text = ReadString(section, key, QString()).toStdString();
  // The blanks Windows would keep inside the value do not make a number.
  if (text.empty() || text.front() == ' ') return def;
  return ParseInt32(text).value_or(def);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, std::int32_t value) {
  WriteString(section, key, QString::number(value));
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  QStringList lines = ReadLines(FPath);
  int sectionAt = -1, insertAt = -1;
  bool done = false;
  for (int i = 0; i < lines.size() && !done; ++i) {
    QString name, old;
    if (IsSection(lines[i], &name)) {
      if (sectionAt >= 0) break;  // the section ended without the key
      if (name.compare(section, Qt::CaseInsensitive) == 0) sectionAt = insertAt = i + 1;
      continue;
    }
    if (sectionAt < 0) continue;
    if (IsKey(lines[i], key, &old)) {
      lines[i] =
          lines[i].left(lines[i].indexOf(QLatin1Char('='))).trimmed() + QLatin1Char('=') + value;
      done = true;
    } else if (!lines[i].trimmed().isEmpty()) {
      insertAt = i + 1;
    }
  }
  if (!done) {
    if (sectionAt < 0) {
      if (!lines.isEmpty() && !lines.back().trimmed().isEmpty()) lines << QString();
      lines << QLatin1Char('[') + section + QLatin1Char(']') << key + QLatin1Char('=') + value;
    } else {
      lines.insert(insertAt, key + QLatin1Char('=') + value);
    }
  }
  const QByteArray data =
      (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toLocal8Bit();
  if (TryWriteFileSafely(FPath, data) != 0)
    throw TAppError(QStringLiteral("Unable to write to %1").arg(FPath).toStdString());
}
