/*
 * Tests the helpers that turn one feed entry, a "URL,name" string, into its stored and shown
 * forms, and the load and save of the feed list. The list is held as a single "feeds=" line in
 * ZEFT.DAT in the configuration directory, with entries separated by ';'. Loading keeps every
 * entry as written, empty ones included. Saving drops empty entries and leaves the file's other
 * lines in place.
 */
#include "feedlist/FeedList.h"

#include <QFile>

#include <gtest/gtest.h>

#include "bbs/SysPaths.h"
#include "support/TestSupport.h"

namespace zeft {
namespace {

using test::readFile;
using test::readFixture;
using test::TempBbs;
using test::writeFile;

// The split comes at the first comma. The URL comes back trimmed and the name raw, as in " u ,
// news " giving "u" and " news ". Only the shown forms decode a lower-case "%2c" into a comma, and
// only the shown name is trimmed and upper-cased.
TEST(FeedEntry, SplitsAtTheFirstComma) {
    struct Case {
        const char* name;
        QString entry;
        QString url;
        QString database;
        QString shownUrl;
        QString shownDatabase;
    };
    const Case cases[] = {
        {"new entry", "http://,", "http://", "", "http://", ""},
        {"no comma", " http://a.example/ ", "http://a.example/", "", "http://a.example/", ""},
        {"second comma stays in the name", "http://a/,NEWS,X", "http://a/", "NEWS,X", "http://a/",
         "NEWS,X"},
        {"encoded comma shown as comma", "http://a/?q=1%2c2%2c3,N", "http://a/?q=1%2c2%2c3", "N",
         "http://a/?q=1,2,3", "N"},
        {"upper-case %2C is no encoded comma", "http://a/%2C,N", "http://a/%2C", "N",
         "http://a/%2C", "N"},
        {"name as stored, shown trimmed in upper case", " u , news ", "u", " news ", "u", "NEWS"},
        {"empty entry", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        const FeedEntryParts parts = splitFeedEntry(c.entry);
        EXPECT_EQ(parts.url, c.url) << c.name;
        EXPECT_EQ(parts.database, c.database) << c.name;
        EXPECT_EQ(shownFeedUrl(c.entry), c.shownUrl) << c.name;
        EXPECT_EQ(shownFeedDatabase(c.entry), c.shownDatabase) << c.name;
    }
}

// makeFeedEntry encodes each comma in the URL as "%2c", so the first comma of the stored entry
// still separates URL from name. A "%2c" that was typed stays as it is, so it is later shown as a
// comma.
TEST(FeedEntry, MakesTheStoredForm) {
    struct Case {
        const char* name;
        QString url;
        QString database;
        QString entry;
    };
    const Case cases[] = {
        {"commas encoded", "http://a/?q=1,2", "NEWS", "http://a/?q=1%2c2,NEWS"},
        {"typed %2c stays", "http://a/%2c", "N", "http://a/%2c,N"},
        {"spaces trimmed, name upper case", "  http://a/  ", " news ", "http://a/,NEWS"},
        {"both empty", "", "", ","},
    };
    for (const Case& c : cases)
        EXPECT_EQ(makeFeedEntry(c.url, c.database), c.entry) << c.name;
}

// The same text goes through both cleaners. The URL cleaner drops only ';' and control characters.
// The name cleaner keeps letters, digits and "_-~", upper-cased, and that includes letters outside
// a to z. For example, "a;b,c" gives "ab,c" and "ABC".
TEST(FeedEntry, CleansWhatTheEditorBoxesMayHold) {
    struct Case {
        const char* name;
        QString text;
        QString url;
        QString database;
    };
    const Case cases[] = {
        {"plain", "news1", "news1", "NEWS1"},
        {"separators", "a;b,c", "ab,c", "ABC"},
        {"file-name characters", "a/b\\c:d*e?f\"g<h>i|j.k l", "a/b\\c:d*e?f\"g<h>i|j.k l",
         "ABCDEFGHIJKL"},
        {"control characters", "a\rb\nc\td\x7f", "abcd", "ABCD"},
        {"lower case beyond a to z", QStringLiteral("\u00e9t\u00e9"),
         QStringLiteral("\u00e9t\u00e9"), QStringLiteral("\u00c9T\u00c9")},
        {"what the rebuild refuses in a name", "a+b=c[d]e", "a+b=c[d]e", "ABCDE"},
        {"allowed punctuation", "A_B-C~1", "A_B-C~1", "A_B-C~1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cleanFeedUrl(c.text), c.url) << c.name;
        EXPECT_EQ(cleanDatabaseName(c.text), c.database) << c.name;
    }
}

TEST(FeedListFile, LivesInTheConfigurationDirectory) {
    TempBbs bbs;
    EXPECT_EQ(QFileInfo(feedListPath()).absoluteFilePath(),
              QFileInfo(bbs.configDir() + "/ZEFT.DAT").absoluteFilePath());
    // A directory written with a final "\" still names the same file.
    SysPaths().fields[0] = bbs.configDir() + "\\ ";
    // Once the first path field holds the directory with a trailing backslash and space, a load
    // still reads the file written at the plain path.
    writeFile(bbs.configDir() + "/ZEFT.DAT", "feeds=a,A\r\n");
    EXPECT_EQ(LoadFeedList(), QStringList{"a,A"});
}

TEST(FeedListFile, LoadKeepsEmptyEntriesAndSaveDropsThem) {
    TempBbs bbs;
    const QString path = bbs.configDir() + "/ZEFT.DAT";
    // The fixture holds an empty entry between two others. Loading returns it as "", so rows keep
    // their positions.
    writeFile(path, readFixture("feedlist/feeds_with_empty_entry.dat"));
    const FeedEntries loaded = LoadFeedList();
    EXPECT_EQ(loaded, (QStringList{"http://a.example/,A", "", "http://b.example/,B"}));
    SaveFeedList(loaded);
    EXPECT_EQ(readFile(path), "feeds=http://a.example/,A;http://b.example/,B\r\n");
}

TEST(FeedListFile, LoadAndSaveAsTheFileHoldsThem) {
    TempBbs bbs;
    const QString path = bbs.configDir() + "/ZEFT.DAT";
    // A missing file loads as an empty list, not as a failure.
    EXPECT_TRUE(LoadFeedList().isEmpty()) << "no file";

    // Entries are neither trimmed nor changed on the way in.
    writeFile(path, "sysop=Anna\r\nFEEDS= a,A ;b,B\r\n");
    // The key matches "FEEDS=" in any case. Lines with other keys are skipped.
    EXPECT_EQ(LoadFeedList(), (QStringList{" a,A ", "b,B"}));

    SaveFeedList({"", "a,A", "", "", "b,B", ""});
    // Saving writes the key in lower case with CRLF. Empty entries anywhere in the list are
    // dropped, and the "sysop" line is kept.
    EXPECT_EQ(readFile(path), "sysop=Anna\r\nfeeds=a,A;b,B\r\n");

    SaveFeedList({});
    // An empty list keeps the key line with an empty value, and that line loads back as no
    // entries.
    EXPECT_EQ(readFile(path), "sysop=Anna\r\nfeeds=\r\n");
    EXPECT_TRUE(LoadFeedList().isEmpty());
}

} // namespace
} // namespace zeft
