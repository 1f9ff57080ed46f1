#include "CodePage.h"

#include <QStringDecoder>

#include <array>
#include <memory>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace zeft {

namespace {

struct CodePage {
    QString name;
    std::array<char16_t, 256> toUnicode{};
    // Byte for each UTF-16 unit, 0 where the page has no such character (byte 0 is NUL only).
    std::unique_ptr<std::array<unsigned char, 65536>> fromUnicode;
    // Whether every ASCII unit but U+001A is its own byte, as in most pages: then a run of them
    // is encoded eight at a time.
    bool asciiAsItself = false;
};

std::unique_ptr<CodePage> buildCodePage(const QString& name, QString* error) {
    auto fail = [&](const QString& why) {
        if (error != nullptr)
            *error = why;
        return nullptr;
    };
    const QByteArray encodingName = name.toLatin1();
    auto page = std::make_unique<CodePage>();
    page->name = name;
    page->fromUnicode = std::make_unique<std::array<unsigned char, 65536>>();
    page->fromUnicode->fill(0);
    int mapped = 0;
    for (int code = 0; code < 256; ++code) {
        QStringDecoder decoder(encodingName.constData(), QStringDecoder::Flag::Stateless);
        if (!decoder.isValid())
            return fail(QStringLiteral("Unknown code page \"%1\" in ZEFT_CODEPAGE.").arg(name));
        const char byte = char(code);
        const QString decoded = decoder.decode(QByteArrayView(&byte, 1));
        if (decoded.size() == 1 && decoded.at(0) != QChar::ReplacementCharacter &&
            !decoded.at(0).isSurrogate()) {
            page->toUnicode[size_t(code)] = decoded.at(0).unicode();
            if ((*page->fromUnicode)[decoded.at(0).unicode()] == 0)
                (*page->fromUnicode)[decoded.at(0).unicode()] = static_cast<unsigned char>(code);
            ++mapped;
        } else {
            // Bytes the page leaves undefined read as the control character of the same number.
            page->toUnicode[size_t(code)] = char16_t(code);
            if ((*page->fromUnicode)[size_t(code)] == 0)
                (*page->fromUnicode)[size_t(code)] = static_cast<unsigned char>(code);
        }
    }
    // A single-byte page gives one character for nearly every byte; a multi-byte encoding such
    // as UTF-8 or Shift-JIS leaves most high bytes without a character of their own.
    if (mapped < 200)
        return fail(
            QStringLiteral("ZEFT_CODEPAGE \"%1\" is not a single-byte code page.").arg(name));
    // What feeds write in place of a plain space or hyphen is read as one, whatever the page
    // holds: "shift\u2009to" must not reach a caller as "shift?to".
    for (const char16_t space : {0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                                 0x2008, 0x2009, 0x200A, 0x202F, 0x205F, 0x3000})
        (*page->fromUnicode)[space] = ' ';
    for (const char16_t hyphen : {0x2010, 0x2011, 0x2012, 0x2212})
        (*page->fromUnicode)[hyphen] = '-';
    // Zero-width characters have no byte at all (see encodeCodePage).
    for (const char16_t invisible : {0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF})
        (*page->fromUnicode)[invisible] = 0;
    // Byte 0x1A ends a text file for DOS programs: no text written for the BBS may hold it. A
    // converter's stand-in for a broken sequence (U+001A or U+FFFD) becomes "?", as a feed's
    // own U+001A does.
    (*page->fromUnicode)[0x1A] = '?';
    page->asciiAsItself = true;
    for (char16_t unit = 1; unit < 0x80; ++unit) {
        if (unit != 0x1A && (*page->fromUnicode)[unit] != unit)
            page->asciiAsItself = false;
    }
    // The BBS's files and switches are ASCII at heart (EBCDIC pages are single-byte, but not that).
    QStringEncoder encoder(encodingName.constData());
    const QByteArray probe = encoder.encode(QStringLiteral("AZaz09=/"));
    if (probe != QByteArrayLiteral("AZaz09=/"))
        return fail(
            QStringLiteral("ZEFT_CODEPAGE \"%1\" is not an ASCII-based code page.").arg(name));
    return page;
}

std::unique_ptr<CodePage>& current() {
    static std::unique_ptr<CodePage> page = buildCodePage(QStringLiteral("windows-1252"), nullptr);
    return page;
}

bool isZeroWidth(char16_t unit) {
    return (unit >= 0x200B && unit <= 0x200D) || unit == 0x2060 || unit == 0xFEFF;
}

unsigned char encodeUnit(char16_t unit) {
    if (unit == 0)
        return 0;
    const auto& table = *current()->fromUnicode;
    if (table[unit] != 0)
        return table[unit];
    // No form in the page: try the base letter of its canonical decomposition.
    const QString decomposed = QString(QChar(unit)).normalized(QString::NormalizationForm_D);
    if (!decomposed.isEmpty() && decomposed.at(0).unicode() != unit &&
        table[decomposed.at(0).unicode()] != 0 && decomposed.at(0).isLetter())
        return table[decomposed.at(0).unicode()];
    return '?';
}

} // namespace

bool selectCodePage(const QString& name, QString* error) {
    auto page = buildCodePage(name, error);
    if (!page)
        return false;
    current() = std::move(page);
    return true;
}

bool initCodePage(QString* error) {
    const QString name = qEnvironmentVariable("ZEFT_CODEPAGE").trimmed();
    return selectCodePage(name.isEmpty() ? QStringLiteral("windows-1252") : name, error);
}

QString codePageName() {
    return current()->name;
}

QByteArray encodeCodePage(const QString& text) {
    return encodeCodePage(QStringView(text));
}

QByteArray encodeCodePage(QStringView text) {
    const CodePage& page = *current();
    const auto& table = *page.fromUnicode;
    QByteArray out(text.size(), Qt::Uninitialized);
    char* to = out.data();
    const char16_t* const from = text.utf16();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
#if defined(__SSE2__) || defined(_M_X64)
        if (page.asciiAsItself) {
            const __m128i high = _mm_set1_epi16(short(0xFF80));
            const __m128i eof = _mm_set1_epi16(0x1A);
            const __m128i zero = _mm_setzero_si128();
            for (; i + 8 <= size; i += 8, to += 8) {
                const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
                const bool ascii =
                    _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), zero)) == 0xFFFF;
                if (!ascii || _mm_movemask_epi8(_mm_cmpeq_epi16(units, eof)) != 0)
                    break;
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to), _mm_packus_epi16(units, units));
            }
            if (i == size)
                break;
        }
#endif
        const char16_t unit = from[i];
        if (table[unit] != 0) {
            *to++ = char(table[unit]);
        } else if (isZeroWidth(unit)) {
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size &&
                   QChar::isLowSurrogate(from[i + 1])) {
            // A character outside the basic plane has no single-byte form.
            *to++ = '?';
            ++i;
        } else {
            *to++ = char(encodeUnit(unit));
        }
        ++i;
    }
    out.truncate(to - out.constData());
    return out;
}

QString decodeCodePage(const QByteArray& bytes) {
    const auto& table = current()->toUnicode;
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* data = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        data[i] = QChar(table[static_cast<unsigned char>(bytes.at(i))]);
    return out;
}

QChar codePageChar(int code) {
    return QChar(current()->toUnicode[size_t(code & 0xFF)]);
}

} // namespace zeft
