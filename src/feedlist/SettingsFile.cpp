/*
 * Reads and rewrites name=value settings files as whole texts. readWholeFile decodes a file
 * through the code page after dropping a UTF-8 mark, the text functions find, replace or test
 * lines, and the file routines combine the two. Each file routine runs inside silentOr, so a
 * ZeftError thrown by a read or write becomes its default result, "" or false, instead of reaching
 * the caller. WriteSetting writes a missing file directly and otherwise builds the new text in
 * path + ".TMP" and moves it over the file.
 */
#include "SettingsFile.h"

#include <QFile>

#include "common/CodePage.h"
#include "common/Failure.h"
#include "common/FileUtils.h"
#include "common/TextUtils.h"

namespace zeft {

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

// A line's name part, ready to compare with an upper-case name.
QString lineName(const QString& line) {
    return trimSpaces(SplitToArray(QStringLiteral("="), line, 2, 2).at(0)).toUpper();
}

QString lineValue(const QString& line) {
    // The value keeps its spaces: the line " feeds = a;b" has the name "FEEDS" and the value "
    // a;b".
    return SplitToArray(QStringLiteral("="), line, 2, 2).at(1);
}

QString readWholeFile(const QString& path) {
    QFile file(path);
    openShared(file, QIODevice::ReadOnly);
    QByteArray bytes = file.readAll();
    // A read error throws, so ReadSetting gives "" and WriteSetting false instead of working on a
    // partial text.
    if (file.error() != QFileDevice::NoError)
        throw ZeftError(file.errorString());
    // A Windows editor may put a UTF-8 byte-order mark in front of the first name. It is no
    // part of the text, and a rewrite leaves it out.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return decodeCodePage(bytes);
}

void writeAll(QFile& file, const QString& text) {
    const QByteArray bytes = encodeCodePage(text);
    // A short write or a failed flush throws, so WriteSetting never reaches MoveFile with an
    // incomplete temporary file and the original stays as it was.
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw ZeftError(file.errorString());
}

} // namespace

QStringList splitSettingLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\r') && text.at(i) != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

QString settingValueInText(const QString& text, const QString& name) {
    const QString wanted = trimSpaces(name).toUpper();
    // An empty name would otherwise match lines such as "=x", whose name part is empty.
    if (wanted.isEmpty())
        return QString();
    for (const QString& line : splitSettingLines(text)) {
        // The first matching line wins; a write replaces every match, so duplicates cannot
        // disagree afterwards.
        if (lineName(line) == wanted)
            return lineValue(line);
    }
    return QString();
}

QString replaceSettingInText(const QString& text, const QString& name, const QString& value) {
    const QString trimmedName = trimSpaces(name);
    const QString wanted = trimmedName.toUpper();
    // Replaced lines take the caller's trimmed name: a file line "FEEDS=x" written with the name
    // "feeds" becomes "feeds=" plus the value.
    const QString setting = trimmedName + QLatin1Char('=') + value + kLineEnd;
    QString out;
    bool found = false;
    for (const QString& line : splitSettingLines(text)) {
        // Every line of the name is replaced, so that no older value can win the next read.
        if (lineName(line) == wanted) {
            out += setting;
            found = true;
        } else {
            // Kept lines are written back unchanged but with CR LF, so a file with LF line ends is
            // converted at its first rewrite.
            out += line + kLineEnd;
        }
    }
    if (!found)
        out += setting;
    return out;
}

bool settingTextHoldsValue(const QString& text) {
    for (const QString& line : splitSettingLines(text)) {
        // A file holding only "feeds=" and lines without "=" has no value, so
        // RemoveEmptySettingsFile deletes it.
        if (!lineValue(line).isEmpty())
            return true;
    }
    return false;
}

QString ReadSetting(const QString& name, const QString& path) {
    return silentOr(QString(), [&] {
        const QString trimmedName = trimSpaces(name);
        const QString trimmedPath = trimSpaces(path);
        // A missing file is not opened at all and gives "".
        if (trimmedName.isEmpty() || trimmedPath.isEmpty() || !FileExists(trimmedPath, false))
            return QString();
        return settingValueInText(readWholeFile(trimmedPath), trimmedName);
    });
}

bool WriteSetting(const QString& name, const QString& value, const QString& path) {
    return silentOr(false, [&] {
        const QString trimmedName = trimSpaces(name);
        const QString trimmedPath = trimSpaces(path);
        if (trimmedName.isEmpty() || trimmedPath.isEmpty())
            return false;
        // With no old content to protect, a missing file is written in place.
        if (!FileExists(trimmedPath, false)) {
            QFile file(trimmedPath);
            openShared(file, QIODevice::WriteOnly | QIODevice::Truncate);
            writeAll(file, trimmedName + QLatin1Char('=') + value + kLineEnd);
            return true;
        }
        // The new content goes to a file beside the old one first: the old file stays whole
        // until the finished rewrite replaces it.
        const QString tempPath = trimmedPath + QStringLiteral(".TMP");
        QFile temp(tempPath);
        openShared(temp, QIODevice::WriteOnly | QIODevice::Truncate);
        const QString text = readWholeFile(trimmedPath);
        writeAll(temp, replaceSettingInText(text, trimmedName, value));
        temp.close();
        // The result is the move's, so true means the rewritten text now stands at the file's
        // path.
        return MoveFile(tempPath, trimmedPath);
    });
}

bool RemoveEmptySettingsFile(const QString& path) {
    return silentOr(false, [&] {
        const QString trimmedPath = trimSpaces(path);
        if (trimmedPath.isEmpty() || !FileExists(trimmedPath, false))
            return false;
        // Any line with a value keeps the file, including one that only names the rendering, such
        // as "text=classic".
        if (settingTextHoldsValue(readWholeFile(trimmedPath)))
            return false;
        return DeleteFiles(trimmedPath);
    });
}

} // namespace zeft
