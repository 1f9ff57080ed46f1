/*
 * Builds one error log line and appends it, with CR LF, in the code page. The line holds a stamp,
 * the program's name and version, the unit, the procedure and the description. LogError wraps the
 * whole write in runSilent. Any failure there, such as an open refused by another program's lock,
 * costs the line and never reaches the caller.
 */
#include "ErrorLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include "CodePage.h"
#include "Failure.h"
#include "FileUtils.h"
#include "TextUtils.h"

namespace zeft {

QString programBaseName() {
    QString path;
    // Without an application object, the name comes from the target of the /proc/self/exe link,
    // which leads to the running program's file.
    if (QCoreApplication::instance() != nullptr)
        path = QCoreApplication::applicationFilePath();
    else
        path = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return trimSpaces(QFileInfo(path).completeBaseName());
}

QString errorLogLine(const QString& procedure, const QString& version, const QString& unit,
                     const QString& description, const QDateTime& when) {
    // "Ddd yyyy-mm-Dd hh:nn:ss": the weekday in the locale's short form, then an ISO-like stamp.
    const QString stamp = QLocale::system().dayName(when.date().dayOfWeek(), QLocale::ShortFormat) +
                          when.toString(QStringLiteral(" yyyy-MM-dd hh:mm:ss"));
    return stamp + QLatin1Char(' ') + programBaseName() + QStringLiteral(" v") + version +
           QStringLiteral("  ") + trimSpaces(unit) + QLatin1Char(' ') + trimSpaces(procedure) +
           QStringLiteral(" - ") + trimSpaces(description);
}

void LogError(const QString& procedure, const QString& version, const QString& unit,
              const QString& description, const QString& logFile) {
    runSilent([&] {
        QString name = trimSpaces(logFile);
        // An empty or all-space name falls back to QX7ERROR.LOG, found in the current directory.
        if (name.isEmpty())
            name = QString::fromLatin1(kErrorLogName);
        const QByteArray line = encodeCodePage(
            errorLogLine(procedure, version, unit, description, QDateTime::currentDateTime()) +
            QStringLiteral("\r\n"));
        // Opened and closed for every line, shared, so the BBS may keep the same log open.
        QFile file(name);
        openShared(file, QIODevice::WriteOnly | QIODevice::Append);
        file.write(line);
        file.close();
    });
}

} // namespace zeft
