/*
 * Judges a database pair on disk with the tests' own reader. inspectDatabase checks the layout of
 * a .DAT/.BIN pair and then each message in it. lookAtDatabase applies that check to a directory;
 * when the pair in place is not whole, it tries the two cross pairings left by a run stopped
 * between its renames. describe and filesIn turn results into failure text, and seqCounter reads
 * the message counter.
 */
#include "DiskCheck.h"

#include <QDir>
#include <QFile>

#include "support/RecordBytes.h"
#include "support/TestSupport.h"
#include "support/WrittenDatabase.h"

namespace zeft::test {

namespace {

QString fileOf(const QString& directory, const QString& name) {
    return directory + QLatin1Char('/') + name;
}

} // namespace

DatabaseImage inspectDatabase(const QByteArray& dat, const QByteArray& bin, const QString& name) {
    DatabaseImage image;
    // A layout problem ends the check here; the messages are read only from a pair whose layout
    // holds.
    image.problem = layoutProblem(dat, bin);
    if (!image.problem.isEmpty())
        return image;
    const QList<WrittenMessage> messages = readWritten(dat, bin);
    for (qsizetype i = 0; i < messages.size(); ++i) {
        const WrittenMessage& message = messages.at(i);
        const QString subject = unpadded(message.subject);
        // Each text must carry its own subject in a Title line and end with the fixed trailer;
        // otherwise a header and a text from different messages were paired. The first such
        // message is reported by its 1-based number.
        if (!message.text.contains("\r\nTitle: " + subject.toLatin1() + "\r\n") ||
            !message.text.endsWith("\r\n---\r\nZEFT v1.5.061206\r\n")) {
            image.problem = QStringLiteral("message %1 (%2) carries another message's text")
                                .arg(i + 1)
                                .arg(subject);
            return image;
        }
        // The header keeps the first eight characters of the name.
        if (message.databaseName != padded(name.left(8).toLatin1(), 8)) {
            image.problem = QStringLiteral("message %1 names another database").arg(i + 1);
            return image;
        }
        image.subjects.append(subject);
    }
    return image;
}

DatabaseOnDisk lookAtDatabase(const QString& directory, const QString& name) {
    DatabaseOnDisk out;
    const QString dat = fileOf(directory, name + QStringLiteral(".DAT"));
    const QString bin = fileOf(directory, name + QStringLiteral(".BIN"));
    // The state stays Broken, its default, and the problem lists what the directory does hold.
    if (!QFile::exists(dat) || !QFile::exists(bin)) {
        out.problem = QStringLiteral("missing; the directory holds %1")
                          .arg(filesIn(directory).join(QLatin1Char(' ')));
        return out;
    }
    const DatabaseImage inPlace = inspectDatabase(readFile(dat), readFile(bin), name);
    if (inPlace.problem.isEmpty()) {
        out.state = DatabaseOnDisk::State::Whole;
        out.subjects = inPlace.subjects;
        return out;
    }
    out.problem = inPlace.problem;
    // A run stopped after the first of the two renames: the new .DAT belongs to the .BIN that
    // waits beside it, and the old .DAT, kept aside, to the .BIN still in place.
    const QString newBin = bin + QStringLiteral(".ZEFTNEW");
    const QString oldDat = dat + QStringLiteral(".ZEFTOLD");
    if (!QFile::exists(newBin) || !QFile::exists(oldDat))
        return out;
    // The new .DAT in place goes with <name>.BIN.ZEFTNEW, and <name>.DAT.ZEFTOLD goes with the
    // .BIN in place; both pairs must be whole.
    const DatabaseImage fresh = inspectDatabase(readFile(dat), readFile(newBin), name);
    const DatabaseImage old = inspectDatabase(readFile(oldDat), readFile(bin), name);
    if (!fresh.problem.isEmpty() || !old.problem.isEmpty()) {
        // When either cross pair fails, the problem keeps all three reasons: the pair in place,
        // the new pair and the old pair.
        out.problem +=
            QStringLiteral("; new pair: %1; old pair: %2").arg(fresh.problem, old.problem);
        return out;
    }
    out.state = DatabaseOnDisk::State::BetweenRenames;
    out.subjects = fresh.subjects;
    out.oldSubjects = old.subjects;
    // The failure of the pair in place is expected in this state, so no problem is left.
    out.problem.clear();
    return out;
}

QString describe(const DatabaseOnDisk& database) {
    switch (database.state) {
    case DatabaseOnDisk::State::Whole:
        return QStringLiteral("whole: ") + database.subjects.join(QStringLiteral(", "));
    case DatabaseOnDisk::State::BetweenRenames:
        return QStringLiteral("between renames: ") + database.subjects.join(QStringLiteral(", "));
    // Broken leaves the switch and is reported with its problem.
    case DatabaseOnDisk::State::Broken:
        break;
    }
    return QStringLiteral("broken: ") + database.problem;
}

QStringList filesIn(const QString& directory) {
    return QDir(directory).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                                     QDir::Name);
}

qint64 seqCounter(const QString& path) {
    const QByteArray bytes = readFile(path);
    // The counter is the first four bytes read as a little-endian 32-bit value.
    return bytes.size() < 4 ? -1 : readLe32(bytes, 0);
}

} // namespace zeft::test
