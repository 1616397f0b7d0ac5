/*
 * Formats times and dates in a locale's own style, cutting the time zone from Qt's long time
 * format before it is applied.
 */
#include "platform/localtime.h"

namespace {

// Removes the time-zone fields ("t" ... "tttt") of a Qt format string,
// keeping quoted literals, and the blanks that stood before them.
QString WithoutTimeZone(const QString& format) {
  QString out;
  bool quoted = false;
  for (int i = 0; i < format.size(); ++i) {
    const QChar c = format[i];
    if (c == QLatin1Char('\'')) {
      // A doubled quote, Qt's form of a literal one, flips this twice and so leaves the state
      // unchanged.
      quoted = !quoted;
      out += c;
      continue;
    }
    // The whole run of t's is skipped as one field: "HH:mm:ss tttt" becomes "HH:mm:ss".
    if (!quoted && c == QLatin1Char('t')) {
      while (i + 1 < format.size() && format[i + 1] == QLatin1Char('t')) ++i;
      while (!out.isEmpty() && out.back().isSpace()) out.chop(1);
      continue;
    }
    out += c;
  }
  return out.trimmed();
}

}  // namespace

QString FormatLongTime(const QTime& time, const QLocale& locale) {
  return locale.toString(time, WithoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

QString FormatDateTime(const QDateTime& moment, const QLocale& locale) {
  const QString date = locale.toString(moment.date(), QLocale::ShortFormat);
  const QTime t = moment.time();
  // Milliseconds are not looked at, so 00:00:00.500 still counts as midnight.
  if (t.hour() == 0 && t.minute() == 0 && t.second() == 0) return date;
  return date + QLatin1Char(' ') + FormatLongTime(t, locale);
}

QString LongTimeNow() { return FormatLongTime(QTime::currentTime()); }
QString DateTimeNow() { return FormatDateTime(QDateTime::currentDateTime()); }
