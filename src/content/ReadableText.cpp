#include "ReadableText.h"

#include <QHash>

#include <gumbo.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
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
// A paragraph this long is written while it is filled.
constexpr qsizetype kWriteAhead = qsizetype(1) << 16;
// How many runs ahead of the one being read the addresses of links are looked up.
constexpr int kLookAhead = 6;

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
            const int d = referenceDigit(c.unicode(), hex);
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

constexpr QStringView kCdataOpen = u"<![CDATA[";

// A character of the value that stands in its HTML as it is, whatever follows it.
inline bool keptAsIs(char16_t c) {
    return c >= 0x20 ? c != u'&' && c != u'<' && (c < 0x7F || c >= 0xA0)
                     : c == u'\t' || c == u'\n' || c == u'\f';
}

// Where from `i` on the next character stands that keptAsIs may not keep; `n` when none.
qsizetype nextToLookAt(const char16_t* data, qsizetype i, qsizetype n) {
#if defined(__SSE2__)
    // Eight at a time: below 0x20, "&", "<", or from 0x7F to 0x9F.
    const __m128i below = _mm_set1_epi16(0x1F);
    const __m128i amp = _mm_set1_epi16(u'&');
    const __m128i lt = _mm_set1_epi16(u'<');
    const __m128i del = _mm_set1_epi16(0x7F);
    const __m128i c1 = _mm_set1_epi16(0x20);
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= n; i += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(v, below), zero);
        const __m128i markup = _mm_or_si128(_mm_cmpeq_epi16(v, amp), _mm_cmpeq_epi16(v, lt));
        const __m128i control1 = _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, del), c1), zero);
        const int mask = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(control, markup), control1));
        if (mask != 0)
            return i + __builtin_ctz(unsigned(mask)) / 2;
    }
#endif
    for (; i < n; ++i) {
        if (!keptAsIs(data[i]))
            return i;
    }
    return n;
}

// Where the HTML of the value first differs from the value; its size when nowhere.
qsizetype firstChange(QStringView raw) {
    const auto* data = reinterpret_cast<const char16_t*>(raw.data());
    const qsizetype n = raw.size();
    for (qsizetype i = 0; (i = nextToLookAt(data, i, n)) < n; ++i) {
        const char16_t c = data[i];
        if (keptAsIs(c))
            continue;
        if (c == u'<') {
            if (i + 1 < n && data[i + 1] == u'!' && raw.mid(i).startsWith(kCdataOpen))
                return i;
            continue;
        }
        char32_t code = 0;
        if (c == u'&' && xmlReference(raw, i, code) == 0)
            continue;
        return i;
    }
    return n;
}

// The value as the HTML it holds: CDATA content as it stands, character references decoded once.
// Only called where firstChange finds something.
QString htmlOfValue(QStringView raw, qsizetype first) {
    QString html;
    html.reserve(raw.size());
    const QChar* data = raw.data();
    const qsizetype n = raw.size();
    qsizetype i = first;
    qsizetype run = 0;
    while ((i = nextToLookAt(reinterpret_cast<const char16_t*>(data), i, n)) < n) {
        const char16_t c = data[i].unicode();
        if (c == u'<' && i + 1 < n && data[i + 1] == u'!' && raw.mid(i).startsWith(kCdataOpen)) {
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

bool isHttpUrl(QStringView url) {
    auto lower = [&url](qsizetype i) {
        const char16_t c = url[i].unicode();
        return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
    };
    if (url.size() < 7 || lower(0) != u'h' || lower(1) != u't' || lower(2) != u't' ||
        lower(3) != u'p')
        return false;
    const qsizetype colon = lower(4) == u's' ? 5 : 4;
    return url.size() >= colon + 3 && url[colon] == u':' && url[colon + 1] == u'/' &&
           url[colon + 2] == u'/';
}

// A character of running text that is written as it stands: no space, no control character.
inline bool isPlainText(char16_t c) {
    return c > 0x20 && (c < 0x7F || c > 0xA0);
}

inline bool isTextSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == 0xA0;
}

// The character at text[i] as the parser gives it, written to `to` (one or two code units,
// their number returned): half a surrogate pair becomes "?" on its way to the parser, and the
// parser gives U+FFFD for a noncharacter. `i` moves to the last unit read. For text[i] from
// U+D800 up.
inline int asParserGives(const char16_t* text, qsizetype length, qsizetype& i, char16_t* to) {
    const char16_t c = text[i];
    if (QChar::isHighSurrogate(c) && i + 1 < length && QChar::isLowSurrogate(text[i + 1])) {
        const char32_t code = QChar::surrogateToUcs4(c, text[i + 1]);
        ++i;
        if ((code & 0xFFFE) == 0xFFFE) {
            to[0] = 0xFFFD;
            return 1;
        }
        to[0] = c;
        to[1] = text[i];
        return 2;
    }
    if (QChar::isSurrogate(c))
        to[0] = u'?';
    else if ((c >= 0xFDD0 && c <= 0xFDEF) || c >= 0xFFFE)
        to[0] = 0xFFFD;
    else
        to[0] = c;
    return 1;
}

// The next code point of the parser's UTF-8 text at `p`, which ends with a 0, moving `p` past
// it. A malformed sequence gives U+FFFD.
inline char32_t nextCodePoint(const unsigned char*& p) {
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
    for (; more > 0 && (*p & 0xC0) == 0x80; --more)
        c = (c << 6) | (*p++ & 0x3F);
    if (more > 0 || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    return c;
}

// UTF-16 text that grows at its end and is written through a pointer: the paragraph being
// filled and the text of a preformatted block. Cleared, it keeps its room unless that is large.
class TextBuffer {
public:
    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer() { std::free(m_data); }

    // Where the text a body can be sized to at most; past a mebibyte the buffer gets room for
    // that much at once instead of growing by doubling, which would for a moment hold a long
    // paragraph about twice over.
    void setSizeHint(qsizetype hint) { m_hint = hint; }

    const char16_t* data() const { return m_data; }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    QStringView view() const { return QStringView(m_data, m_size); }
    QStringView mid(qsizetype from) const { return QStringView(m_data + from, m_size - from); }

    // Room for `more` characters after the text; returns where they go.
    char16_t* room(qsizetype more) {
        if (m_size + more > m_capacity)
            grow(m_size + more);
        return m_data + m_size;
    }
    void setEnd(const char16_t* end) { m_size = end - m_data; }
    void append(char16_t c) { *room(1) = c, ++m_size; }
    void append(const char16_t* text, qsizetype length) {
        if (length > 0) {
            std::memcpy(room(length), text, size_t(length) * sizeof(char16_t));
            m_size += length;
        }
    }
    void append(QStringView text) {
        append(reinterpret_cast<const char16_t*>(text.data()), text.size());
    }
    void appendCodePoint(char32_t code) {
        char16_t* at = room(2);
        if (QChar::requiresSurrogates(code)) {
            at[0] = QChar::highSurrogate(code);
            at[1] = QChar::lowSurrogate(code);
            m_size += 2;
        } else {
            at[0] = char16_t(code);
            m_size += 1;
        }
    }
    // Drops the first `count` characters.
    void removeFront(qsizetype count) {
        if (count > 0) {
            std::memmove(m_data, m_data + count, size_t(m_size - count) * sizeof(char16_t));
            m_size -= count;
        }
    }
    void clear() {
        m_size = 0;
        if (m_capacity > kKeep) {
            std::free(m_data);
            m_data = nullptr;
            m_capacity = 0;
        }
    }

private:
    static constexpr qsizetype kKeep = qsizetype(1) << 16;
    static constexpr qsizetype kLarge = qsizetype(1) << 20;

    void grow(qsizetype needed) {
        qsizetype capacity = std::max<qsizetype>({needed, 2 * m_capacity, 256});
        if (m_size >= kLarge && m_capacity < m_hint + 64)
            capacity = std::max(needed, m_hint + 64);
        auto* data = static_cast<char16_t*>(std::realloc(m_data, size_t(capacity) * 2));
        if (!data)
            throw std::bad_alloc();
        m_data = data;
        m_capacity = capacity;
    }

    char16_t* m_data = nullptr;
    qsizetype m_size = 0;
    qsizetype m_capacity = 0;
    qsizetype m_hint = 0;
};

// The http(s) addresses that links point to, each numbered once in the order of first use.
class LinkNumbers {
public:
    // The number of `url`, given one if it is new.
    int number(QStringView url) {
        if (m_slots.empty())
            m_slots.assign(64, Slot{0, -1});
        const quint32 hash = quint32(qHash(url));
        const size_t mask = m_slots.size() - 1;
        size_t at = hash & mask;
        for (; m_slots[at].index >= 0; at = (at + 1) & mask) {
            const Slot slot = m_slots[at];
            if (slot.hash == hash && this->url(size_t(slot.index)) == url)
                return slot.index + 1;
        }
        m_slots[at] = Slot{hash, int(m_urls.size())};
        m_urls.emplace_back(m_text.size(), url.size());
        m_text.append(url);
        if (m_urls.size() * 2 > m_slots.size())
            rehash();
        return int(m_urls.size());
    }

    // Brings the table's slot for `url` into the cache.
    void prefetch(QStringView url) const {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[quint32(qHash(url)) & (m_slots.size() - 1)]);
    }

    size_t size() const { return m_urls.size(); }
    QStringView url(size_t index) const {
        return QStringView(m_text.data() + m_urls[index].first, m_urls[index].second);
    }

private:
    // A slot holds the hash beside the number, so that most probes read nothing else.
    struct Slot {
        quint32 hash;
        int index;
    };

    void rehash() {
        std::vector<Slot> table(m_slots.size() * 2, Slot{0, -1});
        const size_t mask = table.size() - 1;
        for (const Slot& slot : m_slots) {
            if (slot.index < 0)
                continue;
            size_t at = slot.hash & mask;
            while (table[at].index >= 0)
                at = (at + 1) & mask;
            table[at] = slot;
        }
        m_slots.swap(table);
    }

    std::vector<Slot> m_slots;
    std::vector<std::pair<qsizetype, qsizetype>> m_urls; // in m_text
    TextBuffer m_text;
};

// Writes `number` in decimal at `to`; returns the end.
char16_t* writeNumber(char16_t* to, qint64 number) {
    char16_t digits[24];
    int count = 0;
    const bool negative = number < 0;
    quint64 rest = negative ? quint64(0) - quint64(number) : quint64(number);
    do {
        digits[count++] = char16_t(u'0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (negative)
        *to++ = u'-';
    while (count > 0)
        *to++ = digits[--count];
    return to;
}

// ---- The renderer ----

class Renderer {
public:
    Renderer(const QString& baseUrl, QStringView html) : m_baseUrl(baseUrl), m_html(html) {
        const qsizetype sizeHint = html.size();
        m_out.reserve(sizeHint + sizeHint / 16);
        m_paragraph.setSizeHint(sizeHint);
        m_preText.setSizeHint(sizeHint);
        m_frames.push_back(Frame{QString(), QString(), QString(), false, -1});
    }

    // The tree of one piece of the skeleton, whose stand-ins hold `runs`.
    void renderPiece(const GumboNode* root, const std::vector<StandInRun>& runs) {
        m_runs = &runs;
        m_standIn = -1;
        children(root, 0);
        m_runs = nullptr;
    }

    void children(const GumboNode* node, int depth) {
        const GumboVector& list = node->v.element.children;
        for (unsigned i = 0; i < list.length; ++i)
            visit(static_cast<const GumboNode*>(list.data[i]), depth + 1);
    }

    QString finish() {
        flushParagraph();
        if (m_links.size() > 0) {
            if (!m_out.isEmpty())
                m_out += QStringLiteral("\r\n\r\n");
            m_out += QStringLiteral("Links:");
            for (size_t i = 0; i < m_links.size(); ++i) {
                char16_t head[32] = {u'\r', u'\n', u'['};
                char16_t* end = writeNumber(head + 3, qint64(i) + 1);
                *end++ = u']';
                *end++ = u' ';
                m_out.append(reinterpret_cast<const QChar*>(head), end - head);
                m_out += m_links.url(i);
            }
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

    // Starts a line: the line end before it, an empty line if one is due, and its prefix.
    // Returns where the line starts in the output, for endLine.
    qsizetype beginLine(const QString& prefix) {
        if (!m_out.isEmpty()) {
            m_out += u'\r';
            m_out += u'\n';
            if (m_pendingBreak == 2) {
                // A blank line inside a quote keeps the quote's mark, without its space.
                const qsizetype from = m_out.size();
                m_out += m_frames[std::min(m_blankDepth, m_frames.size()) - 1].cont;
                trimTrailingSpacesFrom(m_out, from);
                m_out += u'\r';
                m_out += u'\n';
            }
        }
        m_pendingBreak = 0;
        m_blankDepth = SIZE_MAX;
        const qsizetype from = m_out.size();
        m_out += prefix;
        return from;
    }

    void endLine(qsizetype from) {
        trimTrailingSpacesFrom(m_out, from);
        ++m_lines;
    }

    void writeLine(const QString& prefix, QStringView text) {
        const qsizetype from = beginLine(prefix);
        m_out += text;
        endLine(from);
    }

    // -- Running text --

    void appendChar(char32_t c) {
        if (isHtmlSpace(c) || c == 0xA0) {
            m_space = true;
            return;
        }
        if (c < 0x20 || (c >= 0x7F && c < 0xA0))
            return; // control characters mean nothing on a caller's screen
        if (m_space && !m_paragraph.isEmpty())
            m_paragraph.append(u' ');
        m_space = false;
        m_paragraph.appendCodePoint(c);
        m_wroteText = true;
    }

    // Running text: runs of spaces become one space between words, control characters go.
    // Running text of the input, which reads as the parser would give it.
    void appendText(const char16_t* text, qsizetype length) {
        if (m_pre) {
            char16_t* to = m_preText.room(length);
            for (qsizetype i = 0; i < length; ++i) {
                const char16_t c = text[i];
                if (c == u'\r') {
                    // The parser makes a line feed of a carriage return (a reference gives one).
                    if (i + 1 >= length || text[i + 1] != u'\n')
                        *to++ = u'\n';
                } else if (c < 0xD800) {
                    *to++ = c;
                } else {
                    to += asParserGives(text, length, i, to);
                }
            }
            m_preText.setEnd(to);
            return;
        }
        // A long stretch goes in parts, so that the paragraph can be written while it grows.
        while (length > kWriteAhead) {
            qsizetype part = kWriteAhead;
            if (QChar::isHighSurrogate(text[part - 1]))
                ++part;
            appendText(text, part);
            text += part;
            length -= part;
        }
        writeAheadIfLong();
        char16_t* const start = m_paragraph.room(length + 1);
        char16_t* to = start;
        const bool wasEmpty = m_paragraph.isEmpty();
        bool space = m_space;
        for (qsizetype i = 0; i < length; ++i) {
            const char16_t c = text[i];
            if (isPlainText(c)) {
                if (space && (!wasEmpty || to != start))
                    *to++ = u' ';
                space = false;
                if (c < 0xD800)
                    *to++ = c;
                else
                    to += asParserGives(text, length, i, to);
            } else if (isTextSpace(c)) {
                space = true;
            }
        }
        if (to != start)
            m_wroteText = true;
        m_space = space;
        m_paragraph.setEnd(to);
    }
    void appendText(QStringView text) {
        appendText(reinterpret_cast<const char16_t*>(text.data()), text.size());
    }

    // The parser's text, with the stretches that stand-ins hold put back.
    void appendUtf8(const char* text) {
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        while (*p != 0) {
            if (m_standIn < 0) {
                // Plain ASCII as long as it goes, the common case.
                const auto* ascii = p;
                while (*ascii != 0 && *ascii < 0x80)
                    ++ascii;
                if (ascii != p) {
                    appendAscii(p, ascii);
                    p = ascii;
                    continue;
                }
            }
            codePoint(nextCodePoint(p));
        }
    }

    void appendAscii(const unsigned char* from, const unsigned char* to) {
        const qsizetype length = to - from;
        if (m_pre) {
            char16_t* at = m_preText.room(length);
            for (const unsigned char* p = from; p < to; ++p)
                *at++ = *p;
            m_preText.setEnd(at);
            return;
        }
        writeAheadIfLong();
        char16_t* const start = m_paragraph.room(length + 1);
        char16_t* out = start;
        const bool wasEmpty = m_paragraph.isEmpty();
        bool space = m_space;
        for (const unsigned char* p = from; p < to; ++p) {
            const unsigned char c = *p;
            if (c > 0x20 && c < 0x7F) {
                if (space && (!wasEmpty || out != start))
                    *out++ = u' ';
                space = false;
                *out++ = c;
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                space = true;
            }
        }
        if (out != start)
            m_wroteText = true;
        m_space = space;
        m_paragraph.setEnd(out);
    }

    void codePoint(char32_t c) {
        if (m_standIn >= 0) {
            if (c >= kStandInDigit0 && c < char32_t(kStandInDigit0 + kStandInBase)) {
                m_standIn = m_standIn * kStandInBase + qint64(c - kStandInDigit0);
                if (--m_standInDigits == 0) {
                    if (size_t(m_standIn) < m_runs->size())
                        standIn(size_t(m_standIn));
                    m_standIn = -1;
                }
                return;
            }
            m_standIn = -1;
            return;
        }
        if (c == kStandInStart2 || c == kStandInStart3) {
            m_standIn = 0;
            m_standInDigits = c == kStandInStart2 ? 2 : 3;
        } else if (m_pre)
            m_preText.appendCodePoint(c);
        else
            appendChar(c);
    }

    // The runs a stand-in holds, in order. The numbers of the addresses of the links a few
    // runs ahead are looked up in advance, as the table of a body with many links is mostly
    // out of the cache.
    void standIn(size_t number) {
        const std::vector<StandInRun>& runs = *m_runs;
        size_t ahead = number;
        bool more = true;
        for (int i = 0; i < kLookAhead && more; ++i)
            more = lookAhead(runs, ahead);
        for (;;) {
            const StandInRun& run = runs[number];
            standInRun(run, number);
            if (!run.continues())
                return;
            number += run.kind() == StandInRun::Link ? 2 : 1;
            if (number >= runs.size())
                return;
            if (more)
                more = lookAhead(runs, ahead);
        }
    }

    // Prepares the lookup of the address of the run at `ahead` if it is a link; moves on to the
    // run after it, and tells whether the stand-in holds one.
    bool lookAhead(const std::vector<StandInRun>& runs, size_t& ahead) {
        if (ahead >= runs.size())
            return false;
        const StandInRun& run = runs[ahead];
        if (run.kind() == StandInRun::Link) {
            const StandInRun& href = runs[ahead + 1];
            if (href.at() >= 0 && href.kind() == StandInRun::Text)
                m_links.prefetch(trimSpaces(m_html.mid(href.at(), href.length())));
            ahead += 2;
        } else {
            ahead += 1;
        }
        return run.continues();
    }

    void standInRun(const StandInRun& run, size_t number) {
        switch (run.kind()) {
        case StandInRun::Text:
            appendText(m_html.mid(run.at(), run.length()));
            return;
        case StandInRun::Link: {
            // A link of plain text; inside a preformatted block its text alone.
            const qsizetype start = m_paragraph.size();
            const qint64 flushes = m_flushes;
            ++m_linkDepth;
            appendText(m_html.mid(run.at(), run.length()));
            --m_linkDepth;
            const StandInRun& href = (*m_runs)[number + 1];
            if (m_pre || href.at() < 0)
                return;
            const QStringView written = m_html.mid(href.at(), href.length());
            if (href.kind() == StandInRun::Character)
                reference(start, flushes, withCommonReferencesRead(written));
            else
                reference(start, flushes, written);
            return;
        }
        case StandInRun::Image:
            if (!m_pre && run.at() >= 0)
                imageText(m_html.mid(run.at(), run.length()));
            return;
        case StandInRun::Character:
            if (m_pre)
                m_preText.appendCodePoint(char32_t(run.length()));
            else
                appendChar(char32_t(run.length()));
            return;
        }
    }

    // A value with its common references read; every other "&" stands as it is.
    static QString withCommonReferencesRead(QStringView value) {
        QString text;
        text.reserve(value.size());
        for (qsizetype i = 0; i < value.size(); ++i) {
            qsizetype length = 0;
            const char32_t code =
                value[i] == u'&' ? commonReference(value, i, value.size(), length) : 0;
            if (code == 0) {
                text += value[i];
            } else if (QChar::requiresSurrogates(code)) {
                text += QChar(QChar::highSurrogate(code));
                text += QChar(QChar::lowSurrogate(code));
                i += length - 1;
            } else {
                text += QChar(char16_t(code));
                i += length - 1;
            }
        }
        return text;
    }

    // A space between two pieces of text that must not run together.
    void softSpace() { m_space = true; }

    // Fills lines from the paragraph and writes them: words are broken only where they are
    // longer than a whole line, and never inside a surrogate pair.
    void flushParagraph() {
        m_space = false;
        writeLines(false);
    }

    // A long paragraph (a body of plain text can be one) is written while it is filled, as far
    // as the text still to come cannot change it, so that it is never held whole. Not while a
    // link's text is being read (its reference looks back at it) or inside a table's row.
    void writeAheadIfLong() {
        if (m_paragraph.size() >= kWriteAhead && m_linkDepth == 0 && m_cellDepth == 0 &&
            m_rowCells == 0)
            writeLines(true);
    }

    // Writes the lines of the paragraph; with `partial` all but the line being filled, which
    // stays in the paragraph: a line ends where the next word does not fit, and a word that
    // may still grow only fits less. The words of a line go to the output as one stretch of
    // the paragraph where single spaces part them.
    void writeLines(bool partial) {
        if (m_paragraph.isEmpty())
            return;
        if (!partial)
            ++m_flushes;
        const char16_t* const text = m_paragraph.data();
        const qsizetype size = m_paragraph.size();
        qsizetype lineFrom = -1; // where the line being filled starts in the paragraph
        qsizetype lineTo = 0;
        qsizetype lineLength = 0;
        qsizetype room = 0;
        bool gaps = false; // more than one space between two of its words
        qsizetype at = 0;
        while (at < size) {
            qsizetype end = at;
            while (end < size && text[end] != u' ')
                ++end;
            qsizetype word = at;
            qsizetype length = end - at;
            at = end + 1;
            if (length == 0)
                continue;
            if (lineFrom >= 0 && lineLength + 1 + length <= room) {
                gaps = gaps || word != lineTo + 1;
                lineTo = word + length;
                lineLength += 1 + length;
                continue;
            }
            if (lineFrom >= 0)
                writeLineOfWords(text, lineFrom, lineTo, gaps);
            while (length > kWidth - linePrefix().size()) {
                qsizetype piece = kWidth - linePrefix().size();
                if (QChar::isHighSurrogate(text[word + piece - 1]) &&
                    QChar::isLowSurrogate(text[word + piece]))
                    --piece;
                const qsizetype from = beginLine(linePrefix());
                writeWords(text + word, piece);
                endLine(from);
                word += piece;
                length -= piece;
            }
            room = kWidth - linePrefix().size();
            lineFrom = word;
            lineTo = word + length;
            lineLength = length;
            gaps = false;
        }
        if (partial) {
            if (lineFrom > 0)
                m_paragraph.removeFront(lineFrom);
            return;
        }
        if (lineFrom >= 0)
            writeLineOfWords(text, lineFrom, lineTo, gaps);
        m_paragraph.clear();
        m_glued = false;
    }

    void writeLineOfWords(const char16_t* text, qsizetype from, qsizetype to, bool gaps) {
        const qsizetype start = beginLine(linePrefix());
        if (!gaps) {
            writeWords(text + from, to - from);
        } else {
            for (qsizetype at = from; at < to;) {
                while (text[at] == u' ')
                    ++at;
                qsizetype end = at;
                while (end < to && text[end] != u' ')
                    ++end;
                if (at != from)
                    m_out += u' ';
                writeWords(text + at, end - at);
                at = end;
            }
        }
        endLine(start);
    }

    // Words of the paragraph to the output; the glue of a reference is a space once written.
    void writeWords(const char16_t* text, qsizetype length) {
        const qsizetype from = m_out.size();
        m_out.append(reinterpret_cast<const QChar*>(text), length);
        if (m_glued) {
            QChar* data = m_out.data();
            for (qsizetype i = from; i < m_out.size(); ++i) {
                if (data[i].unicode() == kGlue)
                    data[i] = u' ';
            }
        }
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
        const char* alt = attribute(node, "alt");
        if (alt)
            imageText(QString::fromUtf8(alt));
    }

    void imageText(QStringView alt) {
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
        ++m_linkDepth;
        children(node, depth);
        --m_linkDepth;
        const char* href = attribute(node, "href");
        if (!href)
            return;
        reference(start, flushes, QString::fromUtf8(href));
    }

    // The reference after a link's text, which started at `start` of the paragraph when the
    // paragraph had been written `flushes` times; `written` is the address as the link has it.
    void reference(qsizetype start, qint64 flushes, QStringView written) {
        // Tabs and line breaks inside an address mean nothing, as a browser reads it.
        auto meansNothing = [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; };
        QString cleaned;
        if (std::any_of(written.begin(), written.end(), meansNothing)) {
            cleaned = written.toString();
            cleaned.removeIf(meansNothing);
            written = cleaned;
        }
        const QStringView trimmed = trimSpaces(written);
        // An absolute address stays as it is; most links of a feed are.
        QString resolved;
        QStringView url = trimmed;
        if (!isHttpUrl(trimmed)) {
            resolved = resolveLink(trimmed.toString(), m_baseUrl);
            if (!isHttpUrl(resolved))
                return;
            url = resolved;
        }
        if (flushes == m_flushes) {
            const QStringView text = trimSpaces(m_paragraph.mid(start));
            if (text.isEmpty() || text == url || text == trimmed)
                return; // nothing to point from, or the address is already there
        }
        const int number = m_links.number(url);
        char16_t* to = m_paragraph.room(32);
        if (!m_paragraph.isEmpty()) {
            *to++ = kGlue;
            m_glued = true;
        }
        *to++ = u'[';
        to = writeNumber(to, number);
        *to++ = u']';
        m_paragraph.setEnd(to);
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
                    m_preText.append(u'\n');
                else if (tag != GUMBO_TAG_SCRIPT && tag != GUMBO_TAG_STYLE &&
                         tag != GUMBO_TAG_TEMPLATE && tag != GUMBO_TAG_IFRAME)
                    preChildren(child, depth + 1);
            } else if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_CDATA ||
                       child->type == GUMBO_NODE_WHITESPACE) {
                // A template is no text: what it holds is shown only by script.
                appendUtf8(child->v.text.text);
            }
        }
    }

    // Lines of a preformatted block as they stand (tabs to the next multiple of 8), never
    // broken; empty lines at its ends go and runs of them shrink to one.
    void writePreformatted() {
        const char16_t* const text = m_preText.data();
        const qsizetype size = m_preText.size();
        bool blankDue = false;
        bool any = false;
        qsizetype at = 0;
        while (at <= size) {
            qsizetype end = at;
            while (end < size && text[end] != u'\n')
                ++end;
            m_line.clear();
            for (qsizetype i = at; i < end; ++i) {
                const char16_t c = text[i];
                if (c == u'\t') {
                    for (qsizetype n = 8 - m_line.size() % 8; n > 0; --n)
                        m_line.push_back(u' ');
                } else if (c >= 0x20 && c != 0x7F) {
                    m_line.push_back(c);
                }
            }
            at = end + 1;
            while (!m_line.empty() && m_line.back() == u' ')
                m_line.pop_back();
            if (m_line.empty()) {
                blankDue = any;
                continue;
            }
            if (blankDue)
                writeLine(top().cont, QStringView());
            blankDue = false;
            any = true;
            writeLine(linePrefix(), QStringView(m_line.data(), qsizetype(m_line.size())));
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
        QString itemBase = top().cont;
        if (top().isItem) {
            if (!m_nestedBase.made || m_nestedBase.itemBase != top().markerBase) {
                m_nestedBase.made = true;
                m_nestedBase.itemBase = top().markerBase;
                m_nestedBase.listBase = capped(top().markerBase + QStringLiteral("  "));
            }
            itemBase = m_nestedBase.listBase;
        }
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
        // Deep indentation gives way, the marker never. Items of a list mostly share their
        // prefixes, which are made once.
        base = capped(base);
        if (!m_itemPrefixes.made || m_itemPrefixes.base != base ||
            m_itemPrefixes.marker != marker) {
            m_itemPrefixes.made = true;
            m_itemPrefixes.first = base + marker;
            m_itemPrefixes.cont = base + QString(marker.size(), u' ');
            m_itemPrefixes.base = base;
            m_itemPrefixes.marker = marker;
        }
        m_frames.push_back(Frame{m_itemPrefixes.first, m_itemPrefixes.cont, base, true, m_lines});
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
        if (!m_wroteText) {
            m_paragraph.clear(); // a row of empty cells says nothing
            m_glued = false;
        }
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
            m_paragraph.append(u" |");
            m_space = true;
        }
        ++m_cellDepth;
        children(node, depth);
        --m_cellDepth;
    }

    QString m_baseUrl;
    QStringView m_html;
    const std::vector<StandInRun>* m_runs = nullptr; // of the piece being rendered
    qint64 m_standIn = -1;                           // the number of the stand-in being read
    int m_standInDigits = 0;                         // its digits still to come
    QString m_out;
    qint64 m_lines = 0;
    int m_pendingBreak = 0; // 1: the next line starts a new line; 2: after an empty line
    size_t m_blankDepth = SIZE_MAX;
    std::vector<Frame> m_frames;
    std::vector<List> m_lists;
    int m_itemDepth = 0;
    int m_cellDepth = 0;
    int m_rowCells = 0;
    TextBuffer m_paragraph;
    int m_linkDepth = 0; // links whose text is being read
    struct {
        bool made = false;
        QString base, marker, first, cont;
    } m_itemPrefixes; // of the last list item
    struct {
        bool made = false;
        QString itemBase, listBase;
    } m_nestedBase;       // an item's indentation and that of the lists in it
    bool m_glued = false; // the paragraph holds a reference's glue
    bool m_space = false;
    bool m_wroteText = false;
    qint64 m_flushes = 0;
    bool m_pre = false;
    TextBuffer m_preText;
    std::vector<char16_t> m_line; // a line of a preformatted block
    LinkNumbers m_links;
};

// The parser's memory. It allocates many small pieces and frees most of them soon after;
// taking them all from large blocks that go at once is much faster, and lets the tree go
// without the parser's own freeing, which recurses into every child. The parser reads some of
// its memory before it writes it, so every piece is handed out zeroed; the blocks serve one
// piece of the body after the other, zeroed again where they were used.
class ParserArena {
public:
    ParserArena() = default;
    ParserArena(const ParserArena&) = delete;
    ParserArena& operator=(const ParserArena&) = delete;
    ~ParserArena() {
        reset();
        for (void* block : m_blocks)
            std::free(block);
    }

    static void* allocate(void* self, size_t size) {
        return static_cast<ParserArena*>(self)->take(size);
    }
    static void release(void*, void*) {}

    // Everything handed out goes at once.
    void reset() {
        for (void* large : m_large)
            std::free(large);
        m_large.clear();
        m_dirty = std::max(m_dirty, m_used);
        m_used = 0;
        m_next = nullptr;
        m_zeroed = nullptr;
        m_left = 0;
    }

private:
    static constexpr size_t kBlock = size_t(1) << 20;
    static constexpr size_t kAlign = 16;

    void* take(size_t size) {
        size = (size + kAlign - 1) & ~(kAlign - 1);
        if (size > kBlock / 4) {
            void* large = std::calloc(1, size);
            if (!large)
                throw std::bad_alloc();
            m_large.push_back(large);
            return large;
        }
        if (size > m_left) {
            if (m_used == m_blocks.size()) {
                void* block = std::calloc(1, kBlock);
                if (!block)
                    throw std::bad_alloc();
                m_blocks.push_back(block);
            }
            m_next = static_cast<char*>(m_blocks[m_used]);
            // A block used before is zeroed again just ahead of what is handed out, while
            // that is still in the cache.
            m_zeroed = m_used < m_dirty ? m_next : m_next + kBlock;
            ++m_used;
            m_left = kBlock;
        }
        if (m_next + size > m_zeroed) {
            const size_t ahead = std::min(std::max(size, kZeroAhead), m_left);
            std::memset(m_zeroed, 0, size_t(m_next + ahead - m_zeroed));
            m_zeroed = m_next + ahead;
        }
        void* piece = m_next;
        m_next += size;
        m_left -= size;
        return piece;
    }

    static constexpr size_t kZeroAhead = size_t(1) << 14;

    std::vector<void*> m_blocks; // the first m_used in use, the first m_dirty used before
    size_t m_dirty = 0;
    char* m_zeroed = nullptr; // the current block is zero from m_next up to here
    size_t m_used = 0;
    std::vector<void*> m_large;
    char* m_next = nullptr;
    size_t m_left = 0;
};

} // namespace

namespace {

QString renderHtml(QStringView html, const QString& baseUrl) {
    Renderer renderer(baseUrl, html);
    ParserArena arena;
    markupSkeleton(html, [&](QStringView markup, const std::vector<StandInRun>& runs) {
        const QByteArray utf8 = markup.toUtf8();
        arena.reset();
        GumboOptions options = kGumboDefaultOptions;
        options.allocator = &ParserArena::allocate;
        options.deallocator = &ParserArena::release;
        options.userdata = &arena;
        options.max_errors = 0;
        options.fragment_context = GUMBO_TAG_BODY;
        options.fragment_namespace = GUMBO_NAMESPACE_HTML;
        const GumboOutput* output =
            gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
        renderer.renderPiece(output->root, runs);
    });
    return renderer.finish();
}

} // namespace

QString renderReadableBody(QStringView raw, const QString& baseUrl) {
    // Most values hold no reference, CDATA or control character: their HTML is the value.
    const qsizetype first = firstChange(raw);
    if (first == raw.size())
        return renderHtml(raw, baseUrl);
    return renderHtml(htmlOfValue(raw, first), baseUrl);
}

QString renderReadableBody(QString&& raw, const QString& baseUrl) {
    const qsizetype first = firstChange(raw);
    if (first == raw.size())
        return renderHtml(raw, baseUrl);
    QString html = htmlOfValue(raw, first);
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
