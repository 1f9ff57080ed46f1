/*
 * Converts between the stored form of a feed entry and what the windows show and accept, and reads
 * and writes the "feeds" and "text" settings of the file at feedListPath through the settings-file
 * routines. An entry is split at its first comma into URL and database name, and the URL's own
 * commas travel as "%2c", so makeFeedEntry and shownFeedUrl undo each other. The whole list is one
 * setting joined by ";", which is why both cleaning functions drop ";" before typed text can reach
 * an entry.
 */
#include "FeedList.h"

#include "bbs/SysPaths.h"
#include "common/FileUtils.h"
#include "common/TextUtils.h"
#include "feedlist/SettingsFile.h"

namespace zeft {

namespace {

const QString kEncodedComma = QStringLiteral("%2c");
const QString kComma = QStringLiteral(",");

bool isControl(QChar c) {
    return c.category() == QChar::Other_Control;
}

// Characters that the file systems the BBS runs on refuse in a name (DOS names refuse "+", "=",
// "[" and "]" too), and the "." that would start an extension of its own: the rebuild refuses a
// database name that holds any of them.
bool isForbiddenInStem(QChar c) {
    static const QString forbidden = QStringLiteral(",;/\\:*?\"<>|. +=[]");
    return forbidden.contains(c) || isControl(c);
}

} // namespace

QString feedListPath() {
    return joinBbsPath(SysPaths().configPath(), QString::fromLatin1(kFeedListFile));
}

FeedEntryParts splitFeedEntry(const FeedEntry& entry) {
    const QStringList parts = SplitToArray(kComma, entry, 2, 2);
    // Only the URL is trimmed here; the database part stays as stored, and shownFeedDatabase trims
    // it for display.
    return FeedEntryParts{trimSpaces(parts.at(0)), parts.at(1)};
}

QString shownFeedUrl(const FeedEntry& entry) {
    return ReplaceText(splitFeedEntry(entry).url, kEncodedComma, kComma, 0, false);
}

QString shownFeedDatabase(const FeedEntry& entry) {
    return trimSpaces(splitFeedEntry(entry).database).toUpper();
}

FeedEntry makeFeedEntry(const QString& url, const QString& database) {
    // The commas are encoded before the trim, so " a,b " with " news " becomes "a%2cb,NEWS", which
    // shownFeedUrl shows as "a,b" again.
    const QString encoded = ReplaceText(url, kComma, kEncodedComma, 0, false);
    return trimSpaces(encoded) + kComma + trimSpaces(database).toUpper();
}

QString cleanFeedUrl(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c != QLatin1Char(';') && !isControl(c))
            out.append(c);
    }
    return out;
}

QString cleanDatabaseName(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        // Typed "news" is kept as "NEWS", the same form shownFeedDatabase gives, so the box shows
        // what the entry will hold.
        if (!isForbiddenInStem(c))
            out.append(c.isLower() ? c.toUpper() : c);
    }
    return out;
}

FeedEntries LoadFeedList() {
    const QString value = ReadSetting(QString::fromLatin1(kFeedsSetting), feedListPath());
    // Checked before the split, so a missing file or an empty value gives a list with no entries
    // at all.
    if (value.isEmpty())
        return {};
    return SplitToArray(QStringLiteral(";"), value, 0, 0);
}

void SaveFeedList(const FeedEntries& entries) {
    QString joined;
    for (const FeedEntry& entry : entries) {
        // Skipping empty entries is what makes Delete work: a cleared entry simply vanishes from
        // the joined value. An empty list writes "feeds=", a line with no value, so the window's
        // close can remove the file.
        if (entry.isEmpty())
            continue;
        if (!joined.isEmpty())
            joined += QLatin1Char(';');
        joined += entry;
    }
    WriteSetting(QString::fromLatin1(kFeedsSetting), joined, feedListPath());
}

MessageRendering LoadMessageRendering() {
    const QString value = ReadSetting(QString::fromLatin1(kTextSetting), feedListPath());
    // A missing file or setting reads as "", which gives the classic rendering.
    return trimSpaces(value).compare(QLatin1String("readable"), Qt::CaseInsensitive) == 0
               ? MessageRendering::Readable
               : MessageRendering::Classic;
}

void SaveMessageRendering(MessageRendering rendering) {
    WriteSetting(QString::fromLatin1(kTextSetting),
                 rendering == MessageRendering::Readable ? QStringLiteral("readable")
                                                         : QStringLiteral("classic"),
                 feedListPath());
}

} // namespace zeft
