#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace zeft::test {

// Judges what a rebuild left on disk, read through the tests' own reader of written databases
// (support/WrittenDatabase.h), independent of the code that wrote it.

struct DatabaseImage {
    QString problem; // empty when the pair is whole
    QStringList subjects;
};

// Whether `dat` and `bin` form one whole database named `name`: the .DAT a sequence of headers,
// the texts chained from position 1 and filling the .BIN exactly, each text the one of its
// header's subject.
DatabaseImage inspectDatabase(const QByteArray& dat, const QByteArray& bin, const QString& name);

// A database as found in its directory.
struct DatabaseOnDisk {
    enum class State {
        Whole,          // <name>.DAT and <name>.BIN form a whole database
        BetweenRenames, // the new .DAT is in place, the new .BIN still waits beside it
        Broken,
    };
    State state = State::Broken;
    QStringList subjects;    // of the database in place (the new one, between the renames)
    QStringList oldSubjects; // between the renames: the database that the new .DAT replaced
    QString problem;
};
DatabaseOnDisk lookAtDatabase(const QString& directory, const QString& name);

// "whole", "between renames" or the problem, for failure messages.
QString describe(const DatabaseOnDisk& database);

// The files of `directory` by name, for failure messages and leftover checks.
QStringList filesIn(const QString& directory);

// The value of the message counter DBSEQ.DAT, or -1 when the file is shorter than 4 bytes.
qint64 seqCounter(const QString& path);

} // namespace zeft::test
