#pragma once

#include <QString>
#include <QStringList>

#include "content/MessageRendering.h"

namespace zeft {

// One configured feed, kept as one text: the feed's URL, ",", the file-name stem of the BBS
// message database that receives its items. Commas of the URL are stored as "%2c", so the first
// "," of an entry always separates the two parts.
using FeedEntry = QString;

// A window's copy of the feed list in file order. Entry k (numbered from 1) is element k - 1.
using FeedEntries = QStringList;

inline constexpr auto kFeedListFile = "ZEFT.DAT";
inline constexpr auto kFeedsSetting = "feeds";
// How message text is rendered: "text=readable" asks for the readable rendering; "classic", any
// other value or no such line give the classic one.
inline constexpr auto kTextSetting = "text";
// What Insert appends: a URL the operator completes in the editor, no database yet.
inline constexpr auto kNewFeedEntry = "http://,";
// The feed list window shows no more than this many entries; the file itself has no limit.
inline constexpr int kMaxFeedEntries = 500;
// What the editor's boxes accept from typing.
inline constexpr int kMaxDatabaseLength = 8;
inline constexpr int kMaxUrlLength = 200;

// ZEFT.DAT in the BBS configuration directory.
QString feedListPath();

struct FeedEntryParts {
    QString url;      // before the first ",", trimmed, "%2c" kept as stored
    QString database; // after the first ",", exactly as stored
};
FeedEntryParts splitFeedEntry(const FeedEntry& entry);

// The URL as the windows show it: every "%2c" as ",".
QString shownFeedUrl(const FeedEntry& entry);
// The database name as the windows show it: trimmed, in upper case.
QString shownFeedDatabase(const FeedEntry& entry);
// The entry for a URL and a database name as the operator typed them: the URL's commas stored as
// "%2c", both parts trimmed, the database name in upper case.
FeedEntry makeFeedEntry(const QString& url, const QString& database);

// What the editor's URL box may hold: no ";" (it would split the entry in two at the next load)
// and no control character (a CR or LF would break the file's line).
QString cleanFeedUrl(const QString& text);
// What the editor's database box may hold: characters that can stand in a file-name stem of the
// BBS, without "," and ";", lower-case letters turned to upper case.
QString cleanDatabaseName(const QString& text);

// The "feeds" setting of the feed list file split at ";", empty pieces included (they come only
// from a file edited by other means and vanish at the next save).
FeedEntries LoadFeedList();
// Writes the entries, joined by ";" and without the empty ones, as the "feeds" setting.
void SaveFeedList(const FeedEntries& entries);

// The rendering the feed list file asks for: readable when the "text" setting is "readable" in
// any letter case, with or without spaces around it.
MessageRendering LoadMessageRendering();
// Writes "text=readable" or "text=classic", in the line's place or appended.
void SaveMessageRendering(MessageRendering rendering);

} // namespace zeft
