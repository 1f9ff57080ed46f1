#pragma once

#include <QDateTime>
#include <QString>

namespace zeft {

inline constexpr auto kErrorLogName = "QX7ERROR.LOG";

// Appends one line to the shared error log (in the current directory unless `logFile` says
// otherwise). Never fails, never shows anything: a log that cannot be written costs the line.
void LogError(const QString& procedure, const QString& version, const QString& unit,
              const QString& description, const QString& logFile);

// The log line without its CR LF, for the given moment (exposed for tests).
QString errorLogLine(const QString& procedure, const QString& version, const QString& unit,
                     const QString& description, const QDateTime& when);

// Base name of the running program file, without directory and extension.
QString programBaseName();

} // namespace zeft
