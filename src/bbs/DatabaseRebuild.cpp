#include "DatabaseRebuild.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "Checked.h"
#include "DatabaseCfgRecord.h"
#include "DatabaseFiles.h"
#include "DatabaseReplacement.h"
#include "MessageHeader.h"
#include "MessageText.h"
#include "MessagesAhead.h"
#include "SeqNum.h"
#include "SysPaths.h"
#include "TimeStamps.h"
#include "ValueFile.h"
#include "common/CodePage.h"
#include "common/Failure.h"
#include "common/FileUtils.h"
#include "common/RunState.h"
#include "common/TextUtils.h"

namespace zeft {

namespace {

// Counters of the rebuild (rows, DATABASE.CFG records, .QSC values) are 16-bit.
constexpr qint64 kCounterMax = 32767;
// Read pointers from this value on mean something else to the BBS and are left alone.
constexpr qint32 kKeptPointerFrom = 32760;

// The system id of network 1 as the BBS stores it in a header: the number at the start of the
// NET.1 entry, written back as plain decimal text ("0042" gives "42", nothing gives "0").
QString systemIdText() {
    bool errorFlag = false;
    const double value = leadingNumber(GetNetEntry(1, QStringLiteral("systemid"), errorFlag));
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

// A message's text goes to the scratch .BIN as it is made, encoded a stretch at a time (never
// between the two halves of a surrogate pair) and written a stretch at a time: the scratch files
// are unbuffered, and a message comes in many small pieces.
class BinTextWriter {
public:
    explicit BinTextWriter(DatabaseReplacement& replacement) : m_replacement(replacement) {}

    TextSink sink() {
        return [this](QStringView piece) { write(piece); };
    }
    // Text already in the code page.
    void writeEncoded(const QByteArray& bytes) {
        flush();
        m_replacement.appendText(bytes);
        m_length += bytes.size();
    }
    // Writes what is still pending; the text's length in bytes.
    qint64 finish() {
        flush();
        return m_length;
    }

private:
    static constexpr qsizetype kStretch = 1 << 20;

    void write(QStringView piece) {
        while (!piece.isEmpty()) {
            qsizetype size = std::min(kStretch, piece.size());
            if (size < piece.size() && piece.at(size - 1).isHighSurrogate())
                ++size;
            m_pending += encodeCodePage(piece.first(size));
            if (m_pending.size() >= kStretch)
                flush();
            piece = piece.sliced(size);
        }
    }
    void flush() {
        m_replacement.appendText(m_pending);
        m_length += m_pending.size();
        m_pending.clear();
    }

    DatabaseReplacement& m_replacement;
    QByteArray m_pending;
    qint64 m_length = 0;
};

// DATABASE.CFG is written in place, record by record, unbuffered: a write the disk refuses
// fails at once.
constexpr QIODeviceBase::OpenMode kUnbuffered = QIODevice::Unbuffered;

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

bool AddToDatabase(const QString& databaseName, const ItemTable& table,
                   const RebuildOptions& options) {
    if (table.lastRow() < 1 || isBlankCell(table.cell(0, kTitle)))
        return false;

    QFile cfg;
    std::optional<DatabaseReplacement> replacement;
    bool replaced = false;
    runReported(
        QStringLiteral("AddToDatabase"),
        [&] {
            // An empty, path-like or pattern-like name would make files outside the database's
            // own pair.
            if (!isValidDatabaseName(databaseName))
                throw ZeftError(
                    QStringLiteral("The database name \"%1\" is invalid.").arg(databaseName));
            const DatabaseFiles files = DatabaseFiles::of(databaseName);
            cfg.setFileName(
                requireBbsPath(SysPaths().configPath(), QString::fromLatin1(kDatabaseCfgName)));
            const QDir tempDir(requireBbsPath(SysPaths().tempPath(), QString()));
            if (AnyFileLocked({files.bin, files.dat, cfg.fileName()}))
                return;
            // Before the replacement exists: should this fail, its roll-back must not take the
            // old .DAT.
            DatabaseReplacement::repair(files);
            replacement.emplace(files, tempDir);

            // The record holds the start of the title only.
            updateDatabaseList(cfg, files.name, headerText(table.cell(0, kTitle)));
            replacement->begin();
            if (table.lastRow() > kCounterMax)
                throwOverflow();
            // NET.1 cannot change under one rebuild: it is read once, not once per message.
            const QString systemId = systemIdText();
            // Every message starts with the feed's lines, which a huge channel title would
            // make costly to clean once per message.
            const QString lines = takeFeedLines(table);
            const auto make = [&](int row, const TextSink& sink) {
                std::optional<HeaderTexts> written;
                if (options.rendering == MessageRendering::Readable)
                    written = writeReadableMessageText(table, row, lines, sink);
                else if (!isBlankCell(table.cell(row, kTitle)))
                    written = writeMessageText(table, row, lines, sink);
                table.releaseRow(row);
                return written;
            };
            std::vector<qsizetype> sizes(size_t(table.lastRow()) + 1);
            for (int row = 1; row <= table.lastRow(); ++row)
                sizes[size_t(row)] = table.rowSize(row);
            MessagesAhead ahead(table.lastRow(), std::move(sizes), make,
                                std::thread::hardware_concurrency() > 1);
            // The BBS shows a database's messages in file order: the feed's first item last.
            for (int row = table.lastRow(); row >= 1; --row) {
                MessageHeader header;
                header.textOffset = checkedInt32(replacement->nextTextPosition());
                BinTextWriter text(*replacement);
                std::optional<HeaderTexts> written;
                if (std::optional<MadeMessage> made = ahead.take(row)) {
                    written = std::move(made->header);
                    text.writeEncoded(made->text);
                } else {
                    written = make(row, text.sink());
                }
                if (!written)
                    continue;
                const qint64 length = text.finish();
                const HeaderTexts& texts = *written;
                header.authorName = QStringLiteral("ZEFT");
                header.systemId = systemId;
                header.timeStamp = UnixTimeNow(0);
                bool errorFlag = false;
                header.seqNum = GetSeqNum(errorFlag);
                header.subject = texts.subject;
                header.dateText =
                    texts.hasDate && !options.useCurrentDate ? texts.date : currentDateText();
                header.databaseName = files.name;
                header.textLength = checkedInt32(length);
                replacement->appendHeader(header.encode());
            }
            replacement->closeScratch();

            rebuildProbe(RebuildPoint::ScratchWritten);
            if (!AnyFileLocked({files.bin, files.dat, cfg.fileName()})) {
                replacement->commit();
                replaced = true;
                UpdatePointers(files.name);
            }
            replacement->rollBack();
        },
        [&] {
            cfg.close();
            if (replacement)
                replacement->rollBack();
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
        if (AnyFileLocked({files.bin, files.dat}))
            return;
        DatabaseReplacement::repair(files);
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
