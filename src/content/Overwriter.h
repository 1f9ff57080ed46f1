#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

#include <cstring>

namespace zeft {

// Writes a transformed text over the text it is read from, front to back. Only for passes whose
// output never runs ahead of their input (removing markup, decoding references): then every
// write lands on characters already read, and a long text is not held twice.
class Overwriter {
public:
    // Writes from position `from` of `text` on. Detaches `text` from any other holder of its
    // characters before the first write.
    explicit Overwriter(QString& text, qsizetype from = 0) : m_begin(text.data() + from) {}

    void append(QStringView piece) {
        if (piece.isEmpty())
            return;
        std::memmove(m_begin + m_written, piece.data(), size_t(piece.size()) * sizeof(QChar));
        m_written += piece.size();
    }
    void append(QChar c) { m_begin[m_written++] = c; }
    void appendCodePoint(char32_t code) {
        if (QChar::requiresSurrogates(code)) {
            append(QChar(QChar::highSurrogate(code)));
            append(QChar(QChar::lowSurrogate(code)));
        } else {
            append(QChar(char16_t(code)));
        }
    }
    qsizetype written() const { return m_written; }

private:
    QChar* m_begin;
    qsizetype m_written = 0;
};

} // namespace zeft
