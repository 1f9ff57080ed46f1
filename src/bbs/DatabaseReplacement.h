#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QFile>

#include <functional>

#include "DatabaseFiles.h"

namespace zeft {

// The scratch pair of a rebuild in the temporary directory: this prefix, a name no other run
// uses, and .DAT and .BIN.
inline constexpr auto kScratchPrefix = "ZEFTTEMP.";

// Places in a replacement where tests step in: another program taking a lock, or a step failing
// (the probe throws). ScratchWritten lies between the rebuild's two lock tests.
enum class RebuildPoint { ScratchWritten, CopyDat, CopyBin, RenameDat, RenameBin };
using RebuildProbe = std::function<void(RebuildPoint)>;
// Installs `probe` (empty: none) and returns the one it replaces.
RebuildProbe setRebuildProbe(RebuildProbe probe);
// Calls the installed probe, if any.
void rebuildProbe(RebuildPoint point);

// The replacement of one database's .DAT and .BIN by new ones. Whatever happens on the way (a
// failure, a full disk, the program killed at any moment), the database stays whole: the old
// pair or the new one, never a mix, with one exception that repair() mends: a kill between the
// two renames. The new files are written as a scratch pair in the temporary directory, copied
// beside the database under kNewSuffix and flushed to disk, and only then renamed into place,
// the old .DAT kept under kOldSuffix until the new .BIN is in place too.
class DatabaseReplacement {
public:
    DatabaseReplacement(DatabaseFiles files, QDir tempDir);
    // An unfinished replacement is rolled back.
    ~DatabaseReplacement();
    DatabaseReplacement(const DatabaseReplacement&) = delete;
    DatabaseReplacement& operator=(const DatabaseReplacement&) = delete;

    // A replacement stopped between its two renames left the new .DAT over the old .BIN: the
    // old .DAT goes back. Does nothing to a database that is not half replaced.
    static void repair(const DatabaseFiles& files);

    // Removes what stopped runs left behind and creates this run's scratch pair.
    void begin();
    // The 1-based position in the new .BIN where the next text goes.
    qint64 nextTextPosition() const;
    // Appends one message: its header to the new .DAT, its text to the new .BIN.
    void append(const QByteArray& header, const QByteArray& text);
    // The same in steps: a message's text in pieces, then its header.
    void appendText(QByteArrayView text);
    void appendHeader(QByteArrayView header);
    // The scratch pair is complete.
    void closeScratch();
    // Puts the new pair in place of the old one.
    void commit();
    // Removes everything this replacement made, except the kept old .DAT while it is the only
    // copy left (the new .DAT in place, the .BIN not). Never throws.
    void rollBack() noexcept;

private:
    DatabaseFiles m_files;
    QDir m_tempDir;
    QFile m_dat;
    QFile m_bin;
    // Set while the new .DAT is in place but the .BIN is not.
    bool m_oldDatNeeded = false;
};

} // namespace zeft
