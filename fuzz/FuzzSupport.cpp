/*
 * Sets up each fuzzer process once and turns raw fuzzer bytes into a QString, read as UTF-16 code
 * units or Latin-1 characters.
 */
#include "FuzzSupport.h"

#include <QDir>

#include <cstring>

#include "common/RunState.h"

namespace zeft::fuzz {

void prepareFuzzing() {
    static bool done = false;
    if (done)
        return;
    done = true;
    runState().isBusy = false;
    runState().isQuiet = true;
    const QString scratch = QDir::tempPath() + QStringLiteral("/zeft-fuzz");
    QDir().mkpath(scratch);
    QDir::setCurrent(scratch);
}

QString inputText(const uint8_t* data, size_t size, bool utf16) {
    if (utf16) {
        QString text(qsizetype(size / 2), Qt::Uninitialized);
        // An odd trailing byte is dropped: five bytes give two UTF-16 units from the first four.
        std::memcpy(text.data(), data, (size / 2) * 2);
        return text;
    }
    return QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace zeft::fuzz
