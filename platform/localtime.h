// The locale's time forms for the log lines.
#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The locale's long time format (12- or 24-hour as the locale says) with the
// time zone left out: "14:03:27".
QString FormatLongTime(const QTime& time, const QLocale& locale = QLocale::system());
// The locale's short date, a blank and the long time; at exactly midnight the
// blank and the time are left out.
QString FormatDateTime(const QDateTime& moment, const QLocale& locale = QLocale::system());

QString LongTimeNow();
QString DateTimeNow();
