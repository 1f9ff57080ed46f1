#include "DatabaseRebuild.h"

#include "Checked.h"
#include "DatabaseCfgRecord.h"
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

#include <QFile>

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
        return cleanedCell(table.cell(row, kDate));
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
    openShared(out, QIODevice::WriteOnly | QIODevice::Truncate);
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
    QFile::remove(backup);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(backup).constData()) != 0)
        copyToDisk(path, backup);
}

// A run stopped between the two renames left the new .DAT in place, the new .BIN beside it and
// the old .DAT kept aside. The old .DAT goes back first, so that the database is whole again
// even if this rebuild stops or gives up as well. Only that moment leaves a new .BIN with the
// old .DAT and without a new .DAT: the clean-ups remove a new .BIN before the new .DAT.
void restoreInterruptedReplacement(const QString& datPath, const QString& newDat,
                                   const QString& newBin, const QString& oldDat) {
    if (FileExists(oldDat, false) && FileExists(newBin, false) && !FileExists(newDat, false))
        renameOver(oldDat, datPath);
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
    const QString trimmed = trimSpaces(name);
    if (trimmed.isEmpty() || trimmed == QLatin1String(".") || trimmed == QLatin1String(".."))
        return false;
    for (const QChar c : trimmed) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool AddToDatabase(const QString& databaseName, const ItemTable& table) {
    if (table.lastRow() < 1 || isBlankCell(table.cell(0, kTitle)))
        return false;

    const QString name = trimSpaces(databaseName).toUpper();
    const QString databaseDir = SysPaths().databasePath();
    const QString datPath = joinBbsPath(databaseDir, name + QStringLiteral(".DAT"));
    const QString binPath = joinBbsPath(databaseDir, name + QStringLiteral(".BIN"));
    const QString newDat = datPath + QLatin1String(kNewSuffix);
    const QString newBin = binPath + QLatin1String(kNewSuffix);
    const QString oldDat = datPath + QLatin1String(kOldSuffix);
    const QString cfgPath =
        joinBbsPath(SysPaths().configPath(), QString::fromLatin1(kDatabaseCfgName));
    const QString scratchPattern = joinBbsPath(SysPaths().tempPath(), QStringLiteral("ZEFTTEMP.*"));
    const QString scratchDat =
        joinBbsPath(SysPaths().tempPath(), QString::fromLatin1(kScratchDatName));
    const QString scratchBin =
        joinBbsPath(SysPaths().tempPath(), QString::fromLatin1(kScratchBinName));

    QFile cfg(cfgPath);
    QFile dat(scratchDat);
    QFile bin(scratchBin);
    bool started = false;
    // Set while the new .DAT is in place but the .BIN is not: then the old .DAT is the only
    // copy left and must survive the clean-up.
    bool oldDatNeeded = false;
    bool replaced = false;

    runReported(
        QStringLiteral("AddToDatabase"),
        [&] {
            // An empty or path-like name would make files outside the database's own pair.
            if (!isValidDatabaseName(databaseName))
                throw ZeftError(
                    QStringLiteral("The database name \"%1\" is invalid.").arg(databaseName));
            if (anyLocked({binPath, datPath, cfgPath}))
                return;
            // Before `started`: should this fail, the clean-up must not take the old .DAT.
            restoreInterruptedReplacement(datPath, newDat, newBin, oldDat);
            started = true;

            updateDatabaseList(cfg, name, table.cell(0, kTitle));

            DeleteFiles(scratchPattern);
            // Left behind by a run that was stopped half way.
            for (const QString& stale : {newBin, newDat, oldDat})
                DeleteFiles(stale);
            openShared(dat, QIODevice::WriteOnly | QIODevice::Truncate | kUnbuffered);
            openShared(bin, QIODevice::WriteOnly | QIODevice::Truncate | kUnbuffered);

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
                header.subject = cleanedCell(table.cell(row, kTitle));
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
            if (!anyLocked({binPath, datPath, cfgPath})) {
                // The old database stays whole until both new files are complete on disk.
                probe(RebuildPoint::CopyDat);
                copyToDisk(scratchDat, newDat);
                probe(RebuildPoint::CopyBin);
                copyToDisk(scratchBin, newBin);
                const bool hadDat = FileExists(datPath, false);
                if (hadDat)
                    keepOldFile(datPath, oldDat);
                probe(RebuildPoint::RenameDat);
                renameOver(newDat, datPath);
                oldDatNeeded = hadDat;
                try {
                    probe(RebuildPoint::RenameBin);
                    renameOver(newBin, binPath);
                } catch (...) {
                    // Put the old .DAT back: its texts are the ones still in the old .BIN. The
                    // failure reported is the one of the .BIN, whatever happens here.
                    const bool restored =
                        hadDat ? ::rename(QFile::encodeName(oldDat).constData(),
                                          QFile::encodeName(datPath).constData()) == 0
                               : QFile::remove(datPath);
                    if (restored)
                        oldDatNeeded = false;
                    throw;
                }
                oldDatNeeded = false;
                DeleteFiles(oldDat);
                replaced = true;
                UpdatePointers(name);
            }
            DeleteFiles(scratchPattern);
        },
        [&] {
            cfg.close();
            dat.close();
            bin.close();
            if (!started)
                return;
            DeleteFiles(scratchPattern);
            DeleteFiles(newBin);
            DeleteFiles(newDat);
            if (!oldDatNeeded)
                DeleteFiles(oldDat);
        });
    return replaced;
}

void UpdatePointers(const QString& databaseName) {
    const QString name = trimSpaces(databaseName).toUpper();
    const QString path = joinBbsPath(SysPaths().databasePath(), name + QStringLiteral(".QSC"));
    QFile file(path);
    runReported(
        QStringLiteral("UpdatePointers"),
        [&] {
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
