/*
 * Reads a BBS's message databases for inspection from the command line. runZeftDump parses the
 * arguments and sets up the code page. It then finds the BBS files through SYSPATHS.CFG in the
 * main directory, and either lists the records of DATABASE.CFG or prints every message of one
 * database, as text or as indented JSON. Failures in the helpers are thrown as DumpStop, which
 * carries an exit status and a message. They are caught only in runZeftDump, which writes the
 * message to standard error. Problems found while reading a message base do not stop the output;
 * they are printed after it and make the status "damaged".
 */
#include "ZeftDump.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <optional>

#include "bbs/DatabaseFiles.h"
#include "bbs/DatabaseRebuild.h"
#include "bbs/MessageBaseReader.h"
#include "bbs/SysPaths.h"
#include "common/CodePage.h"
#include "common/Failure.h"
#include "common/FileUtils.h"
#include "common/TextUtils.h"

namespace zeft {

namespace {

// Printed for --help, and after every command line error.
const QString kUsage = QStringLiteral(
    "Usage: zeft-dump [--dir DIR] [--json] [DATABASE]\n"
    "Run in the Brackwater main directory (or name it with --dir). Without DATABASE it lists\n"
    "the records of DATABASE.CFG; with one it prints every message of DATABASE as a caller\n"
    "reads it. --json prints the same as JSON. Exit status: 0 sound, 1 files missing or\n"
    "damaged, 2 bad command line.\n");

// A failure that ends the dump: the message goes to standard error with the status.
struct DumpStop {
    // One of the kDump exit statuses, which runZeftDump returns unchanged.
    int status;
    QString message;
};

// Missing files, open failures reported as ZeftError, and read errors after readAll all become
// DumpStop with the damaged status. An existing empty file gives an empty array.
QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (!file.exists())
        throw DumpStop{kDumpDamaged, QStringLiteral("%1 is missing.").arg(path)};
    try {
        // Opened as ZEFT opens the BBS's files: a FIFO or a device in the place of one is
        // refused instead of waited on.
        openShared(file, QIODevice::ReadOnly);
    } catch (const ZeftError& e) {
        throw DumpStop{kDumpDamaged,
                       QStringLiteral("cannot read %1: %2").arg(path, e.description())};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw DumpStop{kDumpDamaged,
                       QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    return bytes;
}

// The BBS's files as ZEFT finds them from its main directory.
struct BbsFiles {
    QString mainDir;
    SysPathsRecord paths;

    // Joins a SYSPATHS.CFG directory with a file name. A relative result is made absolute against
    // mainDir and then cleaned. An empty join means the directory field is unusable, and it stops
    // the dump with the file's name in the message.
    QString path(const QString& directory, const QString& fileName) const {
        const QString joined = joinBbsPath(directory, fileName);
        if (joined.isEmpty())
            throw DumpStop{
                kDumpDamaged,
                QStringLiteral("SYSPATHS.CFG names no usable directory for %1.").arg(fileName)};
        return QDir::cleanPath(QDir(mainDir).absoluteFilePath(joined));
    }
    QString databaseList() const {
        return path(paths.configPath(), QString::fromLatin1(kDatabaseCfgName));
    }
};

// SYSPATHS.CFG must exist in mainDir and hold at least one whole record; extra bytes are accepted.
// mainDir is stored as an absolute path, so later paths do not depend on the working directory.
BbsFiles openBbs(const QString& mainDir) {
    const QString sysPaths = QDir(mainDir).filePath(QString::fromLatin1(kSysPathsFile));
    if (!QFile::exists(sysPaths))
        throw DumpStop{kDumpDamaged,
                       QStringLiteral("%1 has no SYSPATHS.CFG; run zeft-dump in the BBS main "
                                      "directory or name it with --dir.")
                           .arg(QDir(mainDir).absolutePath())};
    const QByteArray bytes = readWhole(sysPaths);
    if (bytes.size() < kSysPathsRecordSize)
        throw DumpStop{kDumpDamaged, QStringLiteral("%1 is %2 bytes long; it must hold %3.")
                                         .arg(sysPaths)
                                         .arg(bytes.size())
                                         .arg(kSysPathsRecordSize)};
    return BbsFiles{QDir(mainDir).absolutePath(), decodeSysPaths(bytes)};
}

// Formatting the stamp as UTC leaves its digits unchanged; for example, stamp 0 prints "1970-01-01
// 00:00:00".
QString stampText(qint32 stamp) {
    // The stamp counts the BBS's local wall clock, so it is shown without any zone conversion.
    return QDateTime::fromSecsSinceEpoch(stamp, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QJsonArray toJson(const QStringList& list) {
    return QJsonArray::fromStringList(list);
}

// Lists every DATABASE.CFG record with trimmed names and titles. JSON numbers the records from 1.
// The text form pads names to 8 columns and prints "(none)" for an empty list. The status is
// always ok once the file has been read.
int listDatabases(const BbsFiles& bbs, bool json, QTextStream& out) {
    const QString path = bbs.databaseList();
    const QList<DatabaseCfgRecord> records = readDatabaseList(readWhole(path));
    if (json) {
        QJsonArray list;
        for (int i = 0; i < records.size(); ++i)
            list.append(QJsonObject{{"record", i + 1},
                                    {"fileName", trimSpaces(records[i].fileName)},
                                    {"title", trimSpaces(records[i].title)}});
        out << QJsonDocument(QJsonObject{{"databaseList", path}, {"databases", list}})
                   .toJson(QJsonDocument::Indented);
        return kDumpOk;
    }
    out << "Databases in " << path << ":\n";
    if (records.isEmpty())
        out << "(none)\n";
    for (const DatabaseCfgRecord& r : records)
        out << trimSpaces(r.fileName).leftJustified(8) << "  " << trimSpaces(r.title) << "\n";
    return kDumpOk;
}

int dumpDatabase(const BbsFiles& bbs, const QString& databaseName, bool json, QTextStream& out,
                 QTextStream& err) {
    // An invalid name is a command line error (status 2), not damage.
    if (!isValidDatabaseName(databaseName))
        throw DumpStop{kDumpUsage,
                       QStringLiteral("the database name \"%1\" is invalid.").arg(databaseName)};
    // The name is trimmed and upper-cased, so "news" reads NEWS.DAT and NEWS.BIN.
    const QString name = trimSpaces(databaseName).toUpper();
    const QString datPath = bbs.path(bbs.paths.databasePath(), name + QStringLiteral(".DAT"));
    const QString binPath = bbs.path(bbs.paths.databasePath(), name + QStringLiteral(".BIN"));
    // A half-replaced pair is refused before anything is read, because its headers and texts come
    // from different rebuilds. The message names the file with the suffix that holds the old
    // headers.
    if (DatabaseFiles::in(QFileInfo(datPath).path(), name).isHalfReplaced())
        throw DumpStop{kDumpDamaged,
                       QStringLiteral("%1 is half replaced: a rebuild was stopped between its two "
                                      "renames, so its headers and its texts are of different "
                                      "updates. The next update of ZEFT makes it whole again "
                                      "(%2 holds its old headers).")
                           .arg(name, datPath + QLatin1String(kOldSuffix))};
    const QByteArray dat = readWhole(datPath);
    const QByteArray bin = readWhole(binPath);
    // The contents carry the readable messages together with a list of problems. The problems do
    // not stop the dump; they only decide the exit status at the end.
    const MessageBaseContents contents = readMessageBase(dat, bin, name);

    // The titles callers see for it, when the database list names it.
    QStringList titles;
    // Titles are shown only when DATABASE.CFG exists. Every record whose name matches, regardless
    // of case, adds one, so the list can be empty or hold several titles.
    if (QFile::exists(bbs.databaseList())) {
        for (const DatabaseCfgRecord& r : readDatabaseList(readWhole(bbs.databaseList()))) {
            if (trimSpaces(r.fileName).toUpper() == name)
                titles.append(trimSpaces(r.title));
        }
    }

    if (json) {
        QJsonArray messages;
        for (const StoredMessage& m : contents.messages) {
            const MessageHeader& h = m.header;
            messages.append(QJsonObject{{"message", m.number},
                                        {"seqNum", h.seqNum},
                                        {"timeStamp", h.timeStamp},
                                        {"time", stampText(h.timeStamp)},
                                        {"author", trimSpaces(h.authorName)},
                                        {"subject", trimSpaces(h.subject)},
                                        {"dateText", trimSpaces(h.dateText)},
                                        {"systemId", trimSpaces(h.systemId)},
                                        {"databaseName", trimSpaces(h.databaseName)},
                                        {"textOffset", h.textOffset},
                                        {"textLength", h.textLength},
                                        {"text", m.text}});
        }
        out << QJsonDocument(QJsonObject{{"database", name},
                                         {"dat", datPath},
                                         {"bin", binPath},
                                         {"titles", toJson(titles)},
                                         {"messages", messages},
                                         {"problems", toJson(contents.problems)}})
                   .toJson(QJsonDocument::Indented);
    } else {
        out << "Database " << name << " (" << datPath << "), " << contents.messages.size()
            << (contents.messages.size() == 1 ? " message" : " messages") << "\n";
        for (const QString& title : titles)
            out << "Title: " << title << "\n";
        for (const StoredMessage& m : contents.messages) {
            const MessageHeader& h = m.header;
            out << "\nMessage " << m.number << " of " << contents.messages.size() << "\n"
                << "  Number:    " << h.seqNum << "\n"
                << "  Stamp:     " << h.timeStamp << " (" << stampText(h.timeStamp) << ")\n"
                << "  From:      " << trimSpaces(h.authorName) << "\n"
                << "  Subject:   " << trimSpaces(h.subject) << "\n"
                << "  Date:      " << trimSpaces(h.dateText) << "\n"
                << "  System id: " << trimSpaces(h.systemId) << "\n"
                << "  Text:      " << h.textLength << " bytes at position " << h.textOffset
                << "\n\n";
            // Stored texts use CRLF. They are printed with LF, and a final newline is added when
            // missing, so the next message header starts on its own line.
            QString text = m.text;
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
            out << text;
            if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
                out << "\n";
        }
    }
    // Problems are written to err after the output, in either format, and any problem makes the
    // status kDumpDamaged.
    for (const QString& problem : contents.problems)
        err << "zeft-dump: " << problem << "\n";
    return contents.problems.isEmpty() ? kDumpOk : kDumpDamaged;
}

} // namespace

// Returns 0, 1 or 2 as the usage text describes. Both command line errors and a code page set-up
// failure give 2. Help is answered before the positional count is checked.
int runZeftDump(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    QCommandLineParser parser;
    // Lets a single dash take a word option, so "-json" is read as "--json" rather than as several
    // one-letter options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // --dir defaults to ".", the working directory.
    const QCommandLineOption dirOption(QStringLiteral("dir"),
                                       QStringLiteral("The BBS main directory."),
                                       QStringLiteral("DIR"), QStringLiteral("."));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("Print JSON."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    parser.addOptions({dirOption, jsonOption, helpOption});
    parser.addPositionalArgument(QStringLiteral("DATABASE"), QStringLiteral("A database name."));
    if (!parser.parse(arguments)) {
        err << "zeft-dump: " << parser.errorText() << "\n" << kUsage;
        return kDumpUsage;
    }
    if (parser.isSet(helpOption)) {
        out << kUsage;
        return kDumpOk;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        err << "zeft-dump: name one database at most.\n" << kUsage;
        return kDumpUsage;
    }
    QString codePageError;
    if (!initCodePage(&codePageError)) {
        err << "zeft-dump: " << codePageError << "\n";
        return kDumpUsage;
    }
    // Only DumpStop is caught here; the helpers turn their failures into it so that each one
    // becomes a message and a status.
    try {
        const BbsFiles bbs = openBbs(parser.value(dirOption));
        if (positional.isEmpty())
            return listDatabases(bbs, parser.isSet(jsonOption), out);
        return dumpDatabase(bbs, positional.first(), parser.isSet(jsonOption), out, err);
    } catch (const DumpStop& stop) {
        err << "zeft-dump: " << stop.message << "\n";
        return stop.status;
    }
}

} // namespace zeft
