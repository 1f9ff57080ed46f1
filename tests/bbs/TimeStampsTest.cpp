/*
 * Tests the calendar and clock helpers: DayNumber's day count, UnixTimeNow's local-seconds stamp
 * with its rounding, offset and overflow, GetUtcOffset's sign-hours-minutes text, and
 * currentDateText. FixedClock pins the time these helpers read for as long as it lives, so each
 * case creates its own clock in its own scope. at() builds instants at a fixed offset, and
 * wallSeconds gives the expected local stamp.
 */
#include "bbs/TimeStamps.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "RebuildTestSupport.h"
#include "common/Failure.h"

namespace zeft {
namespace {

using test::FixedClock;

// The offset is in seconds east of UTC. The default of 0 gives UTC.
QDateTime at(int y, int mo, int d, int h, int mi, int s, int ms = 0, int offsetSeconds = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone(offsetSeconds));
}

// The wall clock read as if it were UTC: what the BBS's local stamps count.
qint64 wallSeconds(int y, int mo, int d, int h, int mi, int s) {
    // Reading the wall time as UTC avoids daylight saving, so the expected value does not depend
    // on the zone the tests run in.
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc()).toSecsSinceEpoch();
}

TEST(DayNumber, CountsDaysOfTheGregorianCalendar) {
    // The arguments are month, day, year. 1970-01-01 is day 719468, and the last check shows that
    // day 0 is 1 March of year 0.
    EXPECT_EQ(DayNumber(1, 1, 1970), 719468);
    EXPECT_EQ(DayNumber(3, 1, 2000) - DayNumber(2, 29, 2000), 1);
    EXPECT_EQ(DayNumber(3, 1, 1970) - DayNumber(1, 1, 1970), 59);
    EXPECT_EQ(DayNumber(3, 1, 1900) - DayNumber(2, 28, 1900), 1); // 1900 has no leap day
    EXPECT_EQ(DayNumber(1, 1, 2001) - DayNumber(1, 1, 2000), 366);
    EXPECT_EQ(DayNumber(3, 1, 0), 0);
    // A year this far out of range throws ZeftError instead of giving a wrapped count.
    EXPECT_THROW(DayNumber(1, 1, 6000000), ZeftError);
}

// The offset is subtracted in hundredths of an hour: 100 removes 3600 seconds and -500 adds 18000.
// The zone of the clock itself does not change the result.
TEST(UnixTimeNow, CountsLocalSecondsRoundedHalfToEven) {
    struct Case {
        const char* name;
        QDateTime now;
        qint32 offsetHundredths;
        qint64 expected;
    };
    // Exact halves round to the even second: 12:00:00.5 stays at noon, and 12:00:01.5 becomes noon
    // + 2.
    const qint64 noon = wallSeconds(2006, 12, 11, 12, 0, 0);
    const Case cases[] = {
        {"the epoch", at(1970, 1, 1, 0, 0, 0), 0, 0},
        {"noon", at(2006, 12, 11, 12, 0, 0), 0, noon},
        {"0.4 s rounds down", at(2006, 12, 11, 12, 0, 0, 400), 0, noon},
        {"0.5 s rounds to the even second", at(2006, 12, 11, 12, 0, 0, 500), 0, noon},
        {"1.5 s rounds to the even second", at(2006, 12, 11, 12, 0, 1, 500), 0, noon + 2},
        {"just before midnight is midnight", at(2006, 12, 11, 23, 59, 59, 990), 0,
         wallSeconds(2006, 12, 12, 0, 0, 0)},
        {"the zone does not move local time", at(2006, 12, 11, 12, 0, 0, 0, -5 * 3600), 0, noon},
        {"offset 100 is an hour less", at(2006, 12, 11, 12, 0, 0), 100, noon - 3600},
        {"offset -500 is five hours more", at(2006, 12, 11, 12, 0, 0), -500, noon + 5 * 3600},
        {"the last second of the stamp", at(2038, 1, 19, 3, 14, 7), 0, 2147483647},
    };
    for (const Case& c : cases) {
        FixedClock clock(c.now);
        EXPECT_EQ(UnixTimeNow(c.offsetHundredths), c.expected) << c.name;
    }
}

// 2038-01-19 03:14:07 gives 2147483647, the largest qint32. Any later moment must throw ZeftError
// with the description "Overflow".
TEST(UnixTimeNow, FailsWithOverflowFrom2038) {
    for (const QDateTime& now :
         {at(2038, 1, 19, 3, 14, 8), at(2038, 1, 20, 0, 0, 0), at(2100, 6, 1, 12, 0, 0)}) {
        FixedClock clock(now);
        try {
            UnixTimeNow(0);
            ADD_FAILURE() << "no failure at " << now.toString(Qt::ISODate).toStdString();
        } catch (const ZeftError& e) {
            EXPECT_EQ(e.description(), "Overflow");
        }
    }
}

// The offset in seconds becomes a sign, two-digit hours and two-digit minutes: 19800 gives "+0530"
// and -12600 gives "-0330".
TEST(GetUtcOffset, RendersTheZoneOffsetAsSignHoursMinutes) {
    struct Case {
        int offsetSeconds;
        const char* expected;
    };
    const Case cases[] = {
        {3600, "+0100"}, {-5 * 3600, "-0500"}, {-4 * 3600, "-0400"}, {19800, "+0530"},
        {0, "+0000"},    {-12600, "-0330"},    {45900, "+1245"},     {-12 * 3600, "-1200"},
    };
    for (const Case& c : cases) {
        FixedClock clock(at(2006, 7, 1, 12, 0, 0, 0, c.offsetSeconds));
        EXPECT_EQ(GetUtcOffset(), c.expected) << c.offsetSeconds;
    }
    // A default QDateTime is invalid, and for it the offset text is empty.
    FixedClock unknown{QDateTime()};
    EXPECT_EQ(GetUtcOffset(), "");
}

// Day and month names come from the system locale, so the expectations are built with QLocale. The
// literal English text is checked only under the C or English locale.
TEST(CurrentDateText, UsesTheLocaleNamesAndTheOffset) {
    const QLocale locale = QLocale::system();
    auto names = [&](int weekday, int month) {
        return locale.dayName(weekday, QLocale::ShortFormat) + " " +
               locale.monthName(month, QLocale::ShortFormat);
    };
    {
        FixedClock clock(at(2006, 12, 11, 14, 5, 9, 0, 3600));
        // In Qt, weekday 1 is Monday, which is the day of 2006-12-11.
        EXPECT_EQ(currentDateText(), names(1, 12) + " 11, 2006 14:05:09 +0100");
    }
    {
        FixedClock clock(at(2007, 1, 5, 9, 3, 4, 999, -5 * 3600));
        // The 999 ms are dropped rather than rounded, so the seconds read 04. The day is
        // zero-padded to "05".
        EXPECT_EQ(currentDateText(), names(5, 1) + " 05, 2007 09:03:04 -0500");
    }
    if (locale.language() == QLocale::C || locale.language() == QLocale::English) {
        FixedClock clock(at(2006, 12, 11, 14, 5, 9, 0, 3600));
        EXPECT_EQ(currentDateText(), "Mon Dec 11, 2006 14:05:09 +0100");
    }
}

} // namespace
} // namespace zeft
