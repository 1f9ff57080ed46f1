#include "TextShaping.h"

#include "common/EventLoop.h"
#include "common/Failure.h"

namespace zeft {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Line breaks as single LF characters: CR LF pairs and lone CRs alike.
QString lineFeedsOnly(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            out.append(QLatin1Char('\n'));
        } else {
            out.append(c);
        }
    }
    return out;
}

QString wordWrap(const QString& input, int width, bool widenForCode3) {
    const QString text = lineFeedsOnly(input);
    const QStringView view(text);
    QString out;
    out.reserve(text.size() + text.size() / std::max(width, 1) * 2 + 2);
    qsizetype at = 0;
    while (true) {
        qsizetype pieceWidth = width;
        if (widenForCode3)
            pieceWidth += 2 * qsizetype(CountOccurrences(view.mid(at, width).toString(),
                                                         QString(QChar(3)), 1));
        const QStringView piece = view.mid(at, std::min(pieceWidth, view.size() - at));
        const qsizetype lineFeed = piece.indexOf(QLatin1Char('\n'));
        if (lineFeed >= 0) {
            out.append(piece.left(lineFeed));
            at += lineFeed + 1;
        } else if (piece.size() < pieceWidth) {
            out.append(piece);
            return out;
        } else {
            // Break after the last space or hyphen that fits; a word longer than the line is
            // cut where the line is full.
            qsizetype breakAt = piece.size();
            for (qsizetype k = piece.size() - 1; k >= 0; --k) {
                if (piece.at(k) == QLatin1Char(' ') || piece.at(k) == QLatin1Char('-')) {
                    breakAt = k + 1;
                    break;
                }
            }
            out.append(piece.left(breakAt));
            at += breakAt;
        }
        out.append(kCrLf);
        // Long descriptions take a while; keep the main window alive between lines.
        yieldBetweenSteps();
    }
}

} // namespace

QString WordWrap(const QString& text, int width, bool widenForCode3) {
    if (text.size() < width || width < 1)
        return text;
    QString result = text;
    runSilent([&] { result = wordWrap(text, width, widenForCode3); });
    return result;
}

QString TrimLeadingNewlines(const QString& text, bool trimBlanks) {
    qsizetype begin = 0;
    while (QStringView(text).mid(begin).startsWith(kCrLf)) {
        begin += kCrLf.size();
        while (trimBlanks && begin < text.size() && text.at(begin) == QLatin1Char(' '))
            ++begin;
    }
    return text.mid(begin);
}

QString TrimTrailingNewlines(const QString& text, bool trimBlanks) {
    qsizetype end = text.size();
    while (QStringView(text).left(end).endsWith(kCrLf)) {
        end -= kCrLf.size();
        while (trimBlanks && end > 0 && text.at(end - 1) == QLatin1Char(' '))
            --end;
    }
    return text.left(end);
}

QString TrimNewlines(const QString& text, bool trimBlanks) {
    QString result;
    runSilent(
        [&] { result = TrimTrailingNewlines(TrimLeadingNewlines(text, trimBlanks), trimBlanks); });
    return result;
}

int CountOccurrences(const QString& text, const QString& find, int start) {
    if (start == 0)
        start = 1;
    if (start < 0 || text.isEmpty() || find.isEmpty())
        return 0;
    int count = 0;
    qsizetype at = text.indexOf(find, start - 1, Qt::CaseSensitive);
    while (at >= 0) {
        ++count;
        at = text.indexOf(find, at + 1, Qt::CaseSensitive);
    }
    return count;
}

} // namespace zeft
