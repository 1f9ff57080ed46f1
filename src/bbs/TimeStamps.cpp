#include "TimeStamps.h"

#include <QLocale>

#include <cmath>
#include <limits>
#include <utility>

#include "Checked.h"
#include "common/TextUtils.h"

namespace zeft {

namespace {
ClockFunction& clockSlot() {
    static ClockFunction clock;
    return clock;
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}
} // namespace

QDateTime currentLocalTime() {
    return clockSlot() ? clockSlot()() : QDateTime::currentDateTime();
}

ClockFunction setClock(ClockFunction clock) {
    return std::exchange(clockSlot(), std::move(clock));
}

qint32 DayNumber(qint32 month, qint32 day, qint32 year) {
    // March is month 0 of the counting year, so the leap day falls at its end.
    const qint32 m = checkedAdd(month, 9) % 12;
    const qint32 y = checkedSub(year, m / 10);
    qint32 result = checkedMul(365, y);
    result = checkedAdd(result, y / 4);
    result = checkedSub(result, y / 100);
    result = checkedAdd(result, y / 400);
    result = checkedAdd(result, checkedAdd(checkedMul(306, m), 5) / 10);
    result = checkedAdd(result, day);
    return checkedSub(result, 1);
}

qint32 UnixTimeNow(qint32 offsetHundredths) {
    const QDateTime now = currentLocalTime();
    const QDate date = now.date();
    const qint32 days =
        checkedSub(DayNumber(date.month(), date.day(), date.year()), DayNumber(1, 1, 1970));
    const qint32 seconds = checkedMul(checkedMul(checkedMul(days, 24), 60), 60);
    // The time of day is taken in single precision, so late in the day its fraction is good to
    // about 1/128 s; the rounding below settles it (23:59:59.99 stamps as the next midnight).
    const auto sinceMidnight =
        static_cast<float>(double(now.time().msecsSinceStartOfDay()) / 1000.0);
    const double value =
        double(sinceMidnight) + double(seconds) - double(offsetHundredths) / 100.0 * 60.0 * 60.0;
    const double rounded = roundHalfEven(value);
    if (!std::isfinite(rounded) || rounded < double(std::numeric_limits<qint32>::min()) ||
        rounded > double(std::numeric_limits<qint32>::max()))
        throwOverflow();
    return qint32(rounded);
}

QString GetUtcOffset() {
    const QDateTime now = currentLocalTime();
    if (!now.isValid())
        return QString();
    // The bias counts minutes the other way round: UTC = local time + bias.
    int bias = -now.offsetFromUtc() / 60;
    QString sign = QStringLiteral("+");
    if (bias > 0)
        sign = QStringLiteral("-");
    else
        bias = -bias;
    return trimSpaces(sign + twoDigits(bias / 60) + twoDigits(bias % 60));
}

QString currentDateText() {
    const QDateTime now = currentLocalTime();
    const QDate date = now.date();
    const QTime time = now.time();
    const QLocale locale = QLocale::system();
    const QString text =
        QStringLiteral("%1 %2 %3, %4 %5:%6:%7")
            .arg(locale.dayName(date.dayOfWeek(), QLocale::ShortFormat),
                 locale.monthName(date.month(), QLocale::ShortFormat), twoDigits(date.day()),
                 QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0')),
                 twoDigits(time.hour()), twoDigits(time.minute()), twoDigits(time.second()));
    return text + QLatin1Char(' ') + GetUtcOffset();
}

} // namespace zeft
