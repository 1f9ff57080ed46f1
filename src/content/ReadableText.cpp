#include "ReadableText.h"

#include <QHash>
#include <QStringList>

#include <gumbo.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>
#include <cstring>
#include <vector>

#include "common/TextUtils.h"
#include "content/LinkResolve.h"
#include "content/ReadableNesting.h"

namespace zeft {

namespace {

constexpr qsizetype kWidth = 78;
// Deeply nested lists and quotes keep at most this much indentation, so that every line still
// has room for 40 columns of text.
constexpr qsizetype kMaxPrefix = 38;
constexpr int kMaxTreeDepth = 4096;
constexpr qsizetype kTitleLength = 60;
constexpr qsizetype kTitleCut = 57;

const QString kCrLf = QStringLiteral("\r\n");
// Joins a link's reference to the word before it while lines are filled; a space once written.
constexpr char16_t kGlue = 0x00A0;

// ---- The value as the feed document holds it ----

bool isHtmlSpace(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Control characters mean nothing on a caller's screen (the parser would make replacement
// characters of them).
bool isDropped(char32_t c) {
    return (c < 0x20 && !isHtmlSpace(c)) || (c >= 0x7F && c < 0xA0);
}

// The character an XML character reference at `text[from]` ("&...;") stands for, and its
// length; 0 when there is none there.
qsizetype xmlReference(QStringView text, qsizetype from, char32_t& code) {
    const qsizetype limit = std::min<qsizetype>(text.size(), from + 12);
    qsizetype semicolon = -1;
    for (qsizetype i = from + 1; i < limit; ++i) {
        if (text[i] == u';') {
            semicolon = i;
            break;
        }
    }
    if (semicolon < 0)
        return 0;
    const QStringView name = text.mid(from + 1, semicolon - from - 1);
    if (name == u"lt")
        code = '<';
    else if (name == u"gt")
        code = '>';
    else if (name == u"amp")
        code = '&';
    else if (name == u"quot")
        code = '"';
    else if (name == u"apos")
        code = '\'';
    else if (name.size() >= 2 && name[0] == u'#') {
        const bool hex = name[1] == u'x';
        const QStringView digits = name.mid(hex ? 2 : 1);
        if (digits.isEmpty())
            return 0;
        char32_t value = 0;
        for (QChar c : digits) {
            int d = -1;
            const char16_t u = c.unicode();
            if (u >= u'0' && u <= u'9')
                d = u - u'0';
            else if (hex && u >= u'a' && u <= u'f')
                d = u - u'a' + 10;
            else if (hex && u >= u'A' && u <= u'F')
                d = u - u'A' + 10;
            if (d < 0)
                return 0;
            value = value * (hex ? 16 : 10) + char32_t(d);
            if (value > 0x10FFFF)
                return 0;
        }
        const bool allowed = value == 0x9 || value == 0xA || value == 0xD ||
                             (value >= 0x20 && value <= 0xD7FF) ||
                             (value >= 0xE000 && value <= 0xFFFD) || value >= 0x10000;
        if (!allowed || isDropped(value))
            return 0;
        code = value;
    } else {
        return 0;
    }
    return semicolon - from + 1;
}

// The value as the HTML it holds: CDATA content as it stands, character references decoded once.
QString htmlOfValue(QStringView raw) {
    static constexpr QStringView kCdataOpen = u"<![CDATA[";
    QString html;
    html.reserve(raw.size());
    const qsizetype n = raw.size();
    qsizetype i = 0;
    qsizetype run = 0;
    while (i < n) {
        const char16_t c = raw[i].unicode();
        if (c == u'<' && raw.mid(i).startsWith(kCdataOpen)) {
            html += raw.mid(run, i - run);
            const qsizetype from = i + kCdataOpen.size();
            const qsizetype close = raw.indexOf(u"]]>", from);
            const qsizetype to = close < 0 ? n : close;
            const QStringView content = raw.mid(from, to - from);
            for (qsizetype k = 0; k < content.size(); ++k) {
                const char16_t u = content[k].unicode();
                if (u == u'\r') {
                    if (k + 1 >= content.size() || content[k + 1] != u'\n')
                        html += u'\n';
                } else if (!isDropped(u)) {
                    html += content[k];
                }
            }
            i = run = close < 0 ? n : close + 3;
        } else if (c == u'&') {
            char32_t code = 0;
            const qsizetype length = xmlReference(raw, i, code);
            if (length > 0) {
                html += raw.mid(run, i - run);
                if (QChar::requiresSurrogates(code)) {
                    html += QChar(QChar::highSurrogate(code));
                    html += QChar(QChar::lowSurrogate(code));
                } else {
                    html += QChar(char16_t(code));
                }
                i = run = i + length;
            } else {
                ++i;
            }
        } else if (c == u'\r') {
            // Line ends become LF, as the parser would make them.
            html += raw.mid(run, i - run);
            if (i + 1 >= n || raw[i + 1] != u'\n')
                html += u'\n';
            run = ++i;
        } else if (isDropped(c)) {
            html += raw.mid(run, i - run);
            run = ++i;
        } else {
            ++i;
        }
    }
    html += raw.mid(run, n - run);
    return html;
}

// ---- Small text helpers ----

void appendCodePoint(QString& text, char32_t code) {
    if (QChar::requiresSurrogates(code)) {
        text += QChar(QChar::highSurrogate(code));
        text += QChar(QChar::lowSurrogate(code));
    } else {
        text += QChar(char16_t(code));
    }
}

// Calls `each(code point)` for every character of the parser's UTF-8 text.
template <typename Each> void forEachCodePoint(const char* text, size_t length, Each&& each) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    const auto* end = p + length;
    while (p < end) {
        char32_t c = *p++;
        int more = 0;
        if (c >= 0xF0) {
            c &= 0x07;
            more = 3;
        } else if (c >= 0xE0) {
            c &= 0x0F;
            more = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            more = 1;
        } else if (c >= 0x80) {
            c = 0xFFFD;
        }
        for (; more > 0 && p < end && (*p & 0xC0) == 0x80; --more)
            c = (c << 6) | (*p++ & 0x3F);
        if (more > 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        each(c);
    }
}

void trimTrailingSpacesFrom(QString& text, qsizetype from) {
    qsizetype end = text.size();
    while (end > from && text.at(end - 1) == u' ')
        --end;
    text.truncate(end);
}

QString capped(QString prefix) {
    if (prefix.size() > kMaxPrefix)
        prefix.truncate(kMaxPrefix);
    return prefix;
}

const char* attribute(const GumboNode* node, const char* name) {
    const GumboAttribute* found = gumbo_get_attribute(&node->v.element.attributes, name);
    return found ? found->value : nullptr;
}

QString attributeText(const GumboNode* node, const char* name) {
    const char* value = attribute(node, name);
    return value ? QString::fromUtf8(value) : QString();
}

bool isHttpUrl(const QString& url) {
    return url.startsWith(u"http://", Qt::CaseInsensitive) ||
           url.startsWith(u"https://", Qt::CaseInsensitive);
}

// ---- The renderer ----

class Renderer {
public:
    Renderer(const QString& baseUrl, QStringView html,
             const std::vector<std::pair<qsizetype, qsizetype>>& runs)
        : m_baseUrl(baseUrl), m_html(html), m_runs(runs) {
        const qsizetype sizeHint = html.size();
        m_out.reserve(sizeHint + sizeHint / 16);
        m_frames.push_back(Frame{QString(), QString(), QString(), false, -1});
    }

    void children(const GumboNode* node, int depth) {
        const GumboVector& list = node->v.element.children;
        for (unsigned i = 0; i < list.length; ++i)
            visit(static_cast<const GumboNode*>(list.data[i]), depth + 1);
    }

    QString finish() {
        flushParagraph();
        if (!m_urls.isEmpty()) {
            if (!m_out.isEmpty())
                m_out += kCrLf + kCrLf;
            m_out += QStringLiteral("Links:");
            for (qsizetype i = 0; i < m_urls.size(); ++i)
                m_out += kCrLf + u'[' + QString::number(i + 1) + QStringLiteral("] ") + m_urls[i];
        }
        return std::move(m_out);
    }

private:
    struct Frame {
        QString first;      // the prefix of the frame's first line (a list item's marker)
        QString cont;       // the prefix of its other lines
        QString markerBase; // a list item's indentation, where lists inside it indent from
        bool isItem;
        qint64 linesAtPush; // lines written when it opened: none since means its first is due
    };
    struct List {
        bool ordered;
        qint64 next;
        QString itemBase;
    };

    void visit(const GumboNode* node, int depth) {
        if (depth > kMaxTreeDepth)
            return;
        switch (node->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE:
            appendUtf8(node->v.text.text);
            return;
        case GUMBO_NODE_ELEMENT:
            element(node, depth);
            return;
        default: // comments, templates
            return;
        }
    }

    void element(const GumboNode* node, int depth) {
        switch (node->v.element.tag) {
        case GUMBO_TAG_SCRIPT:
        case GUMBO_TAG_STYLE:
        case GUMBO_TAG_IFRAME:
        case GUMBO_TAG_FORM:
        case GUMBO_TAG_TEMPLATE:
        case GUMBO_TAG_NOSCRIPT:
        case GUMBO_TAG_HEAD:
        case GUMBO_TAG_TITLE:
        case GUMBO_TAG_SVG:
        case GUMBO_TAG_OBJECT:
        case GUMBO_TAG_EMBED:
        case GUMBO_TAG_SELECT:
        case GUMBO_TAG_TEXTAREA:
        case GUMBO_TAG_BUTTON:
        case GUMBO_TAG_AUDIO:
        case GUMBO_TAG_VIDEO:
        case GUMBO_TAG_CANVAS:
        case GUMBO_TAG_NOEMBED:
        case GUMBO_TAG_NOFRAMES:
        case GUMBO_TAG_FRAMESET:
            return; // no text a reader wants: code, players' fallbacks, controls
        case GUMBO_TAG_BR:
            lineBreak();
            return;
        case GUMBO_TAG_IMG:
        case GUMBO_TAG_IMAGE:
            image(node);
            return;
        case GUMBO_TAG_A:
            link(node, depth);
            return;
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_LISTING:
        case GUMBO_TAG_XMP:
        case GUMBO_TAG_PLAINTEXT:
            preformatted(node, depth);
            return;
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_MENU:
        case GUMBO_TAG_DIR:
            list(node, depth);
            return;
        case GUMBO_TAG_LI:
            listItem(node, depth);
            return;
        case GUMBO_TAG_BLOCKQUOTE:
            quote(node, depth);
            return;
        case GUMBO_TAG_TABLE:
            table(node, depth);
            return;
        case GUMBO_TAG_TR:
            row(node, depth);
            return;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            cell(node, depth);
            return;
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_DD:
            block(node, depth, 1);
            return;
        case GUMBO_TAG_HR:
            block(node, depth, 2);
            return;
        case GUMBO_TAG_P:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_H2:
        case GUMBO_TAG_H3:
        case GUMBO_TAG_H4:
        case GUMBO_TAG_H5:
        case GUMBO_TAG_H6:
        case GUMBO_TAG_HGROUP:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_ADDRESS:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_NAV:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_MAIN:
        case GUMBO_TAG_FIGURE:
        case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_DETAILS:
        case GUMBO_TAG_SUMMARY:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_FIELDSET:
        case GUMBO_TAG_LEGEND:
            block(node, depth, 2);
            return;
        default:
            children(node, depth);
            return;
        }
    }

    // -- Lines and breaks --

    const Frame& top() const { return m_frames.back(); }
    bool firstLineDue(const Frame& frame) const { return frame.linesAtPush == m_lines; }
    const QString& linePrefix() const { return firstLineDue(top()) ? top().first : top().cont; }

    // Inside a list item blocks follow each other line by line, so that items stay together.
    void requestBreak(int level) {
        if (m_itemDepth > 0)
            level = std::min(level, 1);
        m_pendingBreak = std::max(m_pendingBreak, level);
        if (level == 2)
            m_blankDepth = std::min(m_blankDepth, m_frames.size());
    }

    void writeLine(const QString& prefix, QStringView text) {
        if (!m_out.isEmpty()) {
            m_out += kCrLf;
            if (m_pendingBreak == 2) {
                // A blank line inside a quote keeps the quote's mark, without its space.
                const qsizetype from = m_out.size();
                m_out += m_frames[std::min(m_blankDepth, m_frames.size()) - 1].cont;
                trimTrailingSpacesFrom(m_out, from);
                m_out += kCrLf;
            }
        }
        m_pendingBreak = 0;
        m_blankDepth = SIZE_MAX;
        const qsizetype from = m_out.size();
        m_out += prefix;
        m_out += text;
        trimTrailingSpacesFrom(m_out, from);
        ++m_lines;
    }

    // -- Running text --

    void appendChar(char32_t c) {
        if (isHtmlSpace(c) || c == 0xA0) {
            m_space = true;
            return;
        }
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            return; // control characters mean nothing on a caller's screen
        makeRoomInParagraph();
        if (m_space && !m_paragraph.isEmpty())
            m_paragraph += u' ';
        m_space = false;
        appendCodePoint(m_paragraph, c);
        m_wroteText = true;
    }

    // The parser's text, with the stretches that stand-ins hold put back.
    void appendUtf8(const char* text) {
        forEachCodePoint(text, std::strlen(text), [this](char32_t c) {
            if (m_standIn >= 0) {
                if (c >= kStandInDigit0 && c < kStandInDigit0 + 16u &&
                    m_standIn < (qint64(1) << 40)) {
                    m_standIn = m_standIn * 16 + qint64(c - kStandInDigit0);
                    return;
                }
                if (c == kStandInEnd && size_t(m_standIn) < m_runs.size()) {
                    const auto [at, length] = m_runs[size_t(m_standIn)];
                    if (m_pre)
                        m_preText += m_html.mid(at, length);
                    else
                        appendText(m_html.mid(at, length));
                }
                m_standIn = -1;
                return;
            }
            if (c == kStandInStart)
                m_standIn = 0;
            else if (m_pre)
                appendCodePoint(m_preText, c);
            else
                appendChar(c);
        });
    }

    void appendText(QStringView text) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            char32_t c = text[i].unicode();
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text[i], text[i + 1]);
                ++i;
            }
            appendChar(c);
        }
    }

    // A space between two pieces of text that must not run together.
    void softSpace() { m_space = true; }

    // Fills lines from the paragraph and writes them: words are broken only where they are
    // longer than a whole line, and never inside a surrogate pair.
    // A paragraph can be most of a body, and grown by doubling it would for a moment be held
    // about twice over. Past a mebibyte it gets room for the whole body at once.
    void makeRoomInParagraph() {
        constexpr qsizetype kLarge = 1 << 20;
        if (m_paragraph.size() + 4 >= m_paragraph.capacity() && m_paragraph.size() >= kLarge &&
            m_paragraph.capacity() < m_html.size() + 64)
            m_paragraph.reserve(m_html.size() + 64);
    }

    void flushParagraph() {
        m_space = false;
        if (m_paragraph.isEmpty())
            return;
        ++m_flushes;
        const QStringView text(m_paragraph);
        QString line;
        auto write = [&] {
            line.replace(QChar(kGlue), QChar(u' '));
            writeLine(linePrefix(), line);
            line.clear();
        };
        qsizetype at = 0;
        while (at < text.size()) {
            qsizetype end = text.indexOf(u' ', at);
            if (end < 0)
                end = text.size();
            QStringView word = text.mid(at, end - at);
            at = end + 1;
            if (word.isEmpty())
                continue;
            const qsizetype room = kWidth - linePrefix().size();
            if (!line.isEmpty() && line.size() + 1 + word.size() <= room) {
                line += u' ';
                line += word;
                continue;
            }
            if (!line.isEmpty())
                write();
            while (word.size() > kWidth - linePrefix().size()) {
                qsizetype piece = kWidth - linePrefix().size();
                if (word[piece - 1].isHighSurrogate() && word[piece].isLowSurrogate())
                    --piece;
                line = word.left(piece).toString();
                write();
                word = word.mid(piece);
            }
            line = word.toString();
        }
        if (!line.isEmpty())
            write();
        m_paragraph.clear();
    }

    void lineBreak() {
        if (m_cellDepth > 0) {
            softSpace();
        } else if (!m_paragraph.isEmpty()) {
            flushParagraph();
            requestBreak(1);
        } else {
            // A second break in a row: the blank line that a paragraph would give.
            requestBreak(2);
        }
    }

    // -- Elements --

    void block(const GumboNode* node, int depth, int level) {
        if (m_cellDepth > 0) {
            softSpace();
            children(node, depth);
            softSpace();
            return;
        }
        flushParagraph();
        requestBreak(level);
        children(node, depth);
        flushParagraph();
        requestBreak(level);
    }

    void image(const GumboNode* node) {
        const QString alt = attributeText(node, "alt");
        bool any = false;
        for (QChar c : alt)
            any = any || !isHtmlSpace(c.unicode());
        if (!any)
            return;
        appendText(u"[image: ");
        appendText(alt);
        m_space = false;
        appendText(u"]");
    }

    void link(const GumboNode* node, int depth) {
        const qsizetype start = m_paragraph.size();
        const qint64 flushes = m_flushes;
        children(node, depth);
        const char* href = attribute(node, "href");
        if (!href)
            return;
        // Tabs and line breaks inside an address mean nothing, as a browser reads it.
        QString written = QString::fromUtf8(href);
        written.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
        written = trimSpaces(written);
        // An absolute address stays as it is; most links of a feed are.
        const QString url = isHttpUrl(written) ? written : resolveLink(written, m_baseUrl);
        if (!isHttpUrl(url))
            return;
        if (flushes == m_flushes) {
            const QStringView text = trimSpaces(QStringView(m_paragraph).mid(start));
            if (text.isEmpty() || text == url || text == written)
                return; // nothing to point from, or the address is already there
        }
        int& number = m_numbers[url];
        if (number == 0) {
            m_urls.append(url);
            number = int(m_urls.size());
        }
        if (!m_paragraph.isEmpty())
            m_paragraph += QChar(kGlue);
        m_paragraph += u'[' + QString::number(number) + u']';
    }

    void preformatted(const GumboNode* node, int depth) {
        if (m_cellDepth > 0 || m_pre) {
            children(node, depth);
            return;
        }
        flushParagraph();
        requestBreak(2);
        m_pre = true;
        preChildren(node, depth);
        m_pre = false;
        writePreformatted();
        m_preText.clear();
        requestBreak(2);
    }

    // The text of a preformatted block as it stands; line breaks from <br> too.
    void preChildren(const GumboNode* node, int depth) {
        if (depth > kMaxTreeDepth)
            return;
        const GumboVector& list = node->v.element.children;
        for (unsigned i = 0; i < list.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(list.data[i]);
            if (child->type == GUMBO_NODE_ELEMENT) {
                const GumboTag tag = child->v.element.tag;
                if (tag == GUMBO_TAG_BR)
                    m_preText += u'\n';
                else if (tag != GUMBO_TAG_SCRIPT && tag != GUMBO_TAG_STYLE &&
                         tag != GUMBO_TAG_TEMPLATE && tag != GUMBO_TAG_IFRAME)
                    preChildren(child, depth + 1);
            } else if (child->type != GUMBO_NODE_COMMENT) {
                appendUtf8(child->v.text.text);
            }
        }
    }

    // Lines of a preformatted block as they stand (tabs to the next multiple of 8), never
    // broken; empty lines at its ends go and runs of them shrink to one.
    void writePreformatted() {
        const QStringView text(m_preText);
        QString line;
        bool blankDue = false;
        bool any = false;
        qsizetype at = 0;
        while (at <= text.size()) {
            qsizetype end = text.indexOf(u'\n', at);
            if (end < 0)
                end = text.size();
            line.clear();
            for (QChar c : text.mid(at, end - at)) {
                if (c == u'\t')
                    line += QString(8 - line.size() % 8, u' ');
                else if (c.unicode() >= 0x20 && c.unicode() != 0x7F)
                    line += c;
            }
            at = end + 1;
            trimTrailingSpacesFrom(line, 0);
            if (line.isEmpty()) {
                blankDue = any;
                continue;
            }
            if (blankDue)
                writeLine(top().cont, QStringView());
            blankDue = false;
            any = true;
            writeLine(linePrefix(), line);
        }
    }

    void list(const GumboNode* node, int depth) {
        if (m_cellDepth > 0) {
            block(node, depth, 1);
            return;
        }
        const int level = m_itemDepth > 0 ? 1 : 2;
        flushParagraph();
        requestBreak(level);
        qint64 start = 1;
        if (node->v.element.tag == GUMBO_TAG_OL) {
            bool ok = false;
            const qint64 given = trimSpaces(attributeText(node, "start")).toLongLong(&ok);
            if (ok && given > -1000000000 && given < 1000000000)
                start = given;
        }
        // A list inside an item indents two columns further than the item's marker.
        const QString itemBase =
            top().isItem ? capped(top().markerBase + QStringLiteral("  ")) : top().cont;
        m_lists.push_back(List{node->v.element.tag == GUMBO_TAG_OL, start, itemBase});
        children(node, depth);
        m_lists.pop_back();
        flushParagraph();
        requestBreak(level);
    }

    void listItem(const GumboNode* node, int depth) {
        if (m_cellDepth > 0) {
            block(node, depth, 1);
            return;
        }
        flushParagraph();
        requestBreak(1);
        QString marker = QStringLiteral("- ");
        QString base = top().cont;
        if (!m_lists.empty()) {
            List& list = m_lists.back();
            if (list.ordered)
                marker = QString::number(list.next++) + QStringLiteral(". ");
            base = list.itemBase;
        }
        // Deep indentation gives way, the marker never.
        base = capped(base);
        m_frames.push_back(
            Frame{base + marker, base + QString(marker.size(), u' '), base, true, m_lines});
        ++m_itemDepth;
        children(node, depth);
        flushParagraph();
        --m_itemDepth;
        m_frames.pop_back();
        requestBreak(1);
    }

    void quote(const GumboNode* node, int depth) {
        if (m_cellDepth > 0) {
            block(node, depth, 2);
            return;
        }
        flushParagraph();
        requestBreak(2);
        m_frames.push_back(Frame{capped(linePrefix() + QStringLiteral("> ")),
                                 capped(top().cont + QStringLiteral("> ")), QString(), false,
                                 m_lines});
        children(node, depth);
        flushParagraph();
        m_frames.pop_back();
        requestBreak(2);
    }

    void table(const GumboNode* node, int depth) {
        if (m_cellDepth > 0) {
            block(node, depth, 1);
            return;
        }
        block(node, depth, 2);
    }

    void row(const GumboNode* node, int depth) {
        if (m_cellDepth > 0) {
            block(node, depth, 1);
            return;
        }
        flushParagraph();
        requestBreak(1);
        const int cells = m_rowCells;
        m_rowCells = 0;
        m_wroteText = false;
        children(node, depth);
        if (!m_wroteText)
            m_paragraph.clear(); // a row of empty cells says nothing
        flushParagraph();
        m_rowCells = cells;
        requestBreak(1);
    }

    void cell(const GumboNode* node, int depth) {
        if (m_cellDepth > 0) {
            block(node, depth, 1);
            return;
        }
        if (m_rowCells++ > 0) {
            m_paragraph += QStringLiteral(" |");
            m_space = true;
        }
        ++m_cellDepth;
        children(node, depth);
        --m_cellDepth;
    }

    QString m_baseUrl;
    QStringView m_html;
    const std::vector<std::pair<qsizetype, qsizetype>>& m_runs;
    qint64 m_standIn = -1; // the number of the stand-in being read
    QString m_out;
    qint64 m_lines = 0;
    int m_pendingBreak = 0; // 1: the next line starts a new line; 2: after an empty line
    size_t m_blankDepth = SIZE_MAX;
    std::vector<Frame> m_frames;
    std::vector<List> m_lists;
    int m_itemDepth = 0;
    int m_cellDepth = 0;
    int m_rowCells = 0;
    QString m_paragraph;
    bool m_space = false;
    bool m_wroteText = false;
    qint64 m_flushes = 0;
    bool m_pre = false;
    QString m_preText;
    QHash<QString, int> m_numbers;
    QStringList m_urls;
};

// The parser's memory. It allocates many small pieces and frees most of them soon after;
// taking them all from large blocks that go at once is much faster, and lets the tree go
// without the parser's own freeing, which recurses into every child.
class ParserArena {
public:
    ParserArena() = default;
    ParserArena(const ParserArena&) = delete;
    ParserArena& operator=(const ParserArena&) = delete;
    ~ParserArena() {
        for (void* block : m_blocks)
            std::free(block);
    }

    static void* allocate(void* self, size_t size) {
        return static_cast<ParserArena*>(self)->take(size);
    }
    static void release(void*, void*) {}

private:
    static constexpr size_t kBlock = size_t(1) << 20;
    static constexpr size_t kAlign = 16;

    void* take(size_t size) {
        size = (size + kAlign - 1) & ~(kAlign - 1);
        if (size > kBlock / 4)
            return keep(std::malloc(size));
        if (size > m_left) {
            m_next = static_cast<char*>(keep(std::malloc(kBlock)));
            m_left = kBlock;
        }
        void* piece = m_next;
        m_next += size;
        m_left -= size;
        return piece;
    }
    void* keep(void* block) {
        if (!block)
            throw std::bad_alloc();
        m_blocks.push_back(block);
        return block;
    }

    std::vector<void*> m_blocks;
    char* m_next = nullptr;
    size_t m_left = 0;
};

} // namespace

namespace {

QString renderHtml(const QString& html, const QString& baseUrl) {
    const MarkupSkeleton skeleton = markupSkeleton(html);
    Renderer renderer(baseUrl, html, skeleton.runs);
    qsizetype from = 0;
    for (size_t piece = 0; piece <= skeleton.pieces.size(); ++piece) {
        const qsizetype to =
            piece < skeleton.pieces.size() ? skeleton.pieces[piece] : skeleton.markup.size();
        const QByteArray utf8 = QStringView(skeleton.markup).mid(from, to - from).toUtf8();
        from = to;
        ParserArena arena;
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &ParserArena::allocate;
        options.deallocator = &ParserArena::release;
        options.userdata = &arena;
        options.max_errors = 0;
        options.fragment_context = GUMBO_TAG_BODY;
        options.fragment_namespace = GUMBO_NAMESPACE_HTML;
        const GumboOutput* output =
            gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
        renderer.children(output->root, 0);
    }
    return renderer.finish();
}

} // namespace

QString renderReadableBody(QStringView raw, const QString& baseUrl) {
    return renderHtml(htmlOfValue(raw), baseUrl);
}

QString renderReadableBody(QString&& raw, const QString& baseUrl) {
    QString html = htmlOfValue(raw);
    // The value is not needed once decoded: a body can be most of a 32 MiB document.
    raw = QString();
    return renderHtml(html, baseUrl);
}

QString titleFromReadableBody(QStringView body) {
    qsizetype at = 0;
    bool previousEmpty = false;
    while (at < body.size()) {
        qsizetype end = body.indexOf(kCrLf, at);
        if (end < 0)
            end = body.size();
        const QStringView line = body.mid(at, end - at);
        at = end + kCrLf.size();
        if (previousEmpty && line == u"Links:")
            break;
        // The line without references and image marks, spaces run together.
        QString title;
        qsizetype i = 0;
        while (i < line.size()) {
            if (line[i] == u'[') {
                qsizetype j = i + 1;
                while (j < line.size() && line[j].isDigit() && line[j].unicode() < 0x80)
                    ++j;
                qsizetype skipTo = -1;
                // A reference follows a space (or starts a line); "a[0]" is no reference.
                if (j > i + 1 && j < line.size() && line[j] == u']' &&
                    (i == 0 || line[i - 1] == u' '))
                    skipTo = j + 1;
                else if (line.mid(i).startsWith(u"[image: ")) {
                    const qsizetype close = line.indexOf(u']', i);
                    skipTo = close < 0 ? line.size() : close + 1;
                }
                if (skipTo >= 0) {
                    i = skipTo;
                    continue;
                }
            }
            if (line[i] != u' ' || (!title.isEmpty() && !title.endsWith(u' ')))
                title += line[i];
            ++i;
        }
        title = trimSpaces(title);
        previousEmpty = line.isEmpty();
        if (title.isEmpty())
            continue;
        if (title.size() <= kTitleLength)
            return title;
        qsizetype cut = title.lastIndexOf(u' ', kTitleCut - 1);
        if (cut <= 0) {
            cut = kTitleCut;
            if (title[cut - 1].isHighSurrogate() && title[cut].isLowSurrogate())
                --cut;
        }
        return trimSpaces(title.left(cut)) + QStringLiteral("...");
    }
    return QString();
}

} // namespace zeft
