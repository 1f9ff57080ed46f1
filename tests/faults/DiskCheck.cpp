#include "DiskCheck.h"

#include "support/RecordBytes.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

namespace zeft::test {

namespace {

constexpr int kHeaderSize = 582;
constexpr int kSubjectAt = 268;
constexpr int kSubjectWidth = 64;
constexpr int kDatabaseNameAt = 470;
constexpr int kDatabaseNameWidth = 8;
constexpr int kTextOffsetAt = 478;
constexpr int kTextLengthAt = 482;

QString textField(const QByteArray& header, int at, int width) {
    QByteArray field = header.mid(at, width);
    while (field.endsWith(' '))
        field.chop(1);
    return QString::fromLatin1(field);
}

QString fileOf(const QString& directory, const QString& name) {
    return directory + QLatin1Char('/') + name;
}

} // namespace

DatabaseImage inspectDatabase(const QByteArray& dat, const QByteArray& bin, const QString& name) {
    DatabaseImage image;
    if (dat.size() % kHeaderSize != 0) {
        image.problem =
            QStringLiteral(".DAT of %1 bytes is not a sequence of headers").arg(dat.size());
        return image;
    }
    qint64 next = 1; // where the next text must start
    for (int at = 0; at < dat.size(); at += kHeaderSize) {
        const QByteArray header = dat.mid(at, kHeaderSize);
        const int n = at / kHeaderSize + 1;
        const qint64 offset = readLe32(header, kTextOffsetAt);
        const qint64 length = readLe32(header, kTextLengthAt);
        const QString subject = textField(header, kSubjectAt, kSubjectWidth);
        if (offset != next || length < 0 || offset - 1 + length > bin.size()) {
            image.problem = QStringLiteral("message %1 (%2) points at %3+%4 in a .BIN of %5 bytes")
                                .arg(n)
                                .arg(subject)
                                .arg(offset)
                                .arg(length)
                                .arg(bin.size());
            return image;
        }
        const QByteArray text = bin.mid(offset - 1, length);
        if (!text.contains("\r\nTitle: " + subject.toLatin1() + "\r\n") ||
            !text.endsWith("\r\n---\r\nZEFT v1.5.061206\r\n")) {
            image.problem = QStringLiteral("message %1 (%2) carries another message's text")
                                .arg(n)
                                .arg(subject);
            return image;
        }
        if (textField(header, kDatabaseNameAt, kDatabaseNameWidth) !=
            name.left(kDatabaseNameWidth)) {
            image.problem = QStringLiteral("message %1 names another database").arg(n);
            return image;
        }
        image.subjects.append(subject);
        next = offset + length;
    }
    if (next - 1 != bin.size())
        image.problem =
            QStringLiteral(".BIN holds %1 bytes, the texts %2").arg(bin.size()).arg(next - 1);
    return image;
}

DatabaseOnDisk lookAtDatabase(const QString& directory, const QString& name) {
    DatabaseOnDisk out;
    const QString dat = fileOf(directory, name + QStringLiteral(".DAT"));
    const QString bin = fileOf(directory, name + QStringLiteral(".BIN"));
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
    const DatabaseImage fresh = inspectDatabase(readFile(dat), readFile(newBin), name);
    const DatabaseImage old = inspectDatabase(readFile(oldDat), readFile(bin), name);
    if (!fresh.problem.isEmpty() || !old.problem.isEmpty()) {
        out.problem +=
            QStringLiteral("; new pair: %1; old pair: %2").arg(fresh.problem, old.problem);
        return out;
    }
    out.state = DatabaseOnDisk::State::BetweenRenames;
    out.subjects = fresh.subjects;
    out.oldSubjects = old.subjects;
    out.problem.clear();
    return out;
}

QString describe(const DatabaseOnDisk& database) {
    switch (database.state) {
    case DatabaseOnDisk::State::Whole:
        return QStringLiteral("whole: ") + database.subjects.join(QStringLiteral(", "));
    case DatabaseOnDisk::State::BetweenRenames:
        return QStringLiteral("between renames: ") + database.subjects.join(QStringLiteral(", "));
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
    return bytes.size() < 4 ? -1 : readLe32(bytes, 0);
}

} // namespace zeft::test
