#include "DatabaseRebuild.h"

#include "Checked.h"
#include "DatabaseCfgRecord.h"
#include "DatabaseFiles.h"
#include "MessageHeader.h"
#include "MessageText.h"
#include "SeqNum.h"
#include "SysPaths.h"
#include "TimeStamps.h"
#include "ValueFile.h"
#include "common/CodePage.h"
#include "common/Failure.h"
#include "common/FileUtils.h"
#include "common/RunState.h"
#include "common/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cmath>
#include <unistd.h>
#include <utility>

namespace zeft {

namespace {

// Counters of the rebuild (rows, DATABASE.CFG records, .QSC values) are 16-bit.
constexpr qint64 kCounterMax = 32767;
// Read pointers from this value on mean something else to the BBS and are left alone.
constexpr qint32 kKeptPointerFrom = 32760;

RebuildProbe& probeSlot() {
    static RebuildProbe probe;
    return probe;
}

void probe(RebuildPoint point) {
    if (probeSlot())
        probeSlot()(point);
}

// The system id of network 1 as the BBS stores it in a header: the number at the start of the
// NET.1 entry, written back as plain decimal text ("0042" gives "42", nothing gives "0").
QString systemIdText() {
    bool errorFlag = false;
    const double value = leadingNumber(GetNetEntry(1, QStringLiteral("systemid"), errorFlag));
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

QString dateText(const ItemTable& table, int row) {
    if (!isBlankCell(table.cell(row, kDate)) && !runState().altDate)
        return cleanedCell(table, row, kDate);
    return currentDateText();
}

bool anyLocked(const QStringList& paths) {
    bool locked = false;
    for (const QString& path : paths)
        locked = IsFileLocked(path, QString()) || locked; // every file is probed
    return locked;
}

// The files the rebuild writes piece by piece are opened unbuffered: a write the disk refuses
// (full, or over the size limit) then fails at once. Through QFile's buffer the refusal could
// surface at a later seek that goes on regardless, or at close, where nobody hears of it, and a
// cut scratch file would be put in place of the database.
constexpr QIODeviceBase::OpenMode kUnbuffered = QIODevice::Unbuffered;

void append(QFile& file, const QByteArray& bytes) {
    if (!file.seek(file.size()) || file.write(bytes) != bytes.size())
        throw ZeftError(file.errorString());
}

// Copies `from` to `to` and makes sure the copy is on the disk before anyone renames it.
void copyToDisk(const QString& from, const QString& to) {
    QFile in(from);
    QFile out(to);
    openShared(in, QIODevice::ReadOnly);
    // Created anew, never through a name that exists: a link left at it could lead outside.
    openShared(out, QIODevice::WriteOnly | QIODevice::NewOnly);
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 16);
        if (in.error() != QFileDevice::NoError)
            throw ZeftError(in.errorString());
        if (out.write(chunk) != chunk.size())
            throw ZeftError(out.errorString());
    }
    if (!out.flush())
        throw ZeftError(out.errorString());
    if (::fsync(out.handle()) != 0)
        throwSystemError(errno);
}

void renameOver(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throwSystemError(errno);
}

// A second name for the old .DAT, so that it can be put back if the .BIN cannot follow the new
// .DAT into place. A hard link costs nothing; a file system without them gets a copy.
void keepOldFile(const QString& path, const QString& backup) {
    removeName(backup);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(backup).constData()) != 0)
        copyToDisk(path, backup);
}

// A replacement stopped between its two renames: the old .DAT goes back, so that the database is
// whole again even if what follows stops or gives up as well.
void restoreInterruptedReplacement(const DatabaseFiles& files) {
    if (!files.isHalfReplaced())
        return;
    renameOver(files.oldDat, files.dat);
    removeName(files.newBin);
}

// Scratch files left in the temporary directory by runs that were stopped. Every update holds
// the BBS's lock, so none of them belongs to a run still going. They are removed as names: a
// link among them is not followed.
void removeScratchLeftovers(const QDir& tempDir) {
    const QStringList names =
        tempDir.entryList({QString::fromLatin1(kScratchPrefix) + QLatin1Char('*')},
                          QDir::Files | QDir::System | QDir::Hidden | QDir::CaseSensitive);
    for (const QString& name : names)
        removeName(tempDir.filePath(name));
}

// The scratch pair of this run: names no other run uses, created anew (never through an
// existing name or link), so that even a program that ignores the BBS's lock cannot write into
// them.
void createScratchFiles(const QDir& tempDir, QFile& dat, QFile& bin) {
    const QString stem = QString::fromLatin1(kScratchPrefix) +
                         QString::number(QRandomGenerator::system()->generate64(), 16);
    dat.setFileName(tempDir.filePath(stem + QStringLiteral(".DAT")));
    bin.setFileName(tempDir.filePath(stem + QStringLiteral(".BIN")));
    openShared(dat, QIODevice::WriteOnly | QIODevice::NewOnly | kUnbuffered);
    openShared(bin, QIODevice::WriteOnly | QIODevice::NewOnly | kUnbuffered);
}

// Sets the title of every DATABASE.CFG record that names the database.
void updateDatabaseList(QFile& cfg, const QString& name, const QString& title) {
    openShared(cfg, QIODevice::ReadWrite | kUnbuffered);
    const qint64 count = cfg.size() / DatabaseCfgRecord::kSize;
    for (qint64 r = 1; r <= std::min(count, kCounterMax); ++r) {
        const qint64 at = (r - 1) * DatabaseCfgRecord::kSize;
        if (!cfg.seek(at))
            throw ZeftError(cfg.errorString());
        const QByteArray bytes = cfg.read(DatabaseCfgRecord::kSize);
        if (cfg.error() != QFileDevice::NoError)
            throw ZeftError(cfg.errorString());
        DatabaseCfgRecord record = DatabaseCfgRecord::decode(bytes);
        if (trimSpaces(record.fileName).toUpper() != name)
            continue;
        record.title = title;
        if (!cfg.seek(at) || cfg.write(record.encode()) != DatabaseCfgRecord::kSize)
            throw ZeftError(cfg.errorString());
    }
    if (count >= kCounterMax)
        throwOverflow();
    cfg.close();
}

} // namespace

RebuildProbe setRebuildProbe(RebuildProbe probe) {
    return std::exchange(probeSlot(), std::move(probe));
}

bool isValidDatabaseName(const QString& name) {
    static const QString forbidden = QStringLiteral(" .\"*+,/:;<=>?[\\]|");
    const QString trimmed = trimSpaces(name);
    if (trimmed.isEmpty())
        return false;
    for (const QChar c : trimmed) {
        if (forbidden.contains(c) || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool AddToDatabase(const QString& databaseName, const ItemTable& table) {
    if (table.lastRow() < 1 || isBlankCell(table.cell(0, kTitle)))
        return false;

    DatabaseFiles files;
    QFile cfg;
    QFile dat;
    QFile bin;
    bool started = false;
    // Set while the new .DAT is in place but the .BIN is not: then the old .DAT is the only
    // copy left and must survive the clean-up.
    bool oldDatNeeded = false;
    bool replaced = false;

    runReported(
        QStringLiteral("AddToDatabase"),
        [&] {
            // An empty, path-like or pattern-like name would make files outside the database's
            // own pair.
            if (!isValidDatabaseName(databaseName))
                throw ZeftError(
                    QStringLiteral("The database name \"%1\" is invalid.").arg(databaseName));
            files = DatabaseFiles::of(databaseName);
            const QString name = files.name;
            cfg.setFileName(
                requireBbsPath(SysPaths().configPath(), QString::fromLatin1(kDatabaseCfgName)));
            const QDir tempDir(requireBbsPath(SysPaths().tempPath(), QString()));
            if (anyLocked({files.bin, files.dat, cfg.fileName()}))
                return;
            // Before `started`: should this fail, the clean-up must not take the old .DAT.
            restoreInterruptedReplacement(files);
            started = true;

            updateDatabaseList(cfg, name, table.cell(0, kTitle));

            removeScratchLeftovers(tempDir);
            // Left behind by a run that was stopped half way.
            for (const QString& stale : {files.newBin, files.newDat, files.oldDat})
                removeName(stale);
            createScratchFiles(tempDir, dat, bin);

            if (table.lastRow() > kCounterMax)
                throwOverflow();
            // The BBS shows a database's messages in file order: the feed's first item last.
            for (int row = table.lastRow(); row >= 1; --row) {
                if (isBlankCell(table.cell(row, kTitle)))
                    continue;
                const QByteArray text = encodeCodePage(buildMessageText(table, row));
                MessageHeader header;
                header.authorName = QStringLiteral("ZEFT");
                header.systemId = systemIdText();
                header.timeStamp = UnixTimeNow(0);
                bool errorFlag = false;
                header.seqNum = GetSeqNum(errorFlag);
                header.subject = cleanedCell(table, row, kTitle);
                header.dateText = dateText(table, row);
                header.databaseName = name;
                header.textOffset = checkedInt32(bin.size() + 1);
                header.textLength = checkedInt32(text.size());
                append(dat, header.encode());
                append(bin, text);
            }
            bin.close();
            dat.close();

            probe(RebuildPoint::ScratchWritten);
            if (!anyLocked({files.bin, files.dat, cfg.fileName()})) {
                // The old database stays whole until both new files are complete on disk.
                probe(RebuildPoint::CopyDat);
                copyToDisk(dat.fileName(), files.newDat);
                probe(RebuildPoint::CopyBin);
                copyToDisk(bin.fileName(), files.newBin);
                const bool hadDat = isPlainFileName(files.dat);
                if (hadDat)
                    keepOldFile(files.dat, files.oldDat);
                probe(RebuildPoint::RenameDat);
                renameOver(files.newDat, files.dat);
                oldDatNeeded = hadDat;
                try {
                    probe(RebuildPoint::RenameBin);
                    renameOver(files.newBin, files.bin);
                } catch (...) {
                    // Put the old .DAT back: its texts are the ones still in the old .BIN. The
                    // failure reported is the one of the .BIN, whatever happens here.
                    const bool restored =
                        hadDat ? ::rename(QFile::encodeName(files.oldDat).constData(),
                                          QFile::encodeName(files.dat).constData()) == 0
                               : removeName(files.dat);
                    if (restored)
                        oldDatNeeded = false;
                    throw;
                }
                oldDatNeeded = false;
                removeName(files.oldDat);
                replaced = true;
                UpdatePointers(name);
            }
            removeName(dat.fileName());
            removeName(bin.fileName());
        },
        [&] {
            cfg.close();
            dat.close();
            bin.close();
            if (!started)
                return;
            if (!dat.fileName().isEmpty())
                removeName(dat.fileName());
            if (!bin.fileName().isEmpty())
                removeName(bin.fileName());
            removeName(files.newBin);
            removeName(files.newDat);
            if (!oldDatNeeded)
                removeName(files.oldDat);
        });
    return replaced;
}

bool RepairDatabase(const QString& databaseName) {
    bool whole = true;
    runReported(QStringLiteral("RepairDatabase"), [&] {
        if (!isValidDatabaseName(databaseName))
            return;
        const DatabaseFiles files = DatabaseFiles::of(databaseName);
        if (!files.isHalfReplaced())
            return;
        whole = false;
        if (anyLocked({files.bin, files.dat}))
            return;
        restoreInterruptedReplacement(files);
        whole = true;
    });
    return whole;
}

void UpdatePointers(const QString& databaseName) {
    QFile file;
    runReported(
        QStringLiteral("UpdatePointers"),
        [&] {
            const QString path = DatabaseFiles::of(databaseName).qsc;
            file.setFileName(path);
            if (IsFileLocked(path, QString()) || !FileExists(path, false))
                return;
            openShared(file, QIODevice::ReadWrite);
            const qint64 count = valueCount(file);
            for (qint64 i = 1; i <= std::min(count, kCounterMax); ++i) {
                if (readValue(file, i) < kKeptPointerFrom)
                    writeValue(file, i, 0);
            }
            if (count >= kCounterMax)
                throwOverflow();
            file.close();
        },
        [&] { file.close(); });
}

} // namespace zeft
