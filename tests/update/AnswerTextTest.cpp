#include "update/AnswerText.h"

#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "common/CodePage.h"
#include "update/HtmlSource.h"

namespace zeft {
namespace {

// The bytes of a literal, zero bytes included.
template <qsizetype N> QByteArray bytes(const char (&data)[N]) {
    return QByteArray(data, N - 1);
}

TEST(DecodeAnswerText, FollowsWhatTheAnswerDeclares) {
    struct Row {
        const char* name;
        QByteArray body;
        QByteArray contentType;
        QString expected;
    };
    const QString cafe = QStringLiteral("caf\u00E9");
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
    for (const Row& row : rows)
        EXPECT_EQ(decodeAnswerText(row.body, row.contentType), row.expected) << row.name;
}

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
    EXPECT_EQ(BytesToText(bytes("\xFF\xFE"
                                "a\0b\0\0\0c\0")),
              QStringLiteral("ab"));
    EXPECT_EQ(BytesToText(bytes("\0abc")), QString());
}

} // namespace
} // namespace zeft
