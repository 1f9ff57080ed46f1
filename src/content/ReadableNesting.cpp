#include "ReadableNesting.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <cstring>
#include <gumbo.h>
#include <initializer_list>
#include <vector>

namespace zeft {

namespace {

// The kinds of "in scope" tests the parser makes; each names the elements that end the search
// down its stack of open elements.
enum ScopeKind { kSpecial, kGeneric, kButton, kListItem, kTable, kItemBlocker, kScopeKinds };

enum Flag : uint32_t {
    kVoid = 1u << 0,
    kFormatting = 1u << 1,
    kRawText = 1u << 2,
    kIgnoredStart = 1u << 3, // html, body, head, frameset: merged or ignored inside a body
    kClosesParagraph = 1u << 4,
    kEndInScope = 1u << 5, // its end tag closes it when it is in (generic) scope
    kForeignRoot = 1u << 6,
    kTransparent = 1u << 7, // phrasing that changes nothing in the readable text
    kBoundaryShift = 8,     // bit kBoundaryShift + kind: a boundary of that scope kind
};

using Tags = std::initializer_list<GumboTag>;

const std::array<uint32_t, GUMBO_TAG_LAST + 1>& tagFlags() {
    static const std::array<uint32_t, GUMBO_TAG_LAST + 1> flags = [] {
        std::array<uint32_t, GUMBO_TAG_LAST + 1> f{};
        auto set = [&f](Tags tags, uint32_t bits) {
            for (GumboTag tag : tags)
                f[tag] |= bits;
        };
        auto boundary = [](ScopeKind kind) { return 1u << (int(kBoundaryShift) + int(kind)); };
        set({GUMBO_TAG_AREA, GUMBO_TAG_BASE, GUMBO_TAG_BASEFONT, GUMBO_TAG_BGSOUND, GUMBO_TAG_BR,
             GUMBO_TAG_COL, GUMBO_TAG_EMBED, GUMBO_TAG_FRAME, GUMBO_TAG_HR, GUMBO_TAG_IMG,
             GUMBO_TAG_IMAGE, GUMBO_TAG_INPUT, GUMBO_TAG_KEYGEN, GUMBO_TAG_LINK, GUMBO_TAG_META,
             GUMBO_TAG_PARAM, GUMBO_TAG_SOURCE, GUMBO_TAG_TRACK, GUMBO_TAG_WBR},
            kVoid);
        set({GUMBO_TAG_A, GUMBO_TAG_B, GUMBO_TAG_BIG, GUMBO_TAG_CODE, GUMBO_TAG_EM, GUMBO_TAG_FONT,
             GUMBO_TAG_I, GUMBO_TAG_NOBR, GUMBO_TAG_S, GUMBO_TAG_SMALL, GUMBO_TAG_STRIKE,
             GUMBO_TAG_STRONG, GUMBO_TAG_TT, GUMBO_TAG_U},
            kFormatting);
        set({GUMBO_TAG_SCRIPT, GUMBO_TAG_STYLE, GUMBO_TAG_TEXTAREA, GUMBO_TAG_TITLE, GUMBO_TAG_XMP,
             GUMBO_TAG_IFRAME, GUMBO_TAG_NOEMBED, GUMBO_TAG_NOFRAMES},
            kRawText);
        set({GUMBO_TAG_HTML, GUMBO_TAG_BODY, GUMBO_TAG_HEAD, GUMBO_TAG_FRAMESET}, kIgnoredStart);
        set({GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE,  GUMBO_TAG_ASIDE,      GUMBO_TAG_BLOCKQUOTE,
             GUMBO_TAG_CENTER,  GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,        GUMBO_TAG_DIV,
             GUMBO_TAG_DL,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION, GUMBO_TAG_FIGURE,
             GUMBO_TAG_FOOTER,  GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,     GUMBO_TAG_MAIN,
             GUMBO_TAG_MENU,    GUMBO_TAG_NAV,      GUMBO_TAG_OL,         GUMBO_TAG_P,
             GUMBO_TAG_SECTION, GUMBO_TAG_SUMMARY,  GUMBO_TAG_UL,         GUMBO_TAG_H1,
             GUMBO_TAG_PRE,     GUMBO_TAG_LISTING,  GUMBO_TAG_FORM,       GUMBO_TAG_PLAINTEXT,
             GUMBO_TAG_XMP,     GUMBO_TAG_LI,       GUMBO_TAG_DD,         GUMBO_TAG_DT,
             GUMBO_TAG_HR},
            kClosesParagraph);
        set({GUMBO_TAG_ADDRESS, GUMBO_TAG_ARTICLE, GUMBO_TAG_ASIDE,    GUMBO_TAG_BLOCKQUOTE,
             GUMBO_TAG_BUTTON,  GUMBO_TAG_CENTER,  GUMBO_TAG_DETAILS,  GUMBO_TAG_DIR,
             GUMBO_TAG_DIV,     GUMBO_TAG_DL,      GUMBO_TAG_FIELDSET, GUMBO_TAG_FIGCAPTION,
             GUMBO_TAG_FIGURE,  GUMBO_TAG_FOOTER,  GUMBO_TAG_HEADER,   GUMBO_TAG_HGROUP,
             GUMBO_TAG_LISTING, GUMBO_TAG_MAIN,    GUMBO_TAG_MENU,     GUMBO_TAG_NAV,
             GUMBO_TAG_OL,      GUMBO_TAG_PRE,     GUMBO_TAG_SECTION,  GUMBO_TAG_SUMMARY,
             GUMBO_TAG_UL,      GUMBO_TAG_APPLET,  GUMBO_TAG_MARQUEE,  GUMBO_TAG_OBJECT,
             GUMBO_TAG_DD,      GUMBO_TAG_DT,      GUMBO_TAG_H1,       GUMBO_TAG_TEMPLATE},
            kEndInScope);
        set({GUMBO_TAG_SVG, GUMBO_TAG_MATH}, kForeignRoot);
        set({GUMBO_TAG_SPAN, GUMBO_TAG_EM,      GUMBO_TAG_STRONG, GUMBO_TAG_B,    GUMBO_TAG_I,
             GUMBO_TAG_U,    GUMBO_TAG_S,       GUMBO_TAG_SMALL,  GUMBO_TAG_BIG,  GUMBO_TAG_FONT,
             GUMBO_TAG_CODE, GUMBO_TAG_TT,      GUMBO_TAG_STRIKE, GUMBO_TAG_ABBR, GUMBO_TAG_CITE,
             GUMBO_TAG_DFN,  GUMBO_TAG_KBD,     GUMBO_TAG_SAMP,   GUMBO_TAG_VAR,  GUMBO_TAG_SUB,
             GUMBO_TAG_SUP,  GUMBO_TAG_MARK,    GUMBO_TAG_TIME,   GUMBO_TAG_DATA, GUMBO_TAG_BDI,
             GUMBO_TAG_BDO,  GUMBO_TAG_INS,     GUMBO_TAG_DEL,    GUMBO_TAG_Q,    GUMBO_TAG_NOBR,
             GUMBO_TAG_WBR,  GUMBO_TAG_ACRONYM, GUMBO_TAG_BLINK,  GUMBO_TAG_LABEL},
            kTransparent);

        // Every element the parser counts as special (more are harmless: a boundary only ever
        // keeps an element open for longer).
        const Tags special = {GUMBO_TAG_ADDRESS,
                              GUMBO_TAG_APPLET,
                              GUMBO_TAG_AREA,
                              GUMBO_TAG_ARTICLE,
                              GUMBO_TAG_ASIDE,
                              GUMBO_TAG_BASE,
                              GUMBO_TAG_BASEFONT,
                              GUMBO_TAG_BGSOUND,
                              GUMBO_TAG_BLOCKQUOTE,
                              GUMBO_TAG_BODY,
                              GUMBO_TAG_BR,
                              GUMBO_TAG_BUTTON,
                              GUMBO_TAG_CAPTION,
                              GUMBO_TAG_CENTER,
                              GUMBO_TAG_COL,
                              GUMBO_TAG_COLGROUP,
                              GUMBO_TAG_DD,
                              GUMBO_TAG_DETAILS,
                              GUMBO_TAG_DIR,
                              GUMBO_TAG_DIV,
                              GUMBO_TAG_DL,
                              GUMBO_TAG_DT,
                              GUMBO_TAG_EMBED,
                              GUMBO_TAG_FIELDSET,
                              GUMBO_TAG_FIGCAPTION,
                              GUMBO_TAG_FIGURE,
                              GUMBO_TAG_FOOTER,
                              GUMBO_TAG_FORM,
                              GUMBO_TAG_FRAME,
                              GUMBO_TAG_FRAMESET,
                              GUMBO_TAG_H1,
                              GUMBO_TAG_HEAD,
                              GUMBO_TAG_HEADER,
                              GUMBO_TAG_HGROUP,
                              GUMBO_TAG_HR,
                              GUMBO_TAG_HTML,
                              GUMBO_TAG_IFRAME,
                              GUMBO_TAG_IMG,
                              GUMBO_TAG_IMAGE,
                              GUMBO_TAG_INPUT,
                              GUMBO_TAG_ISINDEX,
                              GUMBO_TAG_KEYGEN,
                              GUMBO_TAG_LI,
                              GUMBO_TAG_LINK,
                              GUMBO_TAG_LISTING,
                              GUMBO_TAG_MAIN,
                              GUMBO_TAG_MARQUEE,
                              GUMBO_TAG_MENU,
                              GUMBO_TAG_MENUITEM,
                              GUMBO_TAG_META,
                              GUMBO_TAG_NAV,
                              GUMBO_TAG_NOEMBED,
                              GUMBO_TAG_NOFRAMES,
                              GUMBO_TAG_NOSCRIPT,
                              GUMBO_TAG_OBJECT,
                              GUMBO_TAG_OL,
                              GUMBO_TAG_P,
                              GUMBO_TAG_PARAM,
                              GUMBO_TAG_PLAINTEXT,
                              GUMBO_TAG_PRE,
                              GUMBO_TAG_SCRIPT,
                              GUMBO_TAG_SECTION,
                              GUMBO_TAG_SELECT,
                              GUMBO_TAG_SOURCE,
                              GUMBO_TAG_STYLE,
                              GUMBO_TAG_SUMMARY,
                              GUMBO_TAG_TABLE,
                              GUMBO_TAG_TBODY,
                              GUMBO_TAG_TD,
                              GUMBO_TAG_TEMPLATE,
                              GUMBO_TAG_TEXTAREA,
                              GUMBO_TAG_TFOOT,
                              GUMBO_TAG_TH,
                              GUMBO_TAG_THEAD,
                              GUMBO_TAG_TITLE,
                              GUMBO_TAG_TR,
                              GUMBO_TAG_TRACK,
                              GUMBO_TAG_UL,
                              GUMBO_TAG_WBR,
                              GUMBO_TAG_XMP,
                              GUMBO_TAG_MI,
                              GUMBO_TAG_MO,
                              GUMBO_TAG_MN,
                              GUMBO_TAG_MS,
                              GUMBO_TAG_MTEXT,
                              GUMBO_TAG_ANNOTATION_XML,
                              GUMBO_TAG_FOREIGNOBJECT,
                              GUMBO_TAG_DESC};
        set(special, boundary(kSpecial) | boundary(kItemBlocker));
        f[GUMBO_TAG_ADDRESS] &= ~boundary(kItemBlocker);
        f[GUMBO_TAG_DIV] &= ~boundary(kItemBlocker);
        f[GUMBO_TAG_P] &= ~boundary(kItemBlocker);
        const Tags generic = {GUMBO_TAG_APPLET,
                              GUMBO_TAG_CAPTION,
                              GUMBO_TAG_HTML,
                              GUMBO_TAG_TABLE,
                              GUMBO_TAG_TD,
                              GUMBO_TAG_TH,
                              GUMBO_TAG_MARQUEE,
                              GUMBO_TAG_OBJECT,
                              GUMBO_TAG_TEMPLATE,
                              GUMBO_TAG_MI,
                              GUMBO_TAG_MO,
                              GUMBO_TAG_MN,
                              GUMBO_TAG_MS,
                              GUMBO_TAG_MTEXT,
                              GUMBO_TAG_ANNOTATION_XML,
                              GUMBO_TAG_FOREIGNOBJECT,
                              GUMBO_TAG_DESC,
                              GUMBO_TAG_TITLE};
        set(generic, boundary(kGeneric) | boundary(kButton) | boundary(kListItem));
        set({GUMBO_TAG_BUTTON}, boundary(kButton));
        set({GUMBO_TAG_OL, GUMBO_TAG_UL}, boundary(kListItem));
        set({GUMBO_TAG_HTML, GUMBO_TAG_TABLE, GUMBO_TAG_TEMPLATE}, boundary(kTable));
        return f;
    }();
    return flags;
}

bool isAsciiLetter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isTagSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\r' || u == u'\f';
}

// The parser's stack of open elements as far as its depth goes. Elements are identified by
// their gumbo tag; unknown names get identities of their own above GUMBO_TAG_LAST.
class OpenElements {
public:
    explicit OpenElements(int maxOpen) : m_max(std::max(maxOpen, 1)) {}

    int identify(QStringView name) {
        char ascii[24];
        if (name.size() < qsizetype(sizeof ascii)) {
            bool plain = true;
            for (qsizetype i = 0; i < name.size() && plain; ++i) {
                const char16_t u = name.at(i).unicode();
                plain = u < 0x80;
                ascii[i] = char(u >= u'A' && u <= u'Z' ? u + 32 : u);
            }
            if (plain) {
                const GumboTag tag = gumbo_tagn_enum(ascii, unsigned(name.size()));
                if (tag != GUMBO_TAG_UNKNOWN)
                    return canonical(tag);
            }
        }
        const QString lower = name.toString().toLower();
        const auto found = m_unknown.constFind(lower);
        if (found != m_unknown.constEnd())
            return *found;
        const int id = GUMBO_TAG_LAST + 1 + int(m_unknown.size());
        m_unknown.insert(lower, id);
        return id;
    }

    bool isForeign() const { return m_foreign > 0; }
    // Whether svg or math has been open: inside them a CDATA section holds text in which the
    // parser reads no references.
    bool foreignSeen() const { return m_foreignSeen; }
    // Inline markup that only styles its text, custom elements included: the readable text
    // is the same without it, and the parser has less to build.
    static bool isTransparent(int id) {
        return id == GUMBO_TAG_UNKNOWN || id > GUMBO_TAG_LAST || (flags(id) & kTransparent);
    }
    // Whether a link of plain text or an image (`id`) may reach the renderer as a stand-in
    // instead of an element: where the parser would put it just as it puts running text, as
    // the element holding its text (a link) or as nothing at all (an image). Not inside a
    // table (running text there moves before it), a select or foreign content, nor while a
    // link is open or may be opened again; and only where the link would not be dropped.
    bool placesLikeText(int id) const {
        if (m_linkMayStay || m_openUnsure || isForeign() || m_lingering > 0 ||
            top(GUMBO_TAG_A) >= 0 || top(GUMBO_TAG_TABLE) >= 0 || top(GUMBO_TAG_SELECT) >= 0 ||
            top(GUMBO_TAG_TEMPLATE) >= 0)
            return false;
        if (id == GUMBO_TAG_A)
            return depth() < m_max && !(id < int(m_dropped.size()) && m_dropped[size_t(id)] > 0);
        return true;
    }
    // Whether spaces before the start tag of `id` change nothing in the readable text: the tag
    // opens a block, before which the renderer ends the paragraph and forgets a pending space,
    // and the spaces would go where the block goes, with no formatting element to open again.
    // Not inside a table, a select, a template, preformatted text or foreign content, and only
    // where the start tag stays.
    bool spacesBeforeGoUnseen(int id) const {
        switch (id) {
        case GUMBO_TAG_P:
        case GUMBO_TAG_DIV:
        case GUMBO_TAG_H1:
        case GUMBO_TAG_UL:
        case GUMBO_TAG_OL:
        case GUMBO_TAG_LI:
        case GUMBO_TAG_BLOCKQUOTE:
        case GUMBO_TAG_HR:
        case GUMBO_TAG_DL:
        case GUMBO_TAG_DT:
        case GUMBO_TAG_DD:
        case GUMBO_TAG_FIGURE:
        case GUMBO_TAG_FIGCAPTION:
        case GUMBO_TAG_ARTICLE:
        case GUMBO_TAG_SECTION:
        case GUMBO_TAG_ASIDE:
        case GUMBO_TAG_HEADER:
        case GUMBO_TAG_FOOTER:
        case GUMBO_TAG_NAV:
        case GUMBO_TAG_MAIN:
        case GUMBO_TAG_ADDRESS:
        case GUMBO_TAG_CENTER:
        case GUMBO_TAG_DETAILS:
        case GUMBO_TAG_SUMMARY:
        case GUMBO_TAG_HGROUP:
        case GUMBO_TAG_MENU:
        case GUMBO_TAG_DIR:
        case GUMBO_TAG_PRE:
        case GUMBO_TAG_LISTING:
            break;
        default:
            return false;
        }
        if (m_linkMayStay || m_openUnsure || isForeign() || m_lingering > 0 ||
            top(GUMBO_TAG_A) >= 0 || top(GUMBO_TAG_TABLE) >= 0 || top(GUMBO_TAG_SELECT) >= 0 ||
            top(GUMBO_TAG_TEMPLATE) >= 0 || top(GUMBO_TAG_PRE) >= 0 || top(GUMBO_TAG_LISTING) >= 0)
            return false;
        return id == GUMBO_TAG_HR || depth() < m_max;
    }
    // Whether an end tag of `id` (a list item or a paragraph) would only take that element off,
    // as the innermost open one; with a start tag or end tag after it that ends the element
    // as well (nextTagImpliesEnd), the parser needs only that one.
    bool endTagIsImplied(int id) const {
        if (id != GUMBO_TAG_LI && id != GUMBO_TAG_P)
            return false;
        if (m_stack.empty() || m_stack.back().id != id || m_linkMayStay || m_openUnsure ||
            isForeign() || m_lingering > 0 || top(GUMBO_TAG_A) >= 0 || top(GUMBO_TAG_TABLE) >= 0 ||
            top(GUMBO_TAG_SELECT) >= 0 || top(GUMBO_TAG_TEMPLATE) >= 0)
            return false;
        return !(id < int(m_dropped.size()) && m_dropped[size_t(id)] > 0);
    }
    // Whether a start tag of `next` closes an innermost open paragraph, or (a list item's)
    // a start tag of another item or the end tag of the list around it does.
    bool endsInnermost(int id, int next, bool start) const {
        if (id == GUMBO_TAG_P)
            return start && (flags(next) & kClosesParagraph) && next != GUMBO_TAG_LI &&
                   next != GUMBO_TAG_DD && next != GUMBO_TAG_DT && next != GUMBO_TAG_FORM;
        if (start)
            return next == GUMBO_TAG_LI;
        if (next != GUMBO_TAG_UL && next != GUMBO_TAG_OL)
            return false;
        return m_stack.size() >= 2 && m_stack[m_stack.size() - 2].id == next &&
               !(next < int(m_dropped.size()) && m_dropped[size_t(next)] > 0);
    }
    // Whether inline markup may be left out here: not in foreign content, where it makes
    // elements of that language, nor in a table, where the parser moves text that is more
    // than spaces out of it (spaces and words that a tag kept apart must stay apart).
    bool mayLeaveOutInline() const {
        return !isForeign() && !m_openUnsure && top(GUMBO_TAG_TABLE) < 0;
    }
    // Nothing open, nothing waiting to be opened again: the parser stands where it started.
    bool atTopLevel() const { return m_stack.empty() && m_lingering == 0; }
    static bool isRawText(int id) { return flags(id) & kRawText; }

    // Whether the start tag stays; updates the model as the parser would.
    bool startTag(int id) {
        const uint32_t f = flags(id);
        // A link open across a cell, caption or the like may stay in the parser's list of
        // formatting elements after its end tag, beyond what this model follows.
        // A table inside a table makes the parser close and ignore tables in ways this model
        // does not follow; what the parser has open is not known for certain from there on.
        if (id == GUMBO_TAG_TABLE && top(GUMBO_TAG_TABLE) >= 0)
            m_openUnsure = true;
        // So do the parts of a table outside one, which the parser ignores and this model
        // counts as open.
        switch (id) {
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COL:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            if (!inTable())
                m_openUnsure = true;
            break;
        default:
            break;
        }
        if (!m_linkMayStay && (top(GUMBO_TAG_A) >= 0 || m_lingering > 0)) {
            switch (id) {
            case GUMBO_TAG_TABLE:
            case GUMBO_TAG_CAPTION:
            case GUMBO_TAG_TD:
            case GUMBO_TAG_TH:
            case GUMBO_TAG_TR:
            case GUMBO_TAG_APPLET:
            case GUMBO_TAG_OBJECT:
            case GUMBO_TAG_MARQUEE:
            case GUMBO_TAG_TEMPLATE:
                m_linkMayStay = true;
                break;
            default:
                break;
            }
        }
        if (f & kIgnoredStart)
            return true;
        if ((f & kRawText) && !isForeign())
            return true; // raw text holds no elements; the caller skips it
        if (!(f & kVoid) && depth() >= m_max) {
            ++slot(m_dropped, id);
            return false;
        }
        if (isForeign()) {
            // Inside svg and math a "tr" or "li" is an element of that language, closing
            // nothing; where the parser leaves that content again, it only closes more.
            if (!(f & kVoid))
                push(id);
            return true;
        }
        if ((f & kClosesParagraph) && inScope(GUMBO_TAG_P, kButton))
            popFrom(top(GUMBO_TAG_P));
        switch (id) {
        case GUMBO_TAG_LI:
            if (inScope(GUMBO_TAG_LI, kItemBlocker))
                popFrom(top(GUMBO_TAG_LI));
            break;
        case GUMBO_TAG_DD:
        case GUMBO_TAG_DT: {
            const int t = std::max(top(GUMBO_TAG_DD), top(GUMBO_TAG_DT));
            if (t >= 0 && t >= nearest(kItemBlocker))
                popFrom(t);
            break;
        }
        case GUMBO_TAG_H1:
            if (!m_stack.empty() && m_stack.back().id == GUMBO_TAG_H1)
                popFrom(int(m_stack.size()) - 1);
            break;
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            popLowestInTable({GUMBO_TAG_TD, GUMBO_TAG_TH});
            break;
        case GUMBO_TAG_TR:
            popLowestInTable({GUMBO_TAG_TR, GUMBO_TAG_TD, GUMBO_TAG_TH});
            break;
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
            popLowestInTable({GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT, GUMBO_TAG_TR,
                              GUMBO_TAG_TD, GUMBO_TAG_TH});
            break;
        case GUMBO_TAG_OPTGROUP:
        case GUMBO_TAG_OPTION:
            if (!m_stack.empty() && m_stack.back().id == GUMBO_TAG_OPTION)
                popFrom(int(m_stack.size()) - 1);
            if (id == GUMBO_TAG_OPTGROUP && !m_stack.empty() &&
                m_stack.back().id == GUMBO_TAG_OPTGROUP)
                popFrom(int(m_stack.size()) - 1);
            break;
        case GUMBO_TAG_A:
            // A new link ends one still open, as its end tag would.
            closeFormatting(id);
            break;
        default:
            break;
        }
        if (f & kVoid)
            return true;
        push(id);
        return true;
    }

    // Whether the end tag stays.
    bool endTag(int id) {
        if (id < int(m_dropped.size()) && m_dropped[id] > 0) {
            --m_dropped[id];
            return false;
        }
        const uint32_t f = flags(id);
        if (f & kFormatting) {
            closeFormatting(id);
            return true;
        }
        switch (id) {
        case GUMBO_TAG_P:
            closeIfInScope(id, kButton);
            break;
        case GUMBO_TAG_LI:
            closeIfInScope(id, kListItem);
            break;
        case GUMBO_TAG_TABLE:
        case GUMBO_TAG_CAPTION:
        case GUMBO_TAG_COLGROUP:
        case GUMBO_TAG_TBODY:
        case GUMBO_TAG_THEAD:
        case GUMBO_TAG_TFOOT:
        case GUMBO_TAG_TR:
        case GUMBO_TAG_TD:
        case GUMBO_TAG_TH:
            if (id == GUMBO_TAG_TABLE || inTable())
                closeIfInScope(id, kTable);
            break;
        case GUMBO_TAG_FORM:
            // The parser takes only the form itself off its stack, whatever is open inside it.
            if (!m_stack.empty() && m_stack.back().id == GUMBO_TAG_FORM)
                popFrom(int(m_stack.size()) - 1);
            break;
        case GUMBO_TAG_HTML:
        case GUMBO_TAG_BODY:
        case GUMBO_TAG_BR:
            break;
        default:
            closeIfInScope(id, (f & kEndInScope) ? kGeneric : kSpecial);
            break;
        }
        return true;
    }

private:
    struct Entry {
        int id;
        int previousSame;
        bool closed; // a formatting element whose end tag came while a block stood above it
        std::array<int, kScopeKinds> nearest;
    };

    static int canonical(GumboTag tag) {
        // An end tag of any heading level closes any open heading.
        if (tag >= GUMBO_TAG_H1 && tag <= GUMBO_TAG_H6)
            return GUMBO_TAG_H1;
        return tag;
    }
    static uint32_t flags(int id) { return id <= GUMBO_TAG_LAST ? tagFlags()[id] : 0; }
    static int& slot(std::vector<int>& table, int id, int fill = 0) {
        if (id >= int(table.size()))
            table.resize(size_t(id) + 1, fill);
        return table[size_t(id)];
    }

    int depth() const { return int(m_stack.size()) + m_lingering; }
    int top(int id) const { return id < int(m_top.size()) ? m_top[size_t(id)] : -1; }
    int nearest(ScopeKind kind) const {
        return m_stack.empty() ? -1 : m_stack.back().nearest[kind];
    }
    bool inScope(int id, ScopeKind kind) const {
        const int t = top(id);
        return t >= 0 && t >= nearest(kind);
    }
    void closeIfInScope(int id, ScopeKind kind) {
        if (inScope(id, kind))
            popFrom(top(id));
    }

    // Row and cell tags act only inside a table; elsewhere the parser ignores them.
    bool inTable() const {
        const int boundary = nearest(kTable);
        return boundary >= 0 && m_stack[size_t(boundary)].id == GUMBO_TAG_TABLE;
    }

    void popLowestInTable(Tags tags) {
        if (!inTable())
            return;
        int lowest = -1;
        for (GumboTag tag : tags) {
            const int t = top(tag);
            if (t >= 0 && t >= nearest(kTable) && (lowest < 0 || t < lowest))
                lowest = t;
        }
        if (lowest >= 0)
            popFrom(lowest);
    }

    // A formatting element's end: taken off when nothing but ordinary elements stand above it;
    // with a block above it the parser moves things around and the count stays as it is.
    // A link closed that way, or one that was waiting to be opened again (the parser may have
    // opened it again inside blocks), may stay in the parser's list of formatting elements, as
    // the parser gives up moving elements after eight rounds.
    void closeFormatting(int id) {
        const int t = top(id);
        if (t >= 0 && !m_stack[size_t(t)].closed) {
            m_stack[size_t(t)].closed = true;
            if (nearest(kSpecial) < t)
                popFrom(t);
            else if (id == GUMBO_TAG_A)
                m_linkMayStay = true;
        } else if (id < int(m_lingeringById.size()) && m_lingeringById[size_t(id)] > 0) {
            --m_lingeringById[size_t(id)];
            --m_lingering;
            if (id == GUMBO_TAG_A)
                m_linkMayStay = true;
        }
    }

    void push(int id) {
        Entry entry{id, top(id), false, {}};
        const int index = int(m_stack.size());
        const uint32_t f = flags(id);
        for (int kind = 0; kind < kScopeKinds; ++kind)
            entry.nearest[size_t(kind)] =
                (f & (1u << (int(kBoundaryShift) + kind))) ? index : nearest(ScopeKind(kind));
        m_stack.push_back(entry);
        slot(m_top, id, -1) = index;
        if (f & kForeignRoot) {
            ++m_foreign;
            // Where the parser leaves svg and math again is not followed closely enough for
            // the shortcuts that need to know what it has open.
            m_openUnsure = true;
            m_foreignSeen = true;
        }
    }

    // Pops the entries from `index` up. A formatting element popped before its end tag stays in
    // the parser's list of active formatting elements and is opened again with the next text,
    // so it still counts.
    void popFrom(int index) {
        while (int(m_stack.size()) > index) {
            const Entry& entry = m_stack.back();
            m_top[size_t(entry.id)] = entry.previousSame;
            const uint32_t f = flags(entry.id);
            if ((f & kFormatting) && !entry.closed) {
                ++slot(m_lingeringById, entry.id);
                ++m_lingering;
            }
            if (f & kForeignRoot)
                --m_foreign;
            m_stack.pop_back();
        }
    }

    int m_max;
    std::vector<Entry> m_stack;
    std::vector<int> m_top;
    std::vector<int> m_dropped;
    std::vector<int> m_lingeringById;
    int m_lingering = 0;
    int m_foreign = 0;
    bool m_linkMayStay = false;
    bool m_openUnsure = false;
    bool m_foreignSeen = false;
    QHash<QString, int> m_unknown;
};

struct TagToken {
    qsizetype end = -1; // just after ">", or -1 when the text ends inside the tag
    qsizetype nameFrom = 0;
    qsizetype nameTo = 0;
    qsizetype attributes = 0;
};

// No element of a feed has this many attributes. The parser compares each new attribute with
// all before it, so a tag of a million attributes would hold it for hours: such a tag reaches
// it with its name only.
constexpr qsizetype kMostAttributes = 256;

// Reads the tag whose name starts at `from` through its attributes to its ">".
TagToken readTag(QStringView text, qsizetype from) {
    TagToken token;
    const qsizetype n = text.size();
    qsizetype i = from;
    token.nameFrom = i;
    while (i < n && !isTagSpace(text[i]) && text[i] != u'/' && text[i] != u'>')
        ++i;
    token.nameTo = i;
    while (i < n) {
        const QChar c = text[i];
        if (c == u'>') {
            token.end = i + 1;
            return token;
        }
        if (isTagSpace(c) || c == u'/') {
            ++i;
            continue;
        }
        // An attribute: its name, then "=" and a value, quoted or not.
        ++token.attributes;
        ++i;
        while (i < n && !isTagSpace(text[i]) && text[i] != u'/' && text[i] != u'>' &&
               text[i] != u'=')
            ++i;
        while (i < n && isTagSpace(text[i]))
            ++i;
        if (i < n && text[i] == u'=') {
            ++i;
            while (i < n && isTagSpace(text[i]))
                ++i;
            if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
                const qsizetype close = text.indexOf(text[i], i + 1);
                if (close < 0)
                    return token;
                i = close + 1;
            } else {
                while (i < n && !isTagSpace(text[i]) && text[i] != u'>')
                    ++i;
            }
        }
    }
    return token;
}

// Calls each(nameFrom, nameTo, valueFrom, valueTo) for every attribute of a whole tag read by
// readTag, reading it the same way; an attribute without a value has valueFrom == valueTo == -1.
template <typename Each> void forEachAttribute(QStringView text, const TagToken& tag, Each&& each) {
    const qsizetype n = tag.end - 1; // the ">"
    qsizetype i = tag.nameTo;
    while (i < n) {
        if (isTagSpace(text[i]) || text[i] == u'/') {
            ++i;
            continue;
        }
        const qsizetype nameFrom = i++;
        while (i < n && !isTagSpace(text[i]) && text[i] != u'/' && text[i] != u'=')
            ++i;
        const qsizetype nameTo = i;
        while (i < n && isTagSpace(text[i]))
            ++i;
        qsizetype valueFrom = -1;
        qsizetype valueTo = -1;
        if (i < n && text[i] == u'=') {
            ++i;
            while (i < n && isTagSpace(text[i]))
                ++i;
            if (i < n && (text[i] == u'"' || text[i] == u'\'')) {
                valueFrom = i + 1;
                valueTo = text.indexOf(text[i], i + 1);
                i = valueTo + 1;
            } else {
                valueFrom = i;
                while (i < n && !isTagSpace(text[i]))
                    ++i;
                valueTo = i;
            }
        }
        each(nameFrom, nameTo, valueFrom, valueTo);
    }
}

// Whether two attributes of the tag have the same name (ASCII letters in either case). The
// parser, keeping no record of its errors, takes a repeated name without a value as the start
// of the next attribute's name; such tags are left to it.
bool repeatsAttribute(QStringView text, const TagToken& tag) {
    std::vector<QStringView> names;
    bool repeated = false;
    forEachAttribute(text, tag, [&](qsizetype nameFrom, qsizetype nameTo, qsizetype, qsizetype) {
        const QStringView name = text.mid(nameFrom, nameTo - nameFrom);
        for (QStringView known : names)
            repeated = repeated || known.compare(name, Qt::CaseInsensitive) == 0;
        names.push_back(name);
    });
    return repeated;
}

// The value of the first attribute named `name` (lower case ASCII), as the parser keeps the
// first of several with the same name: its position and length, empty for an attribute without
// a value; the position is -1 when there is none.
std::pair<qsizetype, qsizetype> attributeValue(QStringView text, const TagToken& tag,
                                               QLatin1StringView name) {
    std::pair<qsizetype, qsizetype> found{-1, 0};
    forEachAttribute(text, tag,
                     [&](qsizetype nameFrom, qsizetype nameTo, qsizetype from, qsizetype to) {
                         if (found.first >= 0 || nameTo - nameFrom != name.size())
                             return;
                         for (qsizetype k = 0; k < name.size(); ++k) {
                             char16_t c = text[nameFrom + k].unicode();
                             if (c >= u'A' && c <= u'Z')
                                 c += 32;
                             if (c != char16_t(name[k].unicode()))
                                 return;
                         }
                         found = from < 0 ? std::pair<qsizetype, qsizetype>{nameTo, 0}
                                          : std::pair<qsizetype, qsizetype>{from, to - from};
                     });
    return found;
}

// Whether the tag after the end tag of `id` that ends at `from` (spaces between) ends the
// element too, as the parser reads it.
bool nextTagImpliesEnd(QStringView text, qsizetype from, int id, OpenElements& open) {
    qsizetype i = from;
    while (i < text.size() && isTagSpace(text[i]))
        ++i;
    if (i + 2 >= text.size() || text[i] != u'<')
        return false;
    const bool start = isAsciiLetter(text[i + 1]);
    if (!start && !(text[i + 1] == u'/' && isAsciiLetter(text[i + 2])))
        return false;
    const TagToken tag = readTag(text, i + (start ? 1 : 2));
    if (tag.end < 0)
        return false;
    return open.endsInnermost(id, open.identify(text.mid(tag.nameFrom, tag.nameTo - tag.nameFrom)),
                              start);
}

// Where the raw text of element `name` (script, style, ...) ends: at its end tag, or at the end.
qsizetype rawTextEnd(QStringView text, qsizetype from, QStringView name) {
    const qsizetype n = text.size();
    qsizetype i = from;
    while ((i = text.indexOf(u"</", i)) >= 0) {
        const qsizetype after = i + 2 + name.size();
        if (after < n && text.mid(i + 2, name.size()).compare(name, Qt::CaseInsensitive) == 0 &&
            (isTagSpace(text[after]) || text[after] == u'/' || text[after] == u'>'))
            return i;
        i += 2;
    }
    return n;
}

// Where a comment that opens at `from` ("<!--") ends: after "-->" or "--!>".
qsizetype commentEnd(QStringView text, qsizetype from) {
    // "<!-->" and "<!--->" are whole (empty) comments.
    if (from + 2 < text.size() && text[from + 2] == u'>')
        return from + 3;
    if (from + 3 < text.size() && text[from + 2] == u'-' && text[from + 3] == u'>')
        return from + 4;
    qsizetype i = from + 2;
    while ((i = text.indexOf(u"--", i)) >= 0) {
        if (i + 2 < text.size() && text[i + 2] == u'>')
            return i + 3;
        if (i + 3 < text.size() && text[i + 2] == u'!' && text[i + 3] == u'>')
            return i + 4;
        ++i;
    }
    return text.size();
}

bool onlySpaces(QStringView text) {
    for (QChar c : text) {
        if (!isTagSpace(c))
            return false;
    }
    return true;
}

// The names of the references that the parser also reads without their ";", in byte order.
constexpr const char* kNamesWithoutSemicolon[] = {
    "AElig",  "AMP",    "Aacute", "Acirc",  "Agrave", "Aring",  "Atilde", "Auml",   "COPY",
    "Ccedil", "ETH",    "Eacute", "Ecirc",  "Egrave", "Euml",   "GT",     "Iacute", "Icirc",
    "Igrave", "Iuml",   "LT",     "Ntilde", "Oacute", "Ocirc",  "Ograve", "Oslash", "Otilde",
    "Ouml",   "QUOT",   "REG",    "THORN",  "Uacute", "Ucirc",  "Ugrave", "Uuml",   "Yacute",
    "aacute", "acirc",  "acute",  "aelig",  "agrave", "amp",    "aring",  "atilde", "auml",
    "brvbar", "ccedil", "cedil",  "cent",   "copy",   "curren", "deg",    "divide", "eacute",
    "ecirc",  "egrave", "eth",    "euml",   "frac12", "frac14", "frac34", "gt",     "iacute",
    "icirc",  "iexcl",  "igrave", "iquest", "iuml",   "laquo",  "lt",     "macr",   "micro",
    "middot", "nbsp",   "not",    "ntilde", "oacute", "ocirc",  "ograve", "ordf",   "ordm",
    "oslash", "otilde", "ouml",   "para",   "plusmn", "pound",  "quot",   "raquo",  "reg",
    "sect",   "shy",    "sup1",   "sup2",   "sup3",   "szlig",  "thorn",  "times",  "uacute",
    "ucirc",  "ugrave", "uml",    "uuml",   "yacute", "yen",    "yuml"};

bool isNameWithoutSemicolon(QStringView name) {
    if (name.size() > 6)
        return false;
    char ascii[8] = {};
    for (qsizetype i = 0; i < name.size(); ++i)
        ascii[i] = char(name[i].unicode());
    return std::binary_search(std::begin(kNamesWithoutSemicolon), std::end(kNamesWithoutSemicolon),
                              ascii,
                              [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
}

} // namespace

char32_t commonReference(QStringView text, qsizetype amp, qsizetype to, qsizetype& length) {
    qsizetype i = amp + 1;
    if (i < to && text[i] == u'#') {
        ++i;
        const bool hex = i < to && (text[i] == u'x' || text[i] == u'X');
        if (hex)
            ++i;
        const qsizetype digits = i;
        char32_t code = 0;
        for (; i < to && i - digits < 8; ++i) {
            const int d = referenceDigit(text[i].unicode(), hex);
            if (d < 0)
                break;
            code = code * (hex ? 16 : 10) + char32_t(d);
        }
        if (i == digits || i >= to || text[i] != u';')
            return 0;
        const bool plain = (code > 0x20 && code < 0x7F) || (code >= 0xA0 && code < 0xD800) ||
                           (code >= 0xE000 && code < 0xFDD0) ||
                           (code > 0xFDEF && code < 0x110000 && (code & 0xFFFE) != 0xFFFE);
        if (!plain)
            return 0;
        length = i + 1 - amp;
        return code;
    }
    static const struct {
        const char* name;
        char16_t code;
    } kCommon[] = {
        {"AMP", 0x26},      {"Aacute", 0xC1},  {"Auml", 0xC4},    {"Eacute", 0xC9},
        {"GT", 0x3E},       {"LT", 0x3C},      {"Ouml", 0xD6},    {"QUOT", 0x22},
        {"Uuml", 0xDC},     {"aacute", 0xE1},  {"agrave", 0xE0},  {"amp", 0x26},
        {"apos", 0x27},     {"auml", 0xE4},    {"bdquo", 0x201E}, {"bull", 0x2022},
        {"ccedil", 0xE7},   {"cent", 0xA2},    {"copy", 0xA9},    {"deg", 0xB0},
        {"eacute", 0xE9},   {"egrave", 0xE8},  {"euro", 0x20AC},  {"gt", 0x3E},
        {"hellip", 0x2026}, {"iacute", 0xED},  {"laquo", 0xAB},   {"ldquo", 0x201C},
        {"lsquo", 0x2018},  {"lt", 0x3C},      {"mdash", 0x2014}, {"middot", 0xB7},
        {"nbsp", 0xA0},     {"ndash", 0x2013}, {"ntilde", 0xF1},  {"oacute", 0xF3},
        {"ouml", 0xF6},     {"pound", 0xA3},   {"quot", 0x22},    {"raquo", 0xBB},
        {"rdquo", 0x201D},  {"reg", 0xAE},     {"rsquo", 0x2019}, {"sbquo", 0x201A},
        {"szlig", 0xDF},    {"times", 0xD7},   {"trade", 0x2122}, {"uacute", 0xFA},
        {"uuml", 0xFC},     {"yen", 0xA5},
    };
    char name[8] = {};
    qsizetype n = 0;
    for (; i < to && n < 7 && text[i].unicode() < 0x80 && text[i].isLetterOrNumber(); ++i)
        name[n++] = char(text[i].unicode());
    if (n < 2 || n > 6 || i >= to || text[i] != u';')
        return 0;
    const auto* found = std::lower_bound(
        std::begin(kCommon), std::end(kCommon), name,
        [](const auto& entry, const char* key) { return std::strcmp(entry.name, key) < 0; });
    if (found == std::end(kCommon) || std::strcmp(found->name, name) != 0)
        return 0;
    length = i + 1 - amp;
    return found->code;
}

namespace {

qsizetype afterNextGreater(QStringView text, qsizetype from) {
    const qsizetype close = text.indexOf(u'>', from);
    return close < 0 ? text.size() : close + 1;
}

} // namespace

namespace {

// One pass over the markup: the sink is told which spans stay as they are (`copy`), which are
// running text (`text`) and which are dropped (neither). Spans come in order.
template <typename Sink> void scanMarkup(QStringView text, int maxOpen, Sink& sink) {
    OpenElements open(maxOpen);
    const qsizetype n = text.size();
    qsizetype read = 0;
    auto copy = [&](qsizetype to) {
        sink.copy(read, to);
        read = to;
    };
    while (read < n) {
        if (open.atTopLevel())
            sink.topLevel();
        const qsizetype lt = text.indexOf(u'<', read);
        if (lt < 0 || lt + 1 >= n) {
            sink.text(read, n);
            break;
        }
        if (Sink::kDropsTransparent && lt > read && isAsciiLetter(text[lt + 1]) &&
            onlySpaces(text.mid(read, lt - read))) {
            const TagToken tag = readTag(text, lt + 1);
            if (tag.end >= 0 && open.spacesBeforeGoUnseen(open.identify(
                                    text.mid(tag.nameFrom, tag.nameTo - tag.nameFrom))))
                read = lt;
        }
        sink.text(read, lt);
        read = lt;
        const QChar next = text[lt + 1];
        if (next == u'!') {
            copy(text.mid(lt).startsWith(u"<!--") ? commentEnd(text, lt + 2)
                                                  : afterNextGreater(text, lt));
        } else if (next == u'?' || (next.isSurrogate() && !(next.isHighSurrogate() && lt + 2 < n &&
                                                            text[lt + 2].isLowSurrogate()))) {
            // Half a surrogate pair reaches the parser as "?" too.
            copy(afterNextGreater(text, lt));
        } else if (next == u'/') {
            if (lt + 2 < n && isAsciiLetter(text[lt + 2])) {
                const TagToken tag = readTag(text, lt + 2);
                // A tag the text ends inside gives the parser nothing at all.
                if (tag.end < 0) {
                    read = n;
                    break;
                }
                const int id = open.identify(text.mid(tag.nameFrom, tag.nameTo - tag.nameFrom));
                if (Sink::kDropsTransparent && OpenElements::isTransparent(id) &&
                    open.mayLeaveOutInline()) {
                    sink.dropped();
                    read = tag.end;
                    continue;
                }
                if (Sink::kDropsTransparent && open.endTagIsImplied(id) &&
                    nextTagImpliesEnd(text, tag.end, id, open)) {
                    // The parser would end the element the same way at the tag that follows.
                    open.endTag(id);
                    sink.dropped();
                    read = tag.end;
                } else if (!open.endTag(id)) {
                    sink.dropped();
                    read = tag.end;
                } else if (tag.attributes > kMostAttributes) {
                    sink.copy(lt, tag.nameTo);
                    sink.copy(tag.end - 1, tag.end);
                    read = tag.end;
                } else {
                    copy(tag.end);
                }
            } else {
                copy(afterNextGreater(text, lt));
            }
        } else if (isAsciiLetter(next)) {
            const TagToken tag = readTag(text, lt + 1);
            if (tag.end < 0) {
                read = n;
                break;
            }
            const QStringView name = text.mid(tag.nameFrom, tag.nameTo - tag.nameFrom);
            const int id = open.identify(name);
            if (Sink::kDropsTransparent && OpenElements::isTransparent(id) &&
                open.mayLeaveOutInline()) {
                sink.dropped();
                read = tag.end;
                continue;
            }
            if (Sink::kDropsTransparent && (id == GUMBO_TAG_A || id == GUMBO_TAG_IMG) &&
                tag.attributes <= kMostAttributes && open.placesLikeText(id)) {
                const qsizetype after = sink.wholeElement(id, tag);
                if (after >= 0) {
                    read = after;
                    continue;
                }
            }
            if (!open.startTag(id)) {
                sink.dropped();
                read = tag.end;
                continue;
            }
            if (open.foreignSeen())
                sink.foreignSeen();
            // Inside script, style and the like "<" starts no tag.
            qsizetype rawEnd = tag.end;
            if (!open.isForeign()) {
                if (id == GUMBO_TAG_PLAINTEXT)
                    rawEnd = n;
                else if (OpenElements::isRawText(id))
                    rawEnd = rawTextEnd(text, tag.end, name);
            }
            if (tag.attributes > kMostAttributes) {
                sink.copy(lt, tag.nameTo);
                sink.copy(tag.end - 1, tag.end);
            } else {
                sink.copy(lt, tag.end);
            }
            if ((id == GUMBO_TAG_PRE || id == GUMBO_TAG_LISTING) && !open.isForeign())
                sink.openedPreformatted(tag.end);
            sink.rawText(tag.end, rawEnd);
            read = rawEnd;
        } else {
            sink.text(lt, lt + 1);
            read = lt + 1;
        }
    }
}

// Keeps what stays in the same string, moved down over what is dropped.
struct InPlaceSink {
    static constexpr bool kDropsTransparent = false;
    QChar* data;
    qsizetype write = 0;
    void copy(qsizetype from, qsizetype to) {
        if (write != from)
            std::memmove(static_cast<void*>(data + write), data + from,
                         size_t(to - from) * sizeof(QChar));
        write += to - from;
    }
    void text(qsizetype from, qsizetype to) { copy(from, to); }
    void rawText(qsizetype from, qsizetype to) { copy(from, to); }
    void openedPreformatted(qsizetype) {}
    void foreignSeen() {}
    void topLevel() {}
    void dropped() {}
    qsizetype wholeElement(int, const TagToken&) { return -1; }
};

// The piece of the skeleton being built.
struct Skeleton {
    QString markup;
    std::vector<StandInRun> runs;
};

// A stand-in takes three characters; shorter text reaches the parser as it is.
constexpr qsizetype kMinStandIn = 6;
constexpr qsizetype kMinSpacesStandIn = 24;
constexpr qsizetype kPiece = qsizetype(1) << 18;

// Builds the skeleton: long stretches of text become stand-ins. A character reference and the
// name or digits after "&" stay, so that the parser decodes them as it would have.
struct SkeletonSink {
    static constexpr bool kDropsTransparent = true;
    SkeletonSink(QStringView html, Skeleton& skeleton, const SkeletonPiece& piece)
        : html(html), skeleton(skeleton), piece(piece) {}

    QStringView html;
    Skeleton& skeleton;
    const SkeletonPiece& piece;
    bool afterDrop = false;
    qsizetype preformattedAt = -1; // where the text of a pre or listing just opened starts
    bool preformattedFirst = false;
    qsizetype chainEnd = -1;     // where the last stand-in ends in the markup
    qsizetype refCutAt = -1;     // where a reference cut short at its longest form ends
    int refCutDigits = 0;        // its base when it is a number whose digits may go on
    bool readsReferences = true; // whether references may go to the renderer
    size_t chainLast = 0;        // its last run
    // Short text written as it is at the end of the markup, which a stand-in may still take.
    struct ShortText {
        qsizetype markupFrom = -1;
        qsizetype markupTo = -1;
        qsizetype from = 0;
        qsizetype to = 0;
    } shortText;

    void copy(qsizetype from, qsizetype to) {
        afterDrop = false;
        if (from < to)
            preformattedFirst = false;
        skeleton.markup += html.mid(from, to - from);
    }
    // A tag that was left out: the text on either side of it now meets, and must not join into
    // what the parser would read differently (a "<" and a name into a tag, "&no" and "t;"
    // into a reference). A stand-in for nothing keeps them apart.
    void dropped() { afterDrop = true; }
    // From here on every reference reaches the parser, which may be reading a CDATA section.
    void foreignSeen() { readsReferences = false; }
    void keepApart(qsizetype next) {
        if (!afterDrop)
            return;
        afterDrop = false;
        if (html[next] == u'<')
            return;
        QString& markup = skeleton.markup;
        qsizetype k = markup.size();
        if (k > 0 && markup[k - 1] == u'<') {
            emitStandIn(StandInRun{next, 0, StandInRun::Text});
            return;
        }
        // A reference without its ";" (or a bare "&") at the end?
        while (k > 0 && markup.size() - k < 64) {
            const char16_t c = markup[k - 1].unicode();
            if (!(c == u'#' || (c < 0x80 && QChar(c).isLetterOrNumber())))
                break;
            --k;
        }
        if (k == 0 || markup[k - 1] != u'&')
            return;
        if (k < markup.size() && markup[k] == u'#') {
            // Digits up to the end: the ";" ends the reference with the same character, which
            // may be a space (a stand-in would make the text around it more than spaces).
            const bool hex =
                k + 1 < markup.size() && (markup[k + 1] == u'x' || markup[k + 1] == u'X');
            const qsizetype digits = k + (hex ? 2 : 1);
            bool allDigits = digits < markup.size();
            for (qsizetype i = digits; i < markup.size() && allDigits; ++i) {
                const char16_t c = markup[i].unicode();
                allDigits = (c >= u'0' && c <= u'9') ||
                            (hex && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')));
            }
            if (allDigits) {
                markup += u';';
                return;
            }
            if (digits < markup.size())
                return; // the reference ended before a character that is no digit
        }
        emitStandIn(StandInRun{next, 0, StandInRun::Text});
    }
    // The content of script, style, xmp and the like, which the parser gives as it stands;
    // the stand-in characters in it get stand-ins of their own.
    // The parser drops a line feed that comes right after the start tag of a pre or listing,
    // which it must still see as the first thing after it.
    void openedPreformatted(qsizetype at) {
        preformattedAt = at;
        preformattedFirst = true;
    }
    void rawText(qsizetype from, qsizetype to) {
        if (from < to)
            afterDrop = false;
        qsizetype at = from;
        for (qsizetype i = from; i < to; ++i) {
            const char16_t c = html[i].unicode();
            if (isStandInCharacter(c)) {
                skeleton.markup += html.mid(at, i - at);
                emitStandIn(StandInRun{i, 1, StandInRun::Text});
                at = i + 1;
            }
        }
        skeleton.markup += html.mid(at, to - at);
    }
    // A piece ends where nothing is open once its markup, stand-ins weighing more than their
    // few characters (the parser builds nodes of them), comes to kPiece.
    void topLevel() {
        if (skeleton.markup.size() + 8 * qsizetype(skeleton.runs.size()) >= kPiece) {
            piece(skeleton.markup, skeleton.runs);
            skeleton.markup.resize(0);
            skeleton.runs.clear();
            chainEnd = -1;
            refCutAt = -1;
            shortText = {};
        }
    }
    // Whether the "&" at `amp` can begin a character reference for the parser: a letter, "#" and
    // a digit, or "#x" and a hex digit after it. Any other "&" is text as it stands.
    bool beginsReference(qsizetype amp, qsizetype to) const {
        auto isAscii = [](QChar c, bool hex) {
            const char16_t u = c.unicode();
            return (u >= u'0' && u <= u'9') ||
                   (hex && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')));
        };
        const qsizetype next = amp + 1;
        if (next >= to)
            return false;
        const QChar c = html[next];
        if (c == u'#') {
            if (next + 1 < to && (html[next + 1] == u'x' || html[next + 1] == u'X'))
                return next + 2 < to && isAscii(html[next + 2], true);
            return next + 1 < to && isAscii(html[next + 1], false);
        }
        return c.unicode() < 0x80 && c.isLetter();
    }
    void text(qsizetype from, qsizetype to) {
        if (from >= to)
            return;
        if (!readsReferences) {
            // Inside svg or math the text may be a CDATA section's, which its "]]>" ends: that
            // reaches the parser as it is.
            const qsizetype close = html.mid(from, to - from).lastIndexOf(u"]]>");
            if (close >= 0) {
                keepApart(from);
                rawText(from, from + close + 3);
                from += close + 3;
                if (from >= to)
                    return;
            }
        }
        const bool dropped = afterDrop;
        keepApart(from);
        if (preformattedFirst) {
            preformattedFirst = false;
            if (html[from] == u'\n') {
                if (!dropped && from == preformattedAt) {
                    skeleton.markup += u'\n';
                    ++from;
                } else {
                    // Tags left out came first: the line feed stays, behind a stand-in.
                    emitStandIn(StandInRun{from, 0, StandInRun::Text});
                }
            }
        }
        // No reference is longer than this; what follows its first characters is plain text.
        constexpr qsizetype kLongestReference = 40;
        qsizetype at = from;
        qsizetype search = from;
        while (at < to) {
            qsizetype amp = html.mid(search, to - search).indexOf(u'&');
            amp = amp < 0 ? to : search + amp;
            if (amp < to && !beginsReference(amp, to)) {
                search = amp + 1;
                continue;
            }
            standIn(at, amp);
            if (amp >= to)
                break;
            qsizetype end = amp + 1;
            while (
                end < to && end - amp < kLongestReference &&
                (html[end] == u'#' || (html[end].unicode() < 0x80 && html[end].isLetterOrNumber())))
                ++end;
            // Cut short at the longest form, a reference may go on in the text after it.
            const bool whole = end - amp < kLongestReference || end >= to ||
                               !(html[end] == u'#' ||
                                 (html[end].unicode() < 0x80 && html[end].isLetterOrNumber()));
            if (end < to && html[end] == u';')
                ++end;
            char32_t code = 0;
            const qsizetype length = whole ? numericReference(amp, end, code) : 0;
            if (!readsReferences) {
                skeleton.markup += html.mid(amp, end - amp);
                if (!whole)
                    cutShort(amp, end);
            } else if (length > 0 && isStandInCharacter(code)) {
                // The parser would give a stand-in character: the renderer gives it instead.
                emitStandIn(StandInRun{-1, qsizetype(code), StandInRun::Character});
                skeleton.markup += html.mid(amp + length, end - amp - length);
            } else if (qsizetype common = 0; whole &&
                                             (code = commonReference(html, amp, to, common)) != 0 &&
                                             common == end - amp) {
                // A common reference: the stand-ins around it take it too.
                emitStandIn(StandInRun{-1, qsizetype(code), StandInRun::Character});
            } else {
                skeleton.markup += html.mid(amp, end - amp);
                if (!whole)
                    cutShort(amp, end);
            }
            at = search = end;
        }
    }
    // Whether the parser would give the stretch as it stands, as text or as an attribute's
    // value: no "&" that can begin a reference, no half of a surrogate pair, no noncharacter.
    // In an attribute's value the parser reads a name without ";" as a reference only when no
    // letter, digit or "=" follows it, so that the "&" of a query ("?a=1&page=2") stays.
    // In a value, `references` (if given) is set when it holds common references, which the
    // renderer reads as the parser does.
    bool readsAsItStands(qsizetype from, qsizetype to, bool attribute = false,
                         bool* references = nullptr) const {
        for (qsizetype i = from; i < to; ++i) {
            const QChar c = html[i];
            if (c == u'&') {
                if (!beginsReference(i, to))
                    continue;
                qsizetype length = 0;
                if (references && commonReference(html, i, to, length) != 0) {
                    *references = true;
                    i += length - 1;
                    continue;
                }
                if (!attribute || html[i + 1] == u'#')
                    return false;
                qsizetype end = i + 1;
                while (end < to && html[end].unicode() < 0x80 && html[end].isLetterOrNumber())
                    ++end;
                if (end < to && html[end] == u';')
                    return false;
                if ((end >= to || html[end] != u'=') &&
                    isNameWithoutSemicolon(html.mid(i + 1, end - i - 1)))
                    return false;
                i = end - 1;
            } else if (c.isHighSurrogate()) {
                if (i + 1 >= to || !html[i + 1].isLowSurrogate() ||
                    ((c.unicode() & 0x3F) == 0x3F && (html[i + 1].unicode() & 0x3FE) == 0x3FE))
                    return false;
                ++i;
            } else if (c.isLowSurrogate() || (c.unicode() >= 0xFDD0 && c.unicode() <= 0xFDEF) ||
                       c.unicode() >= 0xFFFE) {
                return false;
            }
        }
        return true;
    }

    // A link of plain text or an image whose start tag `tag` the parser would read next, as
    // one stand-in: returns where reading goes on after it, or -1 when it does not qualify.
    qsizetype wholeElement(int id, const TagToken& tag) {
        if (tag.attributes > 1 && repeatsAttribute(html, tag))
            return -1;
        if (id == GUMBO_TAG_IMG) {
            const auto [at, length] = attributeValue(html, tag, QLatin1StringView("alt"));
            if (at >= 0 && !readsAsItStands(at, at + length, true))
                return -1;
            if (length > StandInRun::kMaxLength)
                return -1;
            emitStandIn(StandInRun{at, length, StandInRun::Image});
            return tag.end;
        }
        // The link's text runs to the next "<", which must begin its end tag.
        const qsizetype close = html.indexOf(u'<', tag.end);
        if (close < 0 || close + 3 >= html.size() || html[close + 1] != u'/' ||
            (html[close + 2] != u'a' && html[close + 2] != u'A'))
            return -1;
        const TagToken end = readTag(html, close + 2);
        if (end.end < 0 || end.nameTo != close + 3 || !readsAsItStands(tag.end, close))
            return -1;
        const auto [at, length] = attributeValue(html, tag, QLatin1StringView("href"));
        bool references = false;
        if (at >= 0 && !readsAsItStands(at, at + length, true, &references))
            return -1;
        if (length > StandInRun::kMaxLength || close - tag.end > StandInRun::kMaxLength)
            return -1;
        const StandInRun address{at, length, references ? StandInRun::Character : StandInRun::Text};
        emitStandIn(StandInRun{tag.end, close - tag.end, StandInRun::Link}, &address);
        return end.end;
    }

    // The character a numeric reference at `amp` ("&#...", up to `end`) gives the parser, which
    // reads all the digits there are, with or without a ";", and wraps around as its integer
    // does; returns the length it reads, 0 when it is no numeric reference.
    qsizetype numericReference(qsizetype amp, qsizetype end, char32_t& code) const {
        if (amp + 2 >= end || html[amp + 1] != u'#')
            return 0;
        qsizetype i = amp + 2;
        const bool hex = html[i] == u'x' || html[i] == u'X';
        if (hex)
            ++i;
        quint32 value = 0;
        const qsizetype digits = i;
        for (; i < end; ++i) {
            const int d = referenceDigit(html[i].unicode(), hex);
            if (d < 0)
                break;
            value = value * (hex ? 16u : 10u) + quint32(d);
        }
        if (i == digits)
            return 0;
        if (i < end && html[i] == u';')
            ++i;
        code = value;
        return i - amp;
    }

    static bool isDigit(QChar c, bool hex) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') ||
               (hex && ((u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F')));
    }

    // A reference from `amp` to `end` was written cut short: a number whose digits go on in
    // the text after it is read on by the parser.
    void cutShort(qsizetype amp, qsizetype end) {
        refCutAt = skeleton.markup.size();
        refCutDigits = 0;
        if (html[amp + 1] != u'#')
            return;
        const bool hex = html[amp + 2] == u'x' || html[amp + 2] == u'X';
        for (qsizetype i = amp + (hex ? 3 : 2); i < end; ++i) {
            if (!isDigit(html[i], hex))
                return;
        }
        refCutDigits = hex ? 16 : 10;
    }

    static bool holdsStandInCharacter(QStringView stretch) {
        for (QChar c : stretch) {
            if (isStandInCharacter(c.unicode()))
                return true;
        }
        return false;
    }

    void standIn(qsizetype from, qsizetype to) {
        if (from >= to)
            return;
        if (skeleton.markup.size() == refCutAt && refCutDigits != 0) {
            // The parser reads a number cut short on into the digits and the ";" that follow;
            // a few of them reach it as they are (past those the number is long out of range).
            qsizetype end = from;
            while (end < to && end - from < 32 && isDigit(html[end], refCutDigits == 16))
                ++end;
            if (end < to && html[end] == u';')
                ++end;
            skeleton.markup += html.mid(from, end - from);
            from = end;
            if (from >= to)
                return;
        }
        // Spaces alone stay spaces for the parser, whose tables keep them where they are; but
        // text right after a stand-in joins it at no cost.
        const QStringView stretch = html.mid(from, to - from);
        if ((to - from < kMinStandIn || (to - from < kMinSpacesStandIn && onlySpaces(stretch))) &&
            (skeleton.markup.size() != chainEnd || skeleton.markup.size() == refCutAt) &&
            !holdsStandInCharacter(stretch)) {
            const qsizetype markupFrom = skeleton.markup.size();
            skeleton.markup += stretch;
            // Not after a reference cut short, which the parser reads on into this text.
            if (markupFrom != refCutAt)
                shortText = {markupFrom, skeleton.markup.size(), from, to};
            return;
        }
        while (to - from > StandInRun::kMaxLength) {
            qsizetype length = StandInRun::kMaxLength;
            if (html[from + length - 1].isHighSurrogate())
                --length; // a pair stays in one piece
            emitStandIn(StandInRun{from, length, StandInRun::Text});
            from += length;
        }
        emitStandIn(StandInRun{from, to - from, StandInRun::Text});
    }

    // A stand-in for `run` (and `address`, a link's): the stand-in the markup ends with takes
    // it too, and so does one for the short text the markup ends with, which the parser then
    // reads as part of the same text.
    void emitStandIn(const StandInRun& run, const StandInRun* address = nullptr) {
        afterDrop = false;
        preformattedFirst = false;
        QString& markup = skeleton.markup;
        std::vector<StandInRun>& runs = skeleton.runs;
        if (markup.size() == chainEnd) {
            runs[chainLast].setContinues();
        } else if (markup.size() == shortText.markupTo) {
            markup.truncate(shortText.markupFrom);
            writeStandIn(runs.size());
            runs.push_back(
                StandInRun{shortText.from, shortText.to - shortText.from, StandInRun::Text});
            runs.back().setContinues();
        } else {
            writeStandIn(runs.size());
        }
        shortText = {};
        chainLast = runs.size();
        runs.push_back(run);
        if (address)
            runs.push_back(*address);
        chainEnd = markup.size();
    }

    void writeStandIn(size_t number) {
        constexpr size_t kBase = kStandInBase;
        const char16_t digit0 = kStandInDigit0;
        if (number < kBase * kBase) {
            const char16_t text[] = {kStandInStart2, char16_t(digit0 + number / kBase),
                                     char16_t(digit0 + number % kBase)};
            skeleton.markup.append(reinterpret_cast<const QChar*>(text), 3);
        } else {
            const char16_t text[] = {kStandInStart3, char16_t(digit0 + number / kBase / kBase),
                                     char16_t(digit0 + number / kBase % kBase),
                                     char16_t(digit0 + number % kBase)};
            skeleton.markup.append(reinterpret_cast<const QChar*>(text), 4);
        }
    }
};

} // namespace

void limitNesting(QString& html, int maxOpen) {
    InPlaceSink sink{html.data()};
    scanMarkup(QStringView(html.constData(), html.size()), maxOpen, sink);
    html.truncate(sink.write);
}

void markupSkeleton(QStringView html, const SkeletonPiece& piece, int maxOpen) {
    Skeleton skeleton;
    skeleton.markup.reserve(std::min(html.size() / 2, 2 * kPiece) + 64);
    SkeletonSink sink(html, skeleton, piece);
    scanMarkup(html, maxOpen, sink);
    if (!skeleton.markup.isEmpty())
        piece(skeleton.markup, skeleton.runs);
}

int parsedTreeDepth(QStringView html) {
    const QByteArray utf8 = html.toUtf8();
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    options.fragment_context = GUMBO_TAG_BODY;
    options.fragment_namespace = GUMBO_NAMESPACE_HTML;
    GumboOutput* output = gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size()));
    int deepest = 0;
    std::vector<std::pair<const GumboNode*, int>> pending{{output->root, 1}};
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboVector& children = node->v.element.children;
            for (unsigned i = 0; i < children.length; ++i)
                pending.emplace_back(static_cast<const GumboNode*>(children.data[i]), depth + 1);
        }
    }
    gumbo_destroy_output(&options, output);
    return deepest;
}

} // namespace zeft
