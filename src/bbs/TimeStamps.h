#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

namespace zeft {

// The local wall clock that stamps messages. Tests replace it to stand at any moment; the
// moment's offset from UTC is the time zone's offset then.
using ClockFunction = std::function<QDateTime()>;
QDateTime currentLocalTime();
// Installs `clock` (an empty one restores the system clock) and returns the one it replaces.
ClockFunction setClock(ClockFunction clock);

// Days since 1 March of year 0 in the proleptic Gregorian calendar, in 32-bit arithmetic.
// Throws ZeftError("Overflow") when a step leaves the 32-bit range.
qint32 DayNumber(qint32 month, qint32 day, qint32 year);

// Seconds since 1970-01-01 00:00:00 of the local wall clock (the BBS stamps local time, not
// UTC), less `offsetHundredths` / 100 hours, rounded half to even. The 32-bit stamp ends on
// 2038-01-19: a later moment throws ZeftError("Overflow"), which the caller reports.
qint32 UnixTimeNow(qint32 offsetHundredths);

// The zone's offset from UTC at the current moment as sign, hours and minutes: "+0100",
// "-0500". "" when the clock cannot tell.
QString GetUtcOffset();

// The date text of a message stamped now: "ddd mmm dd, yyyy hh:nn:ss" with the system locale's
// abbreviated day and month names, a space and GetUtcOffset(), e.g. "Mon Dec 11, 2006 14:05:09
// +0100".
QString currentDateText();

} // namespace zeft
