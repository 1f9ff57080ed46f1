#include "TextShaping.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/EventLoop.h"
#include "common/Failure.h"
#include "common/TextUtils.h"

namespace zeft {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Line breaks from position `from` on as single LF characters: CR LF pairs and lone CRs alike.
// Written over the text from its first CR on, a run between two CRs at a time.
void lineFeedsOnly(QString& text, qsizetype from) {
    qsizetype cr = findChar(QStringView(text), u'\r', from);
    if (cr < 0)
        return;
    QChar* const data = text.data();
    const QStringView all(text);
    const qsizetype size = text.size();
    qsizetype to = cr;
    while (cr >= 0) {
        data[to++] = QLatin1Char('\n');
        qsizetype next = cr + 1;
        if (next < size && data[next] == QLatin1Char('\n'))
            ++next;
        cr = findChar(all, u'\r', next);
        const qsizetype end = cr < 0 ? size : cr;
        std::memmove(data + to, data + next, size_t(end - next) * sizeof(QChar));
        to += end - next;
    }
    text.truncate(to);
}

// The lines of `text` (line feeds only) at `width`: line(kept, taken, last) gets the piece kept
// on each line and how many characters of `text` the line took; every line but the last is
// followed by CR LF.
template <typename Line>
void forEachLine(QStringView text, int width, bool widenForCode3, Line&& line) {
    qsizetype at = 0;
    while (true) {
        qsizetype pieceWidth = width;
        if (widenForCode3)
            pieceWidth += 2 * text.mid(at, width).count(QChar(3));
        const QStringView piece = text.mid(at, std::min(pieceWidth, text.size() - at));
        const qsizetype lineFeed = findChar(piece, u'\n');
        if (lineFeed >= 0) {
            line(piece.left(lineFeed), lineFeed + 1, false);
            at += lineFeed + 1;
        } else if (piece.size() < pieceWidth) {
            line(piece, piece.size(), true);
            return;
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
            // A character outside the Basic Multilingual Plane is two units; a cut between
            // them would leave half a character on each line, so the cut moves before the pair.
            if (breakAt == piece.size() && breakAt > 1 && piece.at(breakAt - 1).isHighSurrogate() &&
                at + breakAt < text.size() && text.at(at + breakAt).isLowSurrogate())
                --breakAt;
            line(piece.left(breakAt), breakAt, false);
            at += breakAt;
        }
    }
}

// Wraps the part of `text` from `from` on where it lies. Every line gives at least as many
// characters as it takes, so the part is first moved back by what the whole wrap adds; the
// lines are then written from the front without ever reaching text not yet read.
void wordWrapFrom(QString& text, qsizetype from, int width, bool widenForCode3) {
    lineFeedsOnly(text, from);
    // What the first lines keep and take, found once and used again to write them; a text of
    // millions of line breaks is not worth that much memory, and its later lines are found again.
    struct Line {
        qsizetype kept;
        qsizetype taken;
    };
    constexpr size_t kRecordedLines = 1 << 16;
    std::vector<Line> lines;
    bool allRecorded = false;
    qsizetype added = 0;
    forEachLine(QStringView(text).mid(from), width, widenForCode3,
                [&](QStringView kept, qsizetype taken, bool last) {
                    if (lines.size() < kRecordedLines) {
                        lines.push_back({kept.size(), taken});
                        allRecorded = last;
                    }
                    if (!last)
                        added += kept.size() + 2 - taken;
                });
    const qsizetype size = text.size() - from;
    text.resize(from + added + size);
    QChar* const data = text.data();
    std::memmove(data + from + added, data + from, size_t(size) * sizeof(QChar));
    QChar* to = data + from;
    unsigned written = 0;
    const auto writeLine = [&](const QChar* kept, qsizetype length, bool last) {
        std::memmove(to, kept, size_t(length) * sizeof(QChar));
        to += length;
        if (last)
            return;
        *to++ = QLatin1Char('\r');
        *to++ = QLatin1Char('\n');
        // Long descriptions take a while; keep the main window alive between lines.
        // Sixteen lines take microseconds, less than asking the clock whether to.
        if (written++ % 16 == 0)
            yieldBetweenSteps();
    };
    const QChar* const source = data + from + added;
    qsizetype read = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool last = allRecorded && i + 1 == lines.size();
        writeLine(source + read, lines[i].kept, last);
        read += lines[i].taken;
    }
    if (!allRecorded) {
        forEachLine(QStringView(source + read, size - read), width, widenForCode3,
                    [&](QStringView kept, qsizetype, bool last) {
                        writeLine(kept.data(), kept.size(), last);
                    });
    }
    text.truncate(to - data);
}

} // namespace

QString WordWrap(const QString& text, int width, bool widenForCode3) {
    if (text.size() < width || width < 1)
        return text;
    return silentOr(text, [&] {
        QString wrapped = text;
        wordWrapFrom(wrapped, 0, width, widenForCode3);
        return wrapped;
    });
}

void wordWrapPart(QString& text, qsizetype from, int width, bool widenForCode3) {
    if (text.size() - from < width || width < 1)
        return;
    runSilent([&] { wordWrapFrom(text, from, width, widenForCode3); });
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
    return silentOr(QString(), [&] {
        return TrimTrailingNewlines(TrimLeadingNewlines(text, trimBlanks), trimBlanks);
    });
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
