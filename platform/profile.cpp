#include "platform/profile.h"

#include <QFile>
#include <vector>

#include "platform/errors.h"
#include "platform/safe_file.h"

namespace {

// The file is bytes: a comment in another code page, a byte-order mark and
// each line's own ending are kept exactly; only the lines written change.
struct TLine {
  QByteArray Text;  // without its line ending
  QByteArray End;   // "\r\n", "\n" or nothing (the last line)
};

struct TFile {
  QByteArray Bom;  // a UTF-8 byte-order mark at the start, kept as it was
  std::vector<TLine> Lines;
  QByteArray NewLine = "\r\n";  // the ending that new lines get
};

TFile ReadFile(const QString& path) {
  TFile file;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return file;
  QByteArray data = f.readAll();
  if (data.startsWith("\xEF\xBB\xBF")) {
    file.Bom = data.left(3);
    data.remove(0, 3);
  }
  qsizetype at = 0;
  while (at < data.size()) {
    const qsizetype nl = data.indexOf('\n', at);
    TLine line;
    if (nl < 0) {
      line.Text = data.mid(at);
      at = data.size();
    } else {
      const bool cr = nl > at && data[nl - 1] == '\r';
      line.Text = data.mid(at, nl - at - (cr ? 1 : 0));
      line.End = cr ? QByteArray("\r\n") : QByteArray("\n");
      at = nl + 1;
    }
    file.Lines.push_back(std::move(line));
  }
  // New lines follow the file's own convention.
  if (!file.Lines.empty() && !file.Lines.front().End.isEmpty())
    file.NewLine = file.Lines.front().End;
  return file;
}

bool SameName(const QByteArray& a, const QString& b) {
  return a.trimmed().compare(b.toLocal8Bit(), Qt::CaseInsensitive) == 0;
}

bool IsSection(const QByteArray& line, QByteArray* name) {
  const QByteArray t = line.trimmed();
  if (!t.startsWith('[')) return false;
  const qsizetype end = t.indexOf(']');
  if (end < 0) return false;
  *name = t.mid(1, end - 1);
  return true;
}

bool IsKey(const QByteArray& line, const QString& key, QByteArray* value) {
  const qsizetype eq = line.indexOf('=');
  if (eq < 0) return false;
  if (line.trimmed().startsWith(';')) return false;
  if (!SameName(line.left(eq), key)) return false;
  *value = line.mid(eq + 1).trimmed();
  return true;
}

}  // namespace

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  bool inSection = false;
  for (const TLine& line : ReadFile(FPath).Lines) {
    QByteArray name, value;
    if (IsSection(line.Text, &name)) {
      inSection = SameName(name, section);
      continue;
    }
    if (inSection && IsKey(line.Text, key, &value)) {
      // A value in matching quotes loses them, as the profile functions do.
      if (value.size() >= 2 && value.front() == value.back() &&
          (value.front() == '"' || value.front() == '\''))
        value = value.mid(1, value.size() - 2);
      return QString::fromLocal8Bit(value);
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
  TFile file = ReadFile(FPath);
  auto& lines = file.Lines;
  const QByteArray bytes = value.toLocal8Bit();
  int sectionAt = -1, insertAt = -1;
  bool done = false;
  for (int i = 0; i < static_cast<int>(lines.size()) && !done; ++i) {
    QByteArray name, old;
    if (IsSection(lines[i].Text, &name)) {
      if (sectionAt >= 0) break;  // the section ended without the key
      if (SameName(name, section)) sectionAt = insertAt = i + 1;
      continue;
    }
    if (sectionAt < 0) continue;
    if (IsKey(lines[i].Text, key, &old)) {
      QByteArray& text = lines[i].Text;
      text = text.left(text.indexOf('=')).trimmed() + '=' + bytes;
      done = true;
    } else if (!lines[i].Text.trimmed().isEmpty()) {
      insertAt = i + 1;
    }
  }
  if (!done) {
    // The line before a new one must end first.
    const auto endLast = [&](int upTo) {
      if (upTo > 0 && lines[upTo - 1].End.isEmpty()) lines[upTo - 1].End = file.NewLine;
    };
    if (sectionAt < 0) {
      endLast(static_cast<int>(lines.size()));
      if (!lines.empty() && !lines.back().Text.trimmed().isEmpty())
        lines.push_back({QByteArray(), file.NewLine});
      lines.push_back({'[' + section.toLocal8Bit() + ']', file.NewLine});
      lines.push_back({key.toLocal8Bit() + '=' + bytes, file.NewLine});
    } else {
      endLast(insertAt);
      lines.insert(lines.begin() + insertAt, TLine{key.toLocal8Bit() + '=' + bytes, file.NewLine});
    }
  }
  QByteArray data = file.Bom;
  for (const TLine& line : lines) data += line.Text + line.End;
  if (TryWriteFileSafely(FPath, data) != 0)
    throw TAppError(QStringLiteral("Unable to write to %1").arg(FPath).toStdString());
}
