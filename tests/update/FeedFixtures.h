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

} // namespace zeft::test
