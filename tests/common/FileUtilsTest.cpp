/*
 * Tests the file helpers: FileExists, CreateEmptyFile, DeleteFiles, MoveFile, the lock probes
 * IsFileLocked and AnyFileLocked, openShared, removeName, and the BBS path builders joinBbsPath
 * and requireBbsPath. The fixture gives each test a fresh QTemporaryDir, which is removed when the
 * test ends. FileHolder opens or locks a file as another program would, for as long as it lives,
 * and the tests probe the helpers against it. Surrounding spaces in a path are trimmed by the
 * helpers, as several cases show.
 */
#include "common/FileUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace zeft {
namespace {

using test::FileHolder;
using test::readFile;
using test::writeFile;

class FileUtilsTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    void makeFile(const QString& name, const QByteArray& bytes = "x") {
        writeFile(path(name), bytes);
    }
    // Removes all write permissions, so opening the file for writing fails even for its owner.
    void makeReadOnly(const QString& name) {
        QFile::setPermissions(path(name), QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                              QFileDevice::ReadOther);
    }
    QTemporaryDir m_dir;
};

// Hidden files and directories are found only by exact name without a listing. With a listing
// flag, "*" and "?" match case-sensitively, and only plain, visible files count.
TEST_F(FileUtilsTest, FileExistsSeesPlainFilesAndPatternsOnlyWhenListing) {
    makeFile("NEWS.DAT");
    makeFile("NEWS.BIN");
    makeFile(".HIDDEN.QSC");
    QDir(m_dir.path()).mkdir("FOLDER.DAT");
    struct Case {
        const char* name;
        QString path;
        bool listing;
        bool expected;
    };
    const Case cases[] = {
        {"empty path", "", false, false},
        {"spaces only", "   ", false, false},
        {"plain file", path("NEWS.DAT"), false, true},
        {"spaces around the path", "  " + path("NEWS.DAT") + " ", false, true},
        {"missing file", path("OTHER.DAT"), false, false},
        {"directory", path("FOLDER.DAT"), false, false},
        {"hidden file by exact name", path(".HIDDEN.QSC"), false, true},
        // Without a listing, "?" and "*" are characters of a name.
        {"star is a character", path("NEWS.*"), false, false},
        {"question mark is a character", path("NEWS.BI?"), false, false},
        {"pattern with star", path("NEWS.*"), true, true},
        {"pattern with question mark", path("NEWS.BI?"), true, true},
        {"pattern matching only a hidden file", path("*.QSC"), true, false},
        {"pattern matching only a directory", path("FOLDER.*"), true, false},
        {"pattern matching nothing", path("*.TXT"), true, false},
        {"pattern letter case counts", path("news.*"), true, false},
        {"listing flag on a plain file", path("NEWS.DAT"), true, true},
        {"listing flag on a hidden file", path(".HIDDEN.QSC"), true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileExists(c.path, c.listing), c.expected) << c.name;
}

// CreateEmptyFile leaves an existing file alone unless truncation is asked for. It fails for a
// missing directory or a directory name.
TEST_F(FileUtilsTest, CreateEmptyFileCreatesOrTruncatesOnRequest) {
    EXPECT_TRUE(CreateEmptyFile(" " + path("NEW.DAT") + " ", false));
    EXPECT_TRUE(QFile::exists(path("NEW.DAT")));
    EXPECT_EQ(QFileInfo(path("NEW.DAT")).size(), 0);

    makeFile("OLD.DAT", "content");
    EXPECT_TRUE(CreateEmptyFile(path("OLD.DAT"), false));
    EXPECT_EQ(readFile(path("OLD.DAT")), "content");
    EXPECT_TRUE(CreateEmptyFile(path("OLD.DAT"), true));
    EXPECT_EQ(QFileInfo(path("OLD.DAT")).size(), 0);

    EXPECT_FALSE(CreateEmptyFile(path("MISSING/NEW.DAT"), false));
    QDir(m_dir.path()).mkdir("FOLDER");
    EXPECT_FALSE(CreateEmptyFile(path("FOLDER"), true));
}

TEST_F(FileUtilsTest, DeleteFilesRemovesTheNamedFileAndNeverAPatternsMatches) {
    // Deleting a file that is not there counts as success.
    EXPECT_TRUE(DeleteFiles(path("MISSING.DAT")));

    makeFile("ONE.DAT");
    EXPECT_TRUE(DeleteFiles(path("ONE.DAT")));
    EXPECT_FALSE(QFile::exists(path("ONE.DAT")));

    // A database named "Q*" must not take every file that begins with Q.
    makeFile("QUOTES.DAT.ZEFTOLD");
    makeFile("QUOTES.DAT");
    // Wildcards are taken literally, so neither pattern removes the files it would match.
    EXPECT_TRUE(DeleteFiles(path("Q*.DAT.ZEFTOLD")));
    EXPECT_TRUE(DeleteFiles(path("QUOTES.???")));
    EXPECT_TRUE(QFile::exists(path("QUOTES.DAT.ZEFTOLD")));
    EXPECT_TRUE(QFile::exists(path("QUOTES.DAT")));
    makeFile("Q*.DAT");
    // A file literally named "Q*.DAT" is removed, and QUOTES.DAT stays.
    EXPECT_TRUE(DeleteFiles(path("Q*.DAT")));
    EXPECT_FALSE(QFile::exists(path("Q*.DAT")));
    EXPECT_TRUE(QFile::exists(path("QUOTES.DAT")));
}

// A read-only file is refused and kept.
TEST_F(FileUtilsTest, DeleteFilesRefusesReadOnlyFile) {
    makeFile("LOCKED.DAT");
    makeReadOnly("LOCKED.DAT");
    EXPECT_FALSE(DeleteFiles(path("LOCKED.DAT")));
    EXPECT_TRUE(QFile::exists(path("LOCKED.DAT")));
}

TEST_F(FileUtilsTest, MoveFileReplacesTargetOnlyWhenSourceExists) {
    makeFile("TARGET.DAT", "old");
    // A missing source fails without touching the target.
    EXPECT_FALSE(MoveFile(path("MISSING.DAT"), path("TARGET.DAT")));
    EXPECT_EQ(readFile(path("TARGET.DAT")), "old");

    makeFile("SOURCE.DAT", "new");
    // Spaces around both paths are trimmed. An existing target is replaced.
    EXPECT_TRUE(MoveFile(" " + path("SOURCE.DAT") + " ", path("TARGET.DAT") + "  "));
    EXPECT_EQ(readFile(path("TARGET.DAT")), "new");
    EXPECT_FALSE(QFile::exists(path("SOURCE.DAT")));

    makeFile("SOURCE.DAT", "more");
    EXPECT_TRUE(MoveFile(path("SOURCE.DAT"), path("FRESH.DAT")));
    EXPECT_EQ(readFile(path("FRESH.DAT")), "more");

    makeFile("SOURCE.DAT", "kept");
    // A move into a missing directory fails and leaves the source in place.
    EXPECT_FALSE(MoveFile(path("SOURCE.DAT"), path("MISSING/TARGET.DAT")));
    EXPECT_EQ(readFile(path("SOURCE.DAT")), "kept");
}

// An open for reading blocks only the modes that read, and an open for writing blocks only those
// that write. Every fcntl, OFD or flock lock, shared or exclusive, blocks all three modes.
TEST_F(FileUtilsTest, IsFileLockedAgainstAnotherProcess) {
    using Kind = FileHolder::Kind;
    struct Case {
        const char* name;
        Kind kind;
        // Locked in the modes READ, WRITE, READ WRITE.
        bool read, write, readWrite;
    };
    const Case cases[] = {
        {"open for reading", Kind::OpenRead, true, false, true},
        {"open for writing", Kind::OpenWrite, false, true, true},
        {"open for reading and writing", Kind::OpenReadWrite, true, true, true},
        {"fcntl shared lock", Kind::FcntlRead, true, true, true},
        {"fcntl exclusive lock", Kind::FcntlWrite, true, true, true},
        {"OFD exclusive lock", Kind::OfdWrite, true, true, true},
        {"flock shared lock", Kind::FlockShared, true, true, true},
        {"flock exclusive lock", Kind::FlockExclusive, true, true, true},
    };
    makeFile("NEWS.DAT");
    EXPECT_FALSE(IsFileLocked(path("NEWS.DAT"), "READ"));
    EXPECT_FALSE(IsFileLocked(path("NEWS.DAT"), "WRITE"));
    EXPECT_FALSE(IsFileLocked(path("NEWS.DAT"), "READ WRITE"));
    for (const Case& c : cases) {
        FileHolder holder(path("NEWS.DAT"), c.kind);
        ASSERT_TRUE(holder.ok()) << c.name;
        EXPECT_EQ(IsFileLocked(path("NEWS.DAT"), "READ"), c.read) << c.name << ", READ";
        EXPECT_EQ(IsFileLocked(path("NEWS.DAT"), "WRITE"), c.write) << c.name << ", WRITE";
        EXPECT_EQ(IsFileLocked(path("NEWS.DAT"), "READ WRITE"), c.readWrite)
            << c.name << ", READ WRITE";
    }
    // Once the other program let go, the file is free again.
    EXPECT_FALSE(IsFileLocked(path("NEWS.DAT"), "READ WRITE"));
}

// The rebuild asks about a database's files together: any one of them held makes the answer.
TEST_F(FileUtilsTest, AnyFileLockedFindsTheOneHeldAmongSeveral) {
    // MISSING.DAT is never created, so the list also shows that a missing file does not count as
    // locked.
    for (const char* name : {"NEWS.DAT", "NEWS.BIN", "DATABASE.CFG"})
        makeFile(name);
    const QStringList paths{path("NEWS.DAT"), path("NEWS.BIN"), path("MISSING.DAT"),
                            path("DATABASE.CFG")};
    EXPECT_FALSE(AnyFileLocked(paths));
    // An empty list is never locked.
    EXPECT_FALSE(AnyFileLocked({}));
    for (const char* held : {"NEWS.DAT", "NEWS.BIN", "DATABASE.CFG"}) {
        for (const auto kind : {FileHolder::Kind::OpenRead, FileHolder::Kind::FcntlWrite}) {
            FileHolder holder(path(held), kind);
            ASSERT_TRUE(holder.ok()) << held;
            EXPECT_TRUE(AnyFileLocked(paths)) << held;
        }
    }
    // A read-only file in the list is reported as locked.
    makeReadOnly("NEWS.BIN");
    EXPECT_TRUE(AnyFileLocked(paths));
}

// Only a mode of "read", in any case and with spaces around, is treated as read-only. Every other
// text, including empty or unknown modes, asks for writing.
TEST_F(FileUtilsTest, IsFileLockedReadsItsModeLeniently) {
    makeFile("NEWS.DAT");
    FileHolder writer(path("NEWS.DAT"), FileHolder::Kind::OpenWrite);
    ASSERT_TRUE(writer.ok());
    struct Case {
        const char* mode;
        bool expected;
    };
    // Held open for writing: only the modes that ask for writing are refused.
    const Case cases[] = {{" read ", false}, {"Read", false}, {"write", true},
                          {"", true},        {"bogus", true}, {"READWRITE", true}};
    for (const Case& c : cases)
        EXPECT_EQ(IsFileLocked(path("NEWS.DAT"), c.mode), c.expected) << '"' << c.mode << '"';
}

// A missing file and a directory report unlocked. A read-only file is locked only for the modes
// that write.
TEST_F(FileUtilsTest, IsFileLockedOnMissingDirectoryAndReadOnly) {
    EXPECT_FALSE(IsFileLocked(path("MISSING.DAT"), "READ WRITE"));
    QDir(m_dir.path()).mkdir("FOLDER");
    EXPECT_FALSE(IsFileLocked(path("FOLDER"), "READ WRITE"));
    makeFile("FIXED.DAT");
    makeReadOnly("FIXED.DAT");
    EXPECT_FALSE(IsFileLocked(path("FIXED.DAT"), "READ"));
    EXPECT_TRUE(IsFileLocked(path("FIXED.DAT"), "WRITE"));
    EXPECT_TRUE(IsFileLocked(" " + path("FIXED.DAT") + " ", "READ WRITE"));
}

// openShared throws ZeftError when another program's lock conflicts. A shared lock allows reading
// only, an exclusive lock blocks both reading and writing, and plain opens block nothing.
TEST_F(FileUtilsTest, OpenSharedHonoursOtherProgramsLocks) {
    using Kind = FileHolder::Kind;
    struct Case {
        const char* name;
        Kind kind;
        QIODevice::OpenMode mode;
        bool opens;
    };
    const Case cases[] = {
        {"read beside an open reader", Kind::OpenRead, QIODevice::ReadOnly, true},
        {"write beside an open writer", Kind::OpenWrite, QIODevice::WriteOnly, true},
        {"read beside a shared lock", Kind::FcntlRead, QIODevice::ReadOnly, true},
        {"write beside a shared lock", Kind::FlockShared, QIODevice::WriteOnly, false},
        {"read beside an exclusive lock", Kind::FcntlWrite, QIODevice::ReadOnly, false},
        {"append beside an OFD lock", Kind::OfdWrite, QIODevice::Append, false},
        {"truncate beside an exclusive flock", Kind::FlockExclusive,
         QIODevice::WriteOnly | QIODevice::Truncate, false},
    };
    for (const Case& c : cases) {
        // The file is rewritten each round, so every refused open is checked against the same
        // content.
        makeFile("SHARED.DAT", "content");
        FileHolder holder(path("SHARED.DAT"), c.kind);
        ASSERT_TRUE(holder.ok()) << c.name;
        QFile file(path("SHARED.DAT"));
        bool opened = true;
        try {
            openShared(file, c.mode);
        } catch (const ZeftError&) {
            opened = false;
        }
        EXPECT_EQ(opened, c.opens) << c.name;
        file.close();
        // A refused open must not have cut the file short on its way.
        if (!c.opens) {
            EXPECT_EQ(readFile(path("SHARED.DAT")), "content") << c.name;
        }
    }
}

// The thrown error carries a non-empty description from the system.
TEST_F(FileUtilsTest, OpenSharedReportsTheSystemsDescription) {
    QFile file(path("MISSING/X.DAT"));
    try {
        openShared(file, QIODevice::ReadOnly);
        FAIL() << "opened a file in a missing directory";
    } catch (const ZeftError& e) {
        EXPECT_FALSE(e.description().isEmpty());
    }
}

TEST(JoinBbsPath, TrimsAndMapsBackslashes) {
    // Spaces are trimmed and backslashes become slashes before the file name is appended.
    EXPECT_EQ(joinBbsPath("  /bbs/MSGS  ", "NEWS.DAT"), "/bbs/MSGS/NEWS.DAT");
    EXPECT_EQ(joinBbsPath("C:\\BBS\\MSGS", "NEWS.DAT"), "C:/BBS/MSGS/NEWS.DAT");
    // A directory that already ends in a separator gives a doubled one, passed on as it is.
    EXPECT_EQ(joinBbsPath("/bbs/MSGS\\", "NEWS.DAT"), "/bbs/MSGS//NEWS.DAT");
}

TEST(JoinBbsPath, AnUnusableDirectoryMakesNoPathAtTheRoot) {
    // Fields of a SYSPATHS.CFG cut short are blank; those of one that could not be read are NULs.
    const QString unusable[] = {"", "    ", QString(40, QChar(0)), "/bbs" + QString(QChar(0))};
    for (const QString& directory : unusable) {
        EXPECT_EQ(joinBbsPath(directory, "NEWS.DAT"), "") << directory.size();
        EXPECT_FALSE(isUsableBbsDirectory(directory)) << directory.size();
        // requireBbsPath throws where joinBbsPath would return an empty path.
        EXPECT_THROW(requireBbsPath(directory, "NEWS.DAT"), ZeftError) << directory.size();
    }
    // A usable directory gives the same joined path from requireBbsPath as from joinBbsPath.
    EXPECT_EQ(requireBbsPath("/bbs/MSGS", "NEWS.DAT"), "/bbs/MSGS/NEWS.DAT");
    // Every file routine refuses the empty path.
    QFile file(joinBbsPath("", "NEWS.DAT"));
    EXPECT_THROW(openShared(file, QIODevice::WriteOnly), ZeftError);
    EXPECT_FALSE(CreateEmptyFile(joinBbsPath("", "NEWS.DAT"), false));
}

TEST_F(FileUtilsTest, OpenSharedRefusesWhatIsNotARegularFileWithoutWaiting) {
    // Nobody ever opens the other end of this FIFO: an open that waited would wait for ever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("NET.1")).constData(), 0600), 0);
    const QIODevice::OpenMode modes[] = {QIODevice::ReadOnly, QIODevice::WriteOnly,
                                         QIODevice::ReadWrite, QIODevice::Append};
    for (const QIODevice::OpenMode mode : modes) {
        QFile file(path("NET.1"));
        try {
            openShared(file, mode);
            ADD_FAILURE() << "opened a FIFO in mode " << int(mode);
        } catch (const ZeftError& e) {
            // Either message is accepted, depending on whether the refusal comes before or after
            // the open.
            EXPECT_TRUE(e.description().contains("not a regular file") ||
                        e.description().contains("No such device"))
                << e.description().toStdString();
        }
    }
    QDir(m_dir.path()).mkdir("FOLDER");
    QFile folder(path("FOLDER"));
    // A directory is refused too.
    EXPECT_THROW(openShared(folder, QIODevice::ReadOnly), ZeftError);
}

// With NewOnly, any existing name is refused, whether it is a plain file, a link to a file or a
// dangling link. So nothing is created at a link's target, and no existing content changes.
TEST_F(FileUtilsTest, NewOnlyNeverOpensThroughAnExistingNameOrLink) {
    const QString outside = path("outside.txt");
    ASSERT_TRUE(QFile::link(outside, path("DANGLING")));
    makeFile("TARGET.TXT", "kept");
    ASSERT_TRUE(QFile::link(path("TARGET.TXT"), path("LINKED")));
    makeFile("PLAIN", "kept");
    for (const char* name : {"DANGLING", "LINKED", "PLAIN"}) {
        QFile file(path(name));
        EXPECT_THROW(openShared(file, QIODevice::WriteOnly | QIODevice::NewOnly), ZeftError)
            << name;
    }
    EXPECT_FALSE(QFile::exists(outside));
    EXPECT_EQ(readFile(path("TARGET.TXT")), "kept");
    EXPECT_EQ(readFile(path("PLAIN")), "kept");

    QFile fresh(path("FRESH"));
    // A name that does not yet exist opens and takes writes under the name asked for.
    openShared(fresh, QIODevice::WriteOnly | QIODevice::NewOnly);
    EXPECT_EQ(fresh.write("new"), 3);
    EXPECT_EQ(fresh.fileName(), path("FRESH"));
    fresh.close();
    EXPECT_EQ(readFile(path("FRESH")), "new");
}

// removeName removes a link itself and leaves its target alone. A missing name counts as success,
// and a directory is refused and kept.
TEST_F(FileUtilsTest, RemoveNameTakesTheLinkNotWhatItLeadsTo) {
    makeFile("TARGET.TXT", "kept");
    ASSERT_TRUE(QFile::link(path("TARGET.TXT"), path("LINKED")));
    ASSERT_TRUE(QFile::link(path("nowhere"), path("DANGLING")));
    makeFile("PLAIN");
    for (const char* name : {"LINKED", "DANGLING", "PLAIN", "MISSING"}) {
        EXPECT_TRUE(removeName(path(name))) << name;
        EXPECT_FALSE(QFileInfo(path(name)).isSymLink()) << name;
        EXPECT_FALSE(QFileInfo::exists(path(name))) << name;
    }
    EXPECT_EQ(readFile(path("TARGET.TXT")), "kept");
    QDir(m_dir.path()).mkdir("FOLDER");
    EXPECT_FALSE(removeName(path("FOLDER")));
    EXPECT_TRUE(QFileInfo(path("FOLDER")).isDir());
}

} // namespace
} // namespace zeft
