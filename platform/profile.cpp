#include "platform/profile.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>

#include "platform/errors.h"
#include "platform/safe_file.h"

namespace {

// The file is bytes: a comment in another code page, a byte-order mark and
// each line's own ending are kept exactly; only the lines written change.
// It is walked in place, line by line, with no copy per line: a settings
// file of millions of lines costs a few times its size, not hundreds.
struct TLineView {
  qsizetype Start = 0, TextEnd = 0, Next = 0;  // the text, and where the next line starts
  bool Ended() const { return Next > TextEnd; }
};

const QByteArray kBom("\xEF\xBB\xBF");

template <class F>
void ForEachLine(const QByteArray& data, F&& line) {
  qsizetype at = data.startsWith(kBom) ? kBom.size() : 0;
  while (at < data.size()) {
    TLineView v;
    v.Start = at;
    const qsizetype nl = data.indexOf('\n', at);
    if (nl < 0) {
      v.TextEnd = v.Next = data.size();
    } else {
      v.TextEnd = nl > at && data[nl - 1] == '\r' ? nl - 1 : nl;
      v.Next = nl + 1;
    }
    if (!line(v)) return;
    at = v.Next;
  }
}

QByteArrayView Text(const QByteArray& data, const TLineView& v) {
  return QByteArrayView(data.constData() + v.Start, v.TextEnd - v.Start);
}

// The ending that new lines get: the file's own, "\r\n" for a new file.
QByteArray NewLine(const QByteArray& data) {
  QByteArray ending = "\r\n";
  ForEachLine(data, [&](const TLineView& v) {
    if (v.Ended()) ending = data.mid(v.TextEnd, v.Next - v.TextEnd);
    return false;
  });
  return ending;
}

bool SameName(QByteArrayView a, const QString& b) {
  return a.trimmed().compare(b.toLocal8Bit(), Qt::CaseInsensitive) == 0;
}

bool IsSection(QByteArrayView line, QByteArrayView* name) {
  const QByteArrayView t = line.trimmed();
  if (!t.startsWith('[')) return false;
  const qsizetype end = t.indexOf(']');
  if (end < 0) return false;
  *name = t.sliced(1, end - 1);
  return true;
}

bool IsKey(QByteArrayView line, const QString& key, QByteArrayView* value) {
  const qsizetype eq = line.indexOf('=');
  if (eq < 0) return false;
  if (line.trimmed().startsWith(';')) return false;
  if (!SameName(line.first(eq), key)) return false;
  *value = line.sliced(eq + 1).trimmed();
  return true;
}

}  // namespace

bool TIniFile::Load(QByteArray& data) const {
  QFile f(FPath);
  // Nothing to read (no file, or something that is no file and that the
  // write will refuse).
  if (!QFileInfo(FPath).isFile()) {
    data.clear();
    return true;
  }
  // A file that is there but cannot be read is no empty file.
  if (!f.open(QIODevice::ReadOnly)) return false;
  data = f.readAll();
  return f.error() == QFileDevice::NoError;
}

const QByteArray* TIniFile::Data() const {
  if (!FLoaded) {
    FReadable = Load(FData);
    FLoaded = true;
  }
  return FReadable ? &FData : nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  const QByteArray* data = Data();
  if (!data) return def;
  bool inSection = false, found = false;
  QByteArrayView value;
  ForEachLine(*data, [&](const TLineView& v) {
    const QByteArrayView text = Text(*data, v);
    QByteArrayView name;
    if (IsSection(text, &name)) {
      inSection = SameName(name, section);
      return true;
    }
    if (inSection && IsKey(text, key, &value)) found = true;
    return !found;
  });
  if (!found) return def;
  // A value in matching quotes loses them, as the profile functions do.
  if (value.size() >= 2 && value.front() == value.back() &&
      (value.front() == '"' || value.front() == '\''))
    value = value.sliced(1, value.size() - 2);
  return QString::fromLocal8Bit(value);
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
  // Read again: another program may have changed the file since.
  QByteArray data;
  if (!Load(data)) throw TAppError(QStringLiteral("Unable to read %1").arg(FPath).toStdString());
  const QByteArray bytes = value.toLocal8Bit();
  const QByteArray newLine = NewLine(data);
  bool inSection = false, sectionSeen = false, done = false;
  qsizetype insertAt = -1;       // after the section's last non-empty line
  bool insertAfterEnded = true;  // ... which has its line ending
  TLineView last;
  bool any = false;
  QByteArray out;
  ForEachLine(data, [&](const TLineView& v) {
    any = true;
    last = v;
    const QByteArrayView text = Text(data, v);
    QByteArrayView name, old;
    if (IsSection(text, &name)) {
      if (inSection) return false;  // the section ended without the key
      if (SameName(name, section)) {
        inSection = sectionSeen = true;
        insertAt = v.Next;
        insertAfterEnded = v.Ended();
      }
      return true;
    }
    if (!inSection) return true;
    if (IsKey(text, key, &old)) {
      const qsizetype eq = text.indexOf('=');
      out = data.left(v.Start) + text.first(eq).trimmed().toByteArray() + '=' + bytes +
            data.mid(v.TextEnd);
      done = true;
      return false;
    }
    if (!text.trimmed().isEmpty()) {
      insertAt = v.Next;
      insertAfterEnded = v.Ended();
    }
    return true;
  });
  if (!done) {
    const QByteArray line = key.toLocal8Bit() + '=' + bytes + newLine;
    if (sectionSeen) {
      // The line before a new one must end first.
      out = data.left(insertAt) + (insertAfterEnded ? QByteArray() : newLine) + line +
            data.mid(insertAt);
    } else {
      out = data;
      if (any && !last.Ended()) out += newLine;
      if (any && !Text(data, last).trimmed().isEmpty()) out += newLine;
      if (!any && data.startsWith(kBom)) out = data;
      out += '[' + section.toLocal8Bit() + ']' + newLine + line;
    }
  }
  if (TryWriteFileSafely(FPath, out) != 0)
    throw TAppError(QStringLiteral("Unable to write to %1").arg(FPath).toStdString());
  FData = std::move(out);
  FLoaded = FReadable = true;
}
