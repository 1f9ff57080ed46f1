#include "SysPaths.h"

#include <QFile>

#include "common/CodePage.h"
#include "common/Failure.h"
#include "common/FileUtils.h"
#include "common/TextUtils.h"

namespace zeft {

SysPathsRecord& SysPaths() {
    static SysPathsRecord record;
    return record;
}

SysPathsRecord decodeSysPaths(const QByteArray& bytes) {
    SysPathsRecord record;
    for (int i = 0; i < kSysPathsFieldCount; ++i)
        record.fields[size_t(i)] =
            decodeCodePage(bytes.mid(qsizetype(i) * kSysPathsFieldWidth, kSysPathsFieldWidth));
    return record;
}

SysPathsRecord GetSysPathsCfg(bool& errorFlag) {
    errorFlag = false;
    // Zero-filled until read: a directory made of NUL characters names no file, so when the
    // file cannot be read every later path built from it fails instead of naming the root.
    SysPathsRecord record;
    record.fields.fill(QString(kSysPathsFieldWidth, QChar(0)));
    QFile file(QString::fromLatin1(kSysPathsFile));
    const bool ok = runLogged(
        QStringLiteral("GetSysPathsCfg"), QString::fromLatin1(kUnitBrkw),
        [&] {
            openShared(file, QIODevice::ReadOnly);
            const QByteArray bytes = file.read(kSysPathsRecordSize);
            if (file.error() != QFileDevice::NoError)
                throw ZeftError(file.errorString());
            file.close();
            // Cut short (the BBS or an editor caught writing it), its missing fields would be
            // blank and name the root of the file system: it counts as not readable at all.
            if (bytes.size() < kSysPathsRecordSize)
                throw ZeftError(QStringLiteral("%1 is %2 bytes long; it must hold %3")
                                    .arg(QString::fromLatin1(kSysPathsFile))
                                    .arg(bytes.size())
                                    .arg(kSysPathsRecordSize));
            record = decodeSysPaths(bytes);
        },
        [&] { file.close(); });
    errorFlag = !ok;
    return record;
}

bool LoadSysPaths() {
    if (!FileExists(QString::fromLatin1(kSysPathsFile), false))
        return false;
    bool errorFlag = false;
    SysPaths() = GetSysPathsCfg(errorFlag);
    return true;
}

QString GetNetEntry(int netNumber, const QString& key, bool& errorFlag) {
    errorFlag = false;
    QString result;
    const QString wanted = trimSpaces(key).toUpper();
    if (netNumber < 1 || wanted.isEmpty())
        return result;
    const QString path =
        joinBbsPath(SysPaths().dataPath(), QStringLiteral("NET.") + QString::number(netNumber));
    if (!FileExists(path, false))
        return result;
    QFile file(path);
    const bool ok = runLogged(
        QStringLiteral("GetNetEntry"), QString::fromLatin1(kUnitBrkw),
        [&] {
            openShared(file, QIODevice::ReadOnly);
            const QByteArray bytes = file.readAll();
            if (file.error() != QFileDevice::NoError)
                throw ZeftError(file.errorString());
            file.close();
            // Lines end at CR LF; a lone CR or LF ends one too.
            const QString text = decodeCodePage(bytes);
            qsizetype start = 0;
            while (start < text.size()) {
                qsizetype end = start;
                while (end < text.size() && text.at(end) != QLatin1Char('\r') &&
                       text.at(end) != QLatin1Char('\n'))
                    ++end;
                const QStringList parts =
                    SplitToArray(QStringLiteral("="), text.mid(start, end - start), 2, 2);
                if (trimSpaces(parts.at(0)).toUpper() == wanted) {
                    result = trimSpaces(parts.at(1));
                    return;
                }
                if (end + 1 < text.size() && text.at(end) == QLatin1Char('\r') &&
                    text.at(end + 1) == QLatin1Char('\n'))
                    ++end;
                start = end + 1;
            }
        },
        [&] { file.close(); });
    errorFlag = !ok;
    return result;
}

} // namespace zeft
