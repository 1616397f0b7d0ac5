// The locale's time forms of the log lines.
#include <gtest/gtest.h>

#include "platform/localtime.h"

namespace {

// Checks the time and date texts made for given locales, which are passed in so that the machine's
// own settings do not matter. The German forms are compared whole. The American one is checked at
// its start and end only, as the space before PM differs between versions of the locale data.
TEST(LocalTime, LongTimeWithoutTheTimeZoneIn12And24HourLocales) {
  const QTime t(14, 3, 27);
  EXPECT_EQ(FormatLongTime(t, QLocale(QLocale::German, QLocale::Germany)).toStdString(),
            "14:03:27");
  const QString us = FormatLongTime(t, QLocale(QLocale::English, QLocale::UnitedStates));
  EXPECT_TRUE(us.startsWith(QStringLiteral("2:03:27"))) << us.toStdString();
  EXPECT_TRUE(us.endsWith(QStringLiteral("PM"))) << us.toStdString();
}

TEST(LocalTime, DateAndTimeLeaveTheTimeOutAtExactlyMidnight) {
  const QLocale de(QLocale::German, QLocale::Germany);
  EXPECT_EQ(FormatDateTime(QDateTime(QDate(2026, 12, 16), QTime(14, 3, 27)), de).toStdString(),
            "16.12.26 14:03:27");
  // Exactly 00:00:00 gives the date alone; one second later the time is back.
  EXPECT_EQ(FormatDateTime(QDateTime(QDate(2026, 12, 16), QTime(0, 0, 0)), de).toStdString(),
            "16.12.26");
  EXPECT_EQ(FormatDateTime(QDateTime(QDate(2026, 12, 16), QTime(0, 0, 1)), de).toStdString(),
            "16.12.26 00:00:01");
}

}  // namespace
