#pragma once

#include <QString>

#include <array>

namespace zeft {

inline constexpr auto kSysPathsFile = "SYSPATHS.CFG";
inline constexpr int kSysPathsFieldWidth = 40;
inline constexpr int kSysPathsFieldCount = 10;
inline constexpr int kSysPathsRecordSize = kSysPathsFieldWidth * kSysPathsFieldCount; // 400

// The BBS's system-paths record: ten 40-character fields as read from SYSPATHS.CFG.
struct SysPathsRecord {
    std::array<QString, kSysPathsFieldCount> fields;

    // Directory of DATABASE.CFG and of the feed list ZEFT.DAT.
    QString configPath() const { return fields[0]; }
    // Directory of DBSEQ.DAT and the NET.<n> files.
    QString dataPath() const { return fields[2]; }
    // Directory of the scratch files of a rebuild.
    QString tempPath() const { return fields[6]; }
    // Directory of the message databases.
    QString databasePath() const { return fields[7]; }
};

// The record loaded at start-up; read everywhere, changed only by LoadSysPaths (and tests).
SysPathsRecord& SysPaths();

// Decodes a SYSPATHS.CFG image; a shorter image gives empty fields beyond its end.
SysPathsRecord decodeSysPaths(const QByteArray& bytes);

// Reads SYSPATHS.CFG from the current directory. On a failure (a file shorter than its 400
// bytes is one) it logs (unit modBRKW), sets
// `errorFlag` and returns the record as it stood: zero-filled fields, which name no file.
SysPathsRecord GetSysPathsCfg(bool& errorFlag);

// Loads SysPaths from SYSPATHS.CFG in the current directory. Returns false, touching nothing,
// when the file is missing: the program must then end without a word.
bool LoadSysPaths();

// The value of `key` in NET.<netNumber> of the data directory, trimmed; "" when absent. On a
// read failure it logs (unit modBRKW), sets `errorFlag` and returns what it had.
QString GetNetEntry(int netNumber, const QString& key, bool& errorFlag);

} // namespace zeft
