#include "AnswerText.h"

#include <QByteArrayList>
#include <QStringDecoder>

#include <algorithm>
#include <optional>
#include <utility>

#include "common/CodePage.h"
#include "common/TextUtils.h"

namespace zeft {

namespace {

// Encoding names longer than this, or with other characters, are not names at all; they never
// reach the converter library.
constexpr qsizetype kMaxLabelLength = 40;
// The XML declaration is looked for in the first bytes only.
constexpr qsizetype kDeclarationWindow = 256;
// Everything that chooses the decoder lies in this many bytes at the start of the body.
constexpr qsizetype kHeadBytes = kDeclarationWindow * 4;
// The whole body is decoded in one call: a sequence cut off at its end is an error, not a state
// kept for a next call that never comes.
constexpr auto kFlags = QStringConverter::Flag::Stateless;

bool isLabelChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
           c == ':';
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QByteArray normalizedLabel(const QByteArray& raw) {
    QByteArray label = raw.trimmed().toLower();
    if (label.size() >= 2 && (label.front() == '"' || label.front() == '\'') &&
        label.back() == label.front())
        label = label.mid(1, label.size() - 2).trimmed();
    if (label.isEmpty() || label.size() > kMaxLabelLength)
        return {};
    for (const char c : label) {
        if (!isLabelChar(c))
            return {};
    }
    return label;
}

std::optional<QStringConverter::Encoding> byteOrderMark(const QByteArray& body) {
    if (body.startsWith("\xEF\xBB\xBF"))
        return QStringConverter::Utf8;
    if (body.startsWith(QByteArrayView("\xFF\xFE\x00\x00", 4)))
        return QStringConverter::Utf32LE;
    if (body.startsWith(QByteArrayView("\x00\x00\xFE\xFF", 4)))
        return QStringConverter::Utf32BE;
    if (body.startsWith("\xFF\xFE"))
        return QStringConverter::Utf16LE;
    if (body.startsWith("\xFE\xFF"))
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

// "<?" written in UTF-16 without a byte-order mark.
std::optional<QStringConverter::Encoding> unmarkedUtf16(const QByteArray& body) {
    if (body.startsWith(QByteArrayView("<\0?\0", 4)))
        return QStringConverter::Utf16LE;
    if (body.startsWith(QByteArrayView("\0<\0?", 4)))
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

bool isWideUnicode(const QByteArray& label) {
    return label.startsWith("utf-16") || label.startsWith("utf16") || label.startsWith("utf-32") ||
           label.startsWith("utf32") || label == "unicode" || label.startsWith("ucs-2") ||
           label.startsWith("ucs2") || label.startsWith("ucs-4");
}

// How a body is read, chosen by the Content-Type and the first kHeadBytes of the body alone.
struct Reading {
    QStringDecoder decoder;
    // The decoder is Qt's own UTF-8 one: its text can be made piece by piece.
    bool utf8 = false;
    // Anything that is not UTF-8 sends the whole body to the BBS code page instead.
    bool codePageOnError = false;
};

// The reading of a declared label, with an invalid decoder when the label is unknown.
Reading readingForLabel(const QByteArray& label, const QByteArray& body) {
    // Servers say ISO-8859-1 or US-ASCII and send Windows-1252 punctuation; reading the C1
    // range as control characters would turn every curly quote into "?" in the BBS.
    static const QByteArrayList latin1Labels = {
        "iso-8859-1", "iso8859-1", "iso_8859-1",     "latin1", "latin-1", "l1",
        "us-ascii",   "ascii",     "ansi_x3.4-1968", "cp819",  "ibm819"};
    if (latin1Labels.contains(label))
        return {QStringDecoder("windows-1252", kFlags)};
    // A bare UTF-16 or UTF-32 label without a byte-order mark: the zero bytes show the order.
    const bool bigEndianGuess = body.size() >= 2 && body.at(0) == '\0' && body.at(1) != '\0';
    if (label == "utf-16" || label == "utf16" || label == "unicode" || label == "ucs-2")
        return {QStringDecoder(
            bigEndianGuess ? QStringConverter::Utf16BE : QStringConverter::Utf16LE, kFlags)};
    if (label == "utf-32" || label == "utf32" || label == "ucs-4")
        return {QStringDecoder(
            bigEndianGuess ? QStringConverter::Utf32BE : QStringConverter::Utf32LE, kFlags)};
    if (QStringConverter::encodingForName(label.constData()) == QStringConverter::Utf8)
        return {QStringDecoder(QStringConverter::Utf8, kFlags), true};
    return {QStringDecoder(label.constData(), kFlags)};
}

Reading readingFor(const QByteArray& body, const QByteArray& contentType) {
    if (const auto bom = byteOrderMark(body)) {
        // The decoder drops the mark itself.
        return {QStringDecoder(*bom, kFlags), *bom == QStringConverter::Utf8};
    }

    const QByteArray charset = contentTypeCharset(contentType);
    if (!charset.isEmpty()) {
        Reading reading = readingForLabel(charset, body);
        if (reading.decoder.isValid())
            return reading;
    }

    if (const auto wide = unmarkedUtf16(body))
        return {QStringDecoder(*wide, kFlags)};
    const QByteArray declared = xmlDeclaredEncoding(body);
    // A declaration readable as ASCII cannot be telling the truth about UTF-16 or UTF-32.
    if (!declared.isEmpty() && !isWideUnicode(declared)) {
        Reading reading = readingForLabel(declared, body);
        if (reading.decoder.isValid())
            return reading;
    }

    return {QStringDecoder(QStringConverter::Utf8, kFlags), true, true};
}

// How many bytes a UTF-8 sequence that starts with `lead` has, for any byte: one for a byte that
// starts no sequence of several.
qsizetype utf8SequenceLength(uchar lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

QByteArray contentTypeCharset(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts.at(i).trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset")
            continue;
        return normalizedLabel(part.mid(equals + 1));
    }
    return {};
}

QByteArray xmlDeclaredEncoding(const QByteArray& body) {
    QByteArray head = body.left(kHeadBytes);
    if (const auto wide = unmarkedUtf16(head)) {
        // Keep the low byte of every character: the declaration itself is plain ASCII.
        QByteArray narrow;
        for (qsizetype i = (*wide == QStringConverter::Utf16LE ? 0 : 1); i < head.size(); i += 2)
            narrow.append(head.at(i));
        head = narrow;
    }
    head = head.left(kDeclarationWindow);
    qsizetype at = 0;
    while (at < head.size() && isXmlSpace(head.at(at)))
        ++at;
    if (!head.mid(at).startsWith("<?xml"))
        return {};
    const qsizetype end = head.indexOf("?>", at);
    const QByteArray declaration = head.mid(at, end < 0 ? -1 : end - at);
    qsizetype pos = declaration.indexOf("encoding");
    if (pos < 0)
        return {};
    pos += 8;
    while (pos < declaration.size() && isXmlSpace(declaration.at(pos)))
        ++pos;
    if (pos >= declaration.size() || declaration.at(pos) != '=')
        return {};
    ++pos;
    while (pos < declaration.size() && isXmlSpace(declaration.at(pos)))
        ++pos;
    if (pos >= declaration.size() || (declaration.at(pos) != '"' && declaration.at(pos) != '\''))
        return {};
    const char quote = declaration.at(pos);
    const qsizetype close = declaration.indexOf(quote, pos + 1);
    if (close < 0)
        return {};
    return normalizedLabel(declaration.mid(pos + 1, close - pos - 1));
}

QString decodeAnswerText(const QByteArray& body, const QByteArray& contentType) {
    Reading reading = readingFor(body, contentType);
    const QString text = reading.decoder.decode(body);
    if (reading.codePageOnError && reading.decoder.hasError())
        return decodeCodePage(body);
    return text;
}

void cutAtFirstNul(QString& text) {
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
}

AnswerTextDecoder::AnswerTextDecoder(const QByteArray& contentType, qint64 announcedBytes,
                                     bool asFeedDocument)
    : m_contentType(contentType), m_announcedBytes(announcedBytes),
      m_asFeedDocument(asFeedDocument) {}

void AnswerTextDecoder::add(const QByteArray& body) {
    if (m_mode == Mode::Undecided && body.size() >= kHeadBytes)
        choose(body);
    if (m_mode == Mode::Utf8)
        decodeUtf8(body, completeUtf8End(body));
}

QString AnswerTextDecoder::finish(const QByteArray& body) {
    if (m_mode == Mode::Undecided)
        choose(body);
    if (m_mode == Mode::Utf8) {
        decodeUtf8(body, completeUtf8End(body));
        // A sequence held back at the end is one the body ends in the middle of: no UTF-8.
        if (m_mode == Mode::Utf8 && m_decoded == body.size()) {
            m_mode = Mode::AtTheEnd;
            if (m_nul >= 0)
                m_text.truncate(m_nul);
            return m_asFeedDocument ? shapedText() : std::exchange(m_text, QString());
        }
    }
    m_mode = Mode::AtTheEnd;
    m_text = QString();
    QString text = decodeAnswerText(body, m_contentType);
    cutAtFirstNul(text);
    if (m_asFeedDocument) {
        text = trimSpaces(text);
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    }
    return text;
}

namespace {
bool isSpaceOrTab(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}
void tabsToSpaces(QChar* begin, QChar* end) {
    const QStringView stretch(begin, end - begin);
    for (qsizetype at = findChar(stretch, u'\t'); at >= 0; at = findChar(stretch, u'\t', at + 1))
        begin[at] = QLatin1Char(' ');
}
} // namespace

// Looks at the text decoded since the last time, up to the first NUL: where it holds a character
// other than space and tab, the tabs from the end run before it up to the last such character
// are no longer at either end of the text, and become spaces. `pieceHasTab`: whether the bytes
// of that text hold a tab; UTF-8 writes one as that byte only, and most feeds have none.
void AnswerTextDecoder::shapeAsFeedDocument(bool pieceHasTab) {
    const qsizetype end = m_nul >= 0 ? std::min(m_nul, m_text.size()) : m_text.size();
    if (end <= m_shapedTo)
        return;
    QChar* const data = m_text.data();
    qsizetype last = end - 1;
    bool trailHasTab = false;
    while (last >= m_shapedTo && isSpaceOrTab(data[last])) {
        trailHasTab = trailHasTab || data[last] == QLatin1Char('\t');
        --last;
    }
    if (last < m_shapedTo) {
        m_trailHasTab = m_trailHasTab || trailHasTab;
    } else {
        if (m_leadEnd < 0) {
            m_leadEnd = m_shapedTo;
            while (isSpaceOrTab(data[m_leadEnd]))
                ++m_leadEnd;
            m_trailFrom = m_leadEnd;
            m_trailHasTab = pieceHasTab;
        }
        if (m_trailHasTab || pieceHasTab)
            tabsToSpaces(data + m_trailFrom, data + last + 1);
        m_trailFrom = last + 1;
        m_trailHasTab = trailHasTab;
    }
    m_shapedTo = end;
}

// The whole text, cut at its first NUL, as a feed document: the runs at its ends still hold
// their tabs, so the trim stops where it would have stopped, and their tabs go after it.
QString AnswerTextDecoder::shapedText() {
    QString text = std::exchange(m_text, QString());
    if (m_leadEnd < 0) {
        text = trimSpaces(text);
        text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        return text;
    }
    const qsizetype size = text.size();
    qsizetype leading = 0;
    while (leading < m_leadEnd && text.at(leading) == QLatin1Char(' '))
        ++leading;
    qsizetype trailing = 0;
    while (trailing < size - m_trailFrom && text.at(size - 1 - trailing) == QLatin1Char(' '))
        ++trailing;
    if (leading > 0 || trailing > 0)
        text = text.mid(leading, size - leading - trailing);
    QChar* const data = text.data();
    tabsToSpaces(data, data + (m_leadEnd - leading));
    tabsToSpaces(data + (m_trailFrom - leading), data + text.size());
    return text;
}

void AnswerTextDecoder::choose(const QByteArray& body) {
    if (!readingFor(body, m_contentType).utf8) {
        m_mode = Mode::AtTheEnd;
        return;
    }
    m_mode = Mode::Utf8;
    // A mark at the start is dropped; every later one is a character, which is why the decoder
    // is told to keep a mark it sees first.
    m_decoded = body.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // UTF-8 never makes more UTF-16 units than it has bytes; the decoder asks for one unit more
    // on each call, and there are two calls for the piece with the first NUL.
    if (m_announcedBytes > 0)
        m_text.reserve(qsizetype(m_announcedBytes) + 2);
}

qsizetype AnswerTextDecoder::completeUtf8End(const QByteArray& body) const {
    // Qt's decoder would keep a sequence that a piece ends in the middle of for the next piece,
    // without a word; held back here instead, it is decoded whole with the next piece, and one
    // still held back at the end shows the body ended in it. Any byte that may start a sequence
    // counts, so that the decoder never holds anything back by itself.
    for (qsizetype at = std::max(m_decoded, body.size() - 3); at < body.size(); ++at) {
        if (body.size() - at < utf8SequenceLength(uchar(body.at(at))))
            return at;
    }
    return body.size();
}

void AnswerTextDecoder::decodeUtf8(const QByteArray& body, qsizetype end) {
    if (end <= m_decoded)
        return;
    const QByteArrayView piece(body.constData() + m_decoded, end - m_decoded);
    // UTF-8 writes U+0000 as the zero byte only, so the first NUL is looked for in the bytes,
    // half the memory of the text. The bytes before it are decoded on their own, which tells
    // where it falls in the text.
    const qsizetype nul = m_nul < 0 ? piece.indexOf('\0') : -1;
    const qsizetype old = m_text.size();
    const qsizetype room = m_utf8.requiredSpace(piece.size()) + (nul >= 0 ? 1 : 0);
    if (m_text.capacity() - old < room)
        m_text.reserve(std::max(old + room, 2 * m_text.capacity()));
    // Decoded straight into the text's own buffer, while the bytes are still in the cache.
    m_text.resize(old + room);
    QChar* const start = m_text.data();
    QChar* out = start + old;
    if (nul >= 0) {
        out = m_utf8.appendToBuffer(out, piece.first(nul));
        m_nul = out - start;
        out = m_utf8.appendToBuffer(out, piece.sliced(nul));
    } else {
        out = m_utf8.appendToBuffer(out, piece);
    }
    m_text.truncate(out - start);
    m_decoded = end;
    if (m_utf8.hasError()) {
        // Decoded again at the end as a whole, by its fall-back.
        m_mode = Mode::AtTheEnd;
        m_text = QString();
        return;
    }
    if (m_asFeedDocument)
        shapeAsFeedDocument(piece.contains('\t'));
}

} // namespace zeft
