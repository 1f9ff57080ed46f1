#include "DatabaseReplacement.h"

#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <utility>

#include "common/Failure.h"
#include "common/FileUtils.h"

namespace zeft {

namespace {

RebuildProbe& probeSlot() {
    static RebuildProbe probe;
    return probe;
}

// The files written piece by piece are opened unbuffered: a write the disk refuses (full, or
// over the size limit) then fails at once. Through QFile's buffer the refusal could surface at a
// later seek that goes on regardless, or at close, where nobody hears of it, and a cut scratch
// file would be put in place of the database.
constexpr QIODeviceBase::OpenMode kUnbuffered = QIODevice::Unbuffered;

void appendTo(QFile& file, QByteArrayView bytes) {
    if (!file.seek(file.size()) || file.write(bytes.data(), bytes.size()) != bytes.size())
        throw ZeftError(file.errorString());
}

// Copies `from` to `to` and makes sure the copy is on the disk before anyone renames it.
void copyToDisk(const QString& from, const QString& to) {
    QFile in(from);
    QFile out(to);
    openShared(in, QIODevice::ReadOnly);
    // Created anew, never through a name that exists: a link left at it could lead outside.
    openShared(out, QIODevice::WriteOnly | QIODevice::NewOnly);
    // A stretch at a time through one buffer, each stretch sent on its way to the disk as soon as
    // it is written, so that the sync at the end waits for little more than the last one.
    constexpr qint64 kStretch = 1 << 20;
    QByteArray buffer(kStretch, Qt::Uninitialized);
    qint64 written = 0;
    while (true) {
        const qint64 read = in.read(buffer.data(), kStretch);
        if (read < 0)
            throw ZeftError(in.errorString());
        if (read == 0)
            break;
        if (out.write(buffer.constData(), read) != read || !out.flush())
            throw ZeftError(out.errorString());
        startWriteBack(out.handle(), written, read);
        written += read;
    }
    if (::fsync(out.handle()) != 0)
        throwSystemError(errno);
}

void renameOver(const QString& from, const QString& to) {
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        throwSystemError(errno);
}

// Renaming the new .BIN over the old one takes the old file's last name, and the file system
// frees the old file's blocks inside that rename: milliseconds for a large database, while the
// update waits. A handle opened on the old file before moves that work to the handle's close,
// which a thread of its own does while the update goes on. Without a handle (no such file, or a
// link or something else than a file there) the rename does it, as before.
class OldFileHandle {
public:
    explicit OldFileHandle(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)) {}
    ~OldFileHandle() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OldFileHandle(const OldFileHandle&) = delete;
    OldFileHandle& operator=(const OldFileHandle&) = delete;

    void closeAside() {
        const int fd = std::exchange(m_fd, -1);
        if (fd < 0)
            return;
        try {
            std::thread([fd] { ::close(fd); }).detach();
        } catch (...) {
            ::close(fd);
        }
    }

private:
    int m_fd;
};

// A second name for the old .DAT, so that it can be put back if the .BIN cannot follow the new
// .DAT into place. A hard link costs nothing; a file system without them gets a copy.
void keepOldFile(const QString& path, const QString& backup) {
    removeName(backup);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(backup).constData()) != 0)
        copyToDisk(path, backup);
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

} // namespace

RebuildProbe setRebuildProbe(RebuildProbe probe) {
    return std::exchange(probeSlot(), std::move(probe));
}

void rebuildProbe(RebuildPoint point) {
    if (probeSlot())
        probeSlot()(point);
}

DatabaseReplacement::DatabaseReplacement(DatabaseFiles files, QDir tempDir)
    : m_files(std::move(files)), m_tempDir(std::move(tempDir)) {}

DatabaseReplacement::~DatabaseReplacement() {
    rollBack();
}

void DatabaseReplacement::repair(const DatabaseFiles& files) {
    if (!files.isHalfReplaced())
        return;
    renameOver(files.oldDat, files.dat);
    removeName(files.newBin);
}

void DatabaseReplacement::begin() {
    removeScratchLeftovers(m_tempDir);
    // Left behind by a run that was stopped half way.
    for (const QString& stale : {m_files.newBin, m_files.newDat, m_files.oldDat})
        removeName(stale);
    // Names no other run uses, created anew (never through an existing name or link), so that
    // even a program that ignores the BBS's lock cannot write into them.
    const QString stem = QString::fromLatin1(kScratchPrefix) +
                         QString::number(QRandomGenerator::system()->generate64(), 16);
    m_dat.setFileName(m_tempDir.filePath(stem + QStringLiteral(".DAT")));
    m_bin.setFileName(m_tempDir.filePath(stem + QStringLiteral(".BIN")));
    openShared(m_dat, QIODevice::WriteOnly | QIODevice::NewOnly | kUnbuffered);
    openShared(m_bin, QIODevice::WriteOnly | QIODevice::NewOnly | kUnbuffered);
}

qint64 DatabaseReplacement::nextTextPosition() const {
    return m_bin.size() + 1;
}

void DatabaseReplacement::append(const QByteArray& header, const QByteArray& text) {
    appendTo(m_dat, header);
    appendTo(m_bin, text);
}

void DatabaseReplacement::appendText(QByteArrayView text) {
    appendTo(m_bin, text);
}

void DatabaseReplacement::appendHeader(QByteArrayView header) {
    appendTo(m_dat, header);
}

void DatabaseReplacement::closeScratch() {
    m_bin.close();
    m_dat.close();
}

void DatabaseReplacement::commit() {
    // The old database stays whole until both new files are complete on disk.
    rebuildProbe(RebuildPoint::CopyDat);
    copyToDisk(m_dat.fileName(), m_files.newDat);
    rebuildProbe(RebuildPoint::CopyBin);
    copyToDisk(m_bin.fileName(), m_files.newBin);
    const bool hadDat = isPlainFileName(m_files.dat);
    if (hadDat)
        keepOldFile(m_files.dat, m_files.oldDat);
    rebuildProbe(RebuildPoint::RenameDat);
    renameOver(m_files.newDat, m_files.dat);
    m_oldDatNeeded = hadDat;
    try {
        rebuildProbe(RebuildPoint::RenameBin);
        OldFileHandle oldBin(m_files.bin);
        renameOver(m_files.newBin, m_files.bin);
        oldBin.closeAside();
    } catch (...) {
        // Put the old .DAT back: its texts are the ones still in the old .BIN. The failure
        // reported is the one of the .BIN, whatever happens here.
        const bool restored = hadDat ? ::rename(QFile::encodeName(m_files.oldDat).constData(),
                                                QFile::encodeName(m_files.dat).constData()) == 0
                                     : removeName(m_files.dat);
        if (restored)
            m_oldDatNeeded = false;
        throw;
    }
    m_oldDatNeeded = false;
    removeName(m_files.oldDat);
}

void DatabaseReplacement::rollBack() noexcept {
    runSilent([&] {
        closeScratch();
        for (const QString& scratch : {m_dat.fileName(), m_bin.fileName()}) {
            if (!scratch.isEmpty())
                removeName(scratch);
        }
        // A new .BIN goes before the new .DAT: only a replacement stopped between its renames
        // leaves a new .BIN beside the kept .DAT without a new .DAT.
        removeName(m_files.newBin);
        removeName(m_files.newDat);
        if (!m_oldDatNeeded)
            removeName(m_files.oldDat);
    });
}

} // namespace zeft
