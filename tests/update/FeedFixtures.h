#pragma once

#include "support/HttpServer.h"
#include "support/TestSupport.h"

namespace zeft::test {

// A feed document of tests/fixtures/update/feeds served as RSS in UTF-8.
inline HttpAnswer feedFixture(const char* name) {
    HttpAnswer answer;
    answer.body = readFixture(QStringLiteral("update/feeds/") + QString::fromLatin1(name));
    answer.headers = {{"Content-Type", "application/rss+xml; charset=utf-8"}};
    return answer;
}

// Writes the feed list of `bbs`: the entries ("url,database") joined by ";".
inline void writeFeedList(const TempBbs& bbs, const QStringList& entries) {
    writeFile(bbs.configDir() + QStringLiteral("/ZEFT.DAT"),
              (QStringLiteral("feeds=") + entries.join(QLatin1Char(';')) + QStringLiteral("\r\n"))
                  .toLatin1());
}

// Text that packs about as well as a real feed does (far below the 40:1 that the network library
// takes for a decompression bomb).
inline QByteArray feedLikeText(qsizetype size) {
    QByteArray text(size, ' ');
    quint32 state = 12345;
    for (char& c : text) {
        state = state * 1103515245U + 12345U;
        c = "abcdefghijklmnop"[(state >> 16) & 15];
    }
    return text;
}

} // namespace zeft::test
