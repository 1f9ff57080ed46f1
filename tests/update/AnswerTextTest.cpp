/*
 * Tests how answer bodies become text. decodeAnswerText chooses an encoding from, in order, a
 * byte-order mark, the Content-Type charset, an XML declaration and UTF-16 zero bytes, and
 * otherwise reads valid UTF-8 as UTF-8 and anything else with decodeCodePage. BytesToText stops at
 * the first NUL of the decoded text. AnswerTextDecoder is given the growing body after each piece
 * and the whole body at finish. Whatever the piece sizes, and whether or not the length was
 * announced, its result must equal BytesToText of the whole body. For feed documents it must equal
 * trimming followed by turning tabs into spaces.
 */
#include "update/AnswerText.h"

#include <QStringEncoder>

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "common/CodePage.h"
#include "common/TextUtils.h"
#include "update/HtmlSource.h"

namespace zeft {
namespace {

// The bytes of a literal, zero bytes included.
template <qsizetype N> QByteArray bytes(const char (&data)[N]) {
    // N - 1 drops the literal's closing NUL but keeps the zero bytes inside it, which a plain
    // const char* conversion would stop at: "ab\0cd" has N = 6 and gives 5 bytes.
    return QByteArray(data, N - 1);
}

// Each row pits the sources of an encoding against each other. A source whose label is unknown
// gives way to the next one, and the code page is used only when no label is known and the bytes
// are not UTF-8. \xA4 gives U+20AC only under ISO-8859-15, so those rows show which label was
// followed.
TEST(DecodeAnswerText, FollowsWhatTheAnswerDeclares) {
    struct Row {
        const char* name;
        QByteArray body;
        QByteArray contentType;
        QString expected;
    };
    const QString cafe = QStringLiteral("caf\u00E9");
    // Rows with zero bytes go through bytes(); the others are plain literals, which would end at
    // their first zero.
    const Row rows[] = {
        {"utf-8 mark",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9",
         "", cafe},
        {"utf-16le mark",
         bytes("\xFF\xFE"
               "c\0a\0f\0\xE9\0"),
         "", cafe},
        {"utf-16be mark",
         bytes("\xFE\xFF"
               "\0c\0a\0f\0\xE9"),
         "", cafe},
        {"mark beats header",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9",
         "text/xml; charset=iso-8859-15", cafe},
        {"header charset", "caf\xE9 \xA4", "text/xml; charset=ISO-8859-15",
         cafe + QStringLiteral(" \u20AC")},
        {"quoted header charset", "caf\xE9", "text/xml;charset='windows-1252'", cafe},
        {"header beats declaration", "<?xml version=\"1.0\" encoding=\"koi8-r\"?>caf\xC3\xA9",
         "text/xml; charset=utf-8",
         QStringLiteral("<?xml version=\"1.0\" encoding=\"koi8-r\"?>") + cafe},
        {"declaration", "<?xml version='1.0' encoding='ISO-8859-15'?>\xA4", "text/xml",
         QStringLiteral("<?xml version='1.0' encoding='ISO-8859-15'?>\u20AC")},
        {"declaration after blank line", "\r\n<?xml version=\"1.0\" encoding = \"koi8-r\" ?>\xF0",
         "", QStringLiteral("\r\n<?xml version=\"1.0\" encoding = \"koi8-r\" ?>\u041F")},
        {"utf-16 without mark", bytes("<\0?\0x\0m\0l\0?\0>\0\xE9\0"), "",
         QStringLiteral("<?xml?>\u00E9")},
        {"declared utf-16 but plain bytes",
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?>caf\xC3\xA9", "",
         QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>") + cafe},
        {"nothing declared, valid utf-8", "caf\xC3\xA9", "text/xml", cafe},
        {"nothing declared, not utf-8", "caf\xE9 \x93q\x94", "",
         decodeCodePage("caf\xE9 \x93q\x94")},
        {"unknown header charset, utf-8", "caf\xC3\xA9", "text/xml; charset=x-no-such", cafe},
        {"unknown header charset, then declaration", "<?xml encoding=\"iso-8859-15\"?>\xA4",
         "text/xml; charset=bogus", QStringLiteral("<?xml encoding=\"iso-8859-15\"?>\u20AC")},
        {"unknown declaration, not utf-8", "<?xml encoding=\"nope\"?>caf\xE9", "",
         decodeCodePage("<?xml encoding=\"nope\"?>caf\xE9")},
        {"latin-1 label reads the C1 range as Windows-1252", "\x93q\x94",
         "text/html; charset=ISO-8859-1", QStringLiteral("\u201Cq\u201D")},
        {"empty body", "", "text/xml; charset=utf-8", QString()},
    };
    // The row name goes with each failure, since the loop would otherwise not say which row
    // failed.
    for (const Row& row : rows)
        EXPECT_EQ(decodeAnswerText(row.body, row.contentType), row.expected) << row.name;
}

// An empty charset, a quoted empty one, one with a space, an 80-character run and one with path
// characters are all ignored. The UTF-8 body then decodes as if no charset had been given.
TEST(DecodeAnswerText, LabelsThatAreNoNamesAreIgnored) {
    const QByteArray body = "caf\xC3\xA9";
    for (const QByteArray& contentType :
         {QByteArray("text/xml; charset="), QByteArray("text/xml; charset=\"\""),
          QByteArray("text/xml; charset=utf 8"),
          QByteArray("text/xml; charset=") + QByteArray(80, 'a'),
          QByteArray("text/xml; charset=../../etc")})
        EXPECT_EQ(decodeAnswerText(body, contentType), QStringLiteral("caf\u00E9"))
            << contentType.constData();
}

TEST(BytesToText, CutsBeforeTheFirstNulCharacter) {
    // The NUL is a character of the decoded text: in UTF-16 every other byte is zero.
    EXPECT_EQ(BytesToText(bytes("ab\0cd")), QStringLiteral("ab"));
    // Behind the UTF-16LE mark, the zero high bytes of 'a' and 'b' do not cut the text; only the
    // zero code unit after them does.
    EXPECT_EQ(BytesToText(bytes("\xFF\xFE"
                                "a\0b\0\0\0c\0")),
              QStringLiteral("ab"));
    // A NUL in the first position leaves no text at all.
    EXPECT_EQ(BytesToText(bytes("\0abc")), QString());
}

// Valid UTF-8 of about `size` bytes, with sequences of one to four bytes in turn, so that pieces
// of any length end in the middle of each kind.
QByteArray utf8Text(qsizetype size) {
    // Each round adds 11 bytes, so the size is rounded up to a multiple of 11: 1500 gives 137
    // rounds, 1507 bytes.
    QByteArray text;
    while (text.size() < size)
        text += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 ";
    return text;
}

QByteArray utf16le(const QString& text) {
    // With the default flags the encoder writes no byte-order mark, so rows that want one prepend
    // "\xFF\xFE" themselves.
    QStringEncoder encoder(QStringConverter::Utf16LE);
    return encoder.encode(text);
}

// The body in pieces as they come off the network, each added to what came before.
struct Chunking {
    const char* name;
    qsizetype pieceBytes; // every piece this long; 0: random lengths up to maxRandomBytes
    // Only used when pieceBytes is 0.
    qsizetype maxRandomBytes;
    // Seeds the generator, so a random chunking gives the same lengths on every run and a failure
    // can be repeated.
    unsigned seed;
};

// announcedBytes is -1 when no length is announced. The decoder always sees the whole body
// received so far, not only the newest piece, and finish gets the complete body.
QString decodeInPieces(const QByteArray& body, const QByteArray& contentType,
                       const Chunking& chunking, qint64 announcedBytes,
                       bool asFeedDocument = false) {
    std::mt19937 random(chunking.seed);
    // The max with 1 keeps the range valid for the fixed chunkings, whose maxRandomBytes is 0;
    // their distribution is never drawn from.
    std::uniform_int_distribution<qsizetype> length(
        1, std::max<qsizetype>(chunking.maxRandomBytes, 1));
    AnswerTextDecoder decoder(contentType, announcedBytes, asFeedDocument);
    QByteArray soFar;
    while (soFar.size() < body.size()) {
        // mid clips the last piece at the end of the body: 1507 bytes in pieces of 1000 gives
        // 1000, then 507.
        const qsizetype piece = chunking.pieceBytes > 0 ? chunking.pieceBytes : length(random);
        soFar += body.mid(soFar.size(), piece);
        decoder.add(soFar);
    }
    // For an empty body the loop never runs, and finish alone must give the text.
    return decoder.finish(soFar);
}

// The small fixed sizes put piece ends at every offset inside sequences of up to four bytes. The
// 1000 and 1024 sizes fall just before and exactly on the first kilobyte, and 1 << 30 brings any
// body in one piece. Each random row has its own seed.
const Chunking kChunkings[] = {
    {"1 byte", 1, 0, 0},
    {"2 bytes", 2, 0, 0},
    {"3 bytes", 3, 0, 0},
    {"5 bytes", 5, 0, 0},
    {"7 bytes", 7, 0, 0},
    {"64 bytes", 64, 0, 0},
    {"1000 bytes", 1000, 0, 0},
    {"1024 bytes", 1024, 0, 0},
    {"whole", 1 << 30, 0, 0},
    {"random up to 9", 0, 9, 1},
    {"random up to 97", 0, 97, 2},
    {"random up to 97, again", 0, 97, 3},
    {"random up to 700", 0, 700, 4},
};

struct BodyRow {
    const char* name;
    QByteArray body;
    QByteArray contentType;
};

// The body, decoded while it arrives in every way of kChunkings, with and without its length
// announced, gives `expected`.
void expectInEveryChunking(const BodyRow& row, const QString& expected, bool asFeedDocument) {
    for (const Chunking& chunking : kChunkings) {
        // Every chunking is run twice: once with no length announced (-1) and once with the exact
        // body size.
        for (const qint64 announced : {qint64(-1), qint64(row.body.size())}) {
            EXPECT_EQ(
                decodeInPieces(row.body, row.contentType, chunking, announced, asFeedDocument),
                expected)
                << row.name << ", in pieces of " << chunking.name << ", announced " << announced;
        }
    }
}

// The expected text is BytesToText of the whole body, so the rows check that piecewise decoding
// agrees with one-shot decoding, not that any given text comes out.
TEST(AnswerTextDecoder, GivesTheTextOfTheWholeBodyHoweverItArrives) {
    const QByteArray text = utf8Text(1500);
    const QByteArray bom = "\xEF\xBB\xBF";
    // 1022 bytes plus the two-byte é make exactly 1024 bytes. "\xE2\x41\x42" placed after the
    // filler starts a broken sequence at offset 1022 that runs past the kilobyte.
    const QByteArray filler(1022, 'a');
    // The U+1F600 becomes a surrogate pair in UTF-16, and the 600 x's carry the encoded body past
    // the first kilobyte.
    const QString wide = QStringLiteral("<?xml version=\"1.0\"?><rss>caf\u00E9 \U0001F600 ") +
                         QString(600, QLatin1Char('x'));
    // Each group's closing comment states what the expected text amounts to. The rows only compare
    // the decoder with BytesToText, which fixes that text.
    const BodyRow rows[] = {
        {"short utf-8", "caf\xC3\xA9 \xF0\x9F\x98\x80", ""},
        {"utf-8", text + "<end/>", "application/rss+xml"},
        {"exactly a kilobyte", filler + "\xC3\xA9", ""},
        {"mark at the start", bom + text, ""},
        {"mark at the start, then one as a character", bom + bom + text, ""},
        {"mark in the middle", text + bom + text.left(100), ""},
        {"mark alone", bom, ""},
        {"mark cut short", "\xEF\xBB", ""},
        {"empty", "", "text/xml"},
        // Not UTF-8, somewhere: the whole body is read in the code page.
        {"4-byte sequence cut off at the end", text + "\xF0\x9F\x98", ""},
        {"2-byte sequence cut off at the end", text + "\xC3", ""},
        {"short body cut off in a sequence", "ab\xE2\x82", ""},
        {"malformed across the first kilobyte", filler + "\xE2\x41\x42" + text, ""},
        {"malformed inside", text + "\xE2\x82\x41" + text.left(50), ""},
        {"stray continuation byte", text + "\x80" + text.left(50), ""},
        {"continuation byte first", "\x80" + text, ""},
        {"continuation byte after a whole sequence", text + "\xF0\x9F\x98\x80\x80", ""},
        {"byte that never starts a sequence", text + "\xFFx", ""},
        {"lead byte past U+10FFFF at the end", text + "\xF5", ""},
        {"overlong", text + "\xC0\x80x", ""},
        {"surrogate", text + "\xED\xA0\x80x", ""},
        {"past U+10FFFF", text + "\xF4\x90\x80\x80", ""},
        {"windows-1252 after the first kilobyte", text + "caf\xE9 \x93q\x94", ""},
        {"nul early", QByteArray("ab\0", 3) + text, ""},
        {"nul late", text + QByteArray("\0tail", 5), ""},
        {"nul, then no utf-8", QByteArray("ab\0", 3) + text + "\x93q\x94", ""},
        {"nul in a code page body", "caf\xE9" + QByteArray("\0", 1) + filler, ""},
        // Declared UTF-8: what is no UTF-8 becomes replacement characters instead.
        {"utf-8 label", text, "text/xml; charset=UTF-8"},
        {"utf8 label", text, "text/xml; charset=utf8"},
        {"utf-8 label, malformed", text + "\xE2\x41" + text.left(10), "text/xml; charset=utf-8"},
        {"utf-8 label, cut off at the end", text + "\xF0\x9F", "text/xml; charset=utf-8"},
        {"utf-8 declaration, malformed", "<?xml version='1.0' encoding='utf-8'?>" + text + "\xC3(",
         ""},
        {"mark, then malformed", bom + text + "\xFF", ""},
        // Other encodings are read at the end.
        {"windows-1252 declaration",
         "<?xml version=\"1.0\" encoding=\"windows-1252\"?>caf\xE9 \x93q\x94" + filler, ""},
        {"iso-8859-1 label", "\x93q\x94" + filler, "text/html; charset=ISO-8859-1"},
        {"koi8-r label", "\xF0\xD2\xC9" + filler, "text/xml; charset=koi8-r"},
        {"utf-16 without mark", utf16le(wide), ""},
        {"utf-16 with mark", "\xFF\xFE" + utf16le(wide), ""},
        {"utf-16 label over utf-8 bytes", text, "text/xml; charset=utf-16"},
    };
    // asFeedDocument is false, so the result is compared untrimmed and with its tabs.
    for (const BodyRow& row : rows)
        expectInEveryChunking(row, BytesToText(row.body, row.contentType), false);
}

// A feed document is trimmed of spaces and then has every tab a space: a tab among the spaces at
// either end stops the trim and stays, as a space. Made while the text arrives, the tabs at the
// ends are only known at the end.
TEST(AnswerTextDecoder, GivesAFeedDocumentAsTrimmingThenReadingTabsAsSpacesWould) {
    const QByteArray text = utf8Text(1500);
    // Tabs in runs, and a tab between spaces, so that the replacement cannot be mistaken for a
    // trim.
    const QByteArray tabbed = "<rss>\t<channel>\t\t<item> \t </item>";
    const QByteArray nul("\0", 1);
    // The long runs at the ends span several kilobytes with one tab among the spaces. The trim
    // stops at that tab, so the decoder cannot settle the end of the text until it has seen all of
    // it.
    const BodyRow rows[] = {
        {"tabs inside", tabbed + text + tabbed, ""},
        {"spaces at the ends", "   " + text + "  ", ""},
        {"spaces, then a tab, at the start", "  \t \t" + text, ""},
        {"a tab, then spaces, at the end", text + " \t  \t  ", ""},
        {"tabs and spaces at both ends", " \t " + tabbed + text + "\t \t ", ""},
        {"a long run of both at the end",
         text + QByteArray(3000, ' ') + "\t" + QByteArray(2000, ' '), ""},
        {"a long run of both at the start",
         QByteArray(2000, ' ') + "\t" + QByteArray(3000, ' ') + text, ""},
        {"only spaces and tabs", QByteArray(1500, ' ') + "\t\t" + QByteArray(700, ' '), ""},
        {"only spaces", QByteArray(2500, ' '), ""},
        {"short", " \ta\tb\t ", ""},
        {"spaces and a tab before a nul", text + " \t " + nul + "more" + text, ""},
        {"a nul at the start", nul + text, ""},
        {"tabs before the nul are inside", text + "\tx\t" + nul + "\t", ""},
        {"no utf-8: read at the end", " \t" + text + "\x93q\x94\t ", ""},
        {"another encoding", " \t" + QByteArray(1200, 'a') + "\xE9\t ",
         "text/xml; charset=windows-1252"},
    };
    for (const BodyRow& row : rows) {
        // The order matters: trimming first keeps the tabs at the ends, then they become spaces.
        // Replacing first would trim them away too.
        QString expected = trimSpaces(BytesToText(row.body, row.contentType));
        expected.replace(QLatin1Char('\t'), QLatin1Char(' '));
        expectInEveryChunking(row, expected, true);
    }
}

} // namespace
} // namespace zeft
