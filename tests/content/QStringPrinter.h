/*
 * A GoogleTest PrintTo overload that prints a QString in quotes, with line breaks and control
 * characters escaped, when an expectation fails.
 */
#pragma once

#include <QString>

#include <ostream>

// Failure messages show texts readably, with line breaks and control characters escaped.
inline void PrintTo(const QString& text, std::ostream* os) {
    QString shown;
    for (const QChar c : text) {
        if (c == QLatin1Char('\r'))
            shown += QStringLiteral("\\r");
        else if (c == QLatin1Char('\n'))
            shown += QStringLiteral("\\n");
        else if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() < 0xA0))
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            shown += c;
    }
    *os << '"' << shown.toStdString() << '"';
}
