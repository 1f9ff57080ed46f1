/*
 * Resolves a link against a base address the way RFC 3986 does: both strings are split into their
 * five parts, the target takes each part from the reference or the base, a built path loses its
 * dot segments, and the parts are joined again. A link that is empty, holds a rejected character
 * or has a scheme of its own, and any link whose base has no scheme, comes back exactly as given.
 * Calls share no state.
 */
#include "LinkResolve.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace zeft {

namespace {

// The five parts of a URI reference (RFC 3986, appendix B); a part that is absent is not the
// same as one that is empty ("http://h/p?" has an empty query).
struct Reference {
    std::optional<QString> scheme;
    std::optional<QString> authority;
    QString path;
    std::optional<QString> query;
    std::optional<QString> fragment;
};

bool isSchemeStart(QChar c) {
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isSchemeChar(QChar c) {
    return isSchemeStart(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
           c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.');
}

Reference split(const QString& text) {
    Reference r;
    qsizetype at = 0;
    const qsizetype size = text.size();
    // A scheme: a letter, then letters, digits, "+", "-" or ".", up to the first ":" before any
    // "/", "?" or "#".
    qsizetype colon = 0;
    // The scan stops at the first ":", "/", "?" or "#", so in "a/b:c" the colon follows a "/" and
    // no scheme is taken.
    while (colon < size && text.at(colon) != QLatin1Char(':') &&
           text.at(colon) != QLatin1Char('/') && text.at(colon) != QLatin1Char('?') &&
           text.at(colon) != QLatin1Char('#'))
        ++colon;
    // colon > 0 keeps ":x" from having an empty scheme; a text like "1a:x" fails the letter test,
    // and the whole of it is then read as a path.
    if (colon < size && colon > 0 && text.at(colon) == QLatin1Char(':') &&
        isSchemeStart(text.at(0))) {
        bool valid = true;
        for (qsizetype i = 1; i < colon && valid; ++i)
            valid = isSchemeChar(text.at(i));
        if (valid) {
            r.scheme = text.left(colon);
            at = colon + 1;
        }
    }
    // An authority is read only where "//" comes straight after the scheme or at the start:
    // "//host/p" gives authority "host" and path "/p".
    if (text.mid(at, 2) == QLatin1String("//")) {
        qsizetype end = at + 2;
        while (end < size && text.at(end) != QLatin1Char('/') && text.at(end) != QLatin1Char('?') &&
               text.at(end) != QLatin1Char('#'))
            ++end;
        r.authority = text.mid(at + 2, end - at - 2);
        at = end;
    }
    qsizetype end = at;
    while (end < size && text.at(end) != QLatin1Char('?') && text.at(end) != QLatin1Char('#'))
        ++end;
    r.path = text.mid(at, end - at);
    at = end;
    if (at < size && text.at(at) == QLatin1Char('?')) {
        end = at + 1;
        while (end < size && text.at(end) != QLatin1Char('#'))
            ++end;
        r.query = text.mid(at + 1, end - at - 1);
        at = end;
    }
    // The fragment is everything after this "#", further "#" characters included.
    if (at < size && text.at(at) == QLatin1Char('#'))
        r.fragment = text.mid(at + 1);
    return r;
}

// RFC 3986, 5.2.4, reading the input from a moving position instead of cutting it, so that a
// hostile link of many "/../" costs time in proportion to its length.
QString removeDotSegments(QStringView input) {
    QString output;
    output.reserve(input.size());
    // Removes the last segment and its "/" from the output.
    auto dropLastSegment = [&output] {
        // With no "/" in the output, lastIndexOf gives -1, which is clamped to 0, so the whole
        // output goes: "/a/b" becomes "/a", and "a" becomes "".
        output.truncate(std::max<qsizetype>(output.lastIndexOf(QLatin1Char('/')), 0));
    };
    qsizetype at = 0;
    const qsizetype size = input.size();
    while (at < size) {
        const QStringView rest = input.mid(at);
        // Worked through "/a/b/../c": "/a" and "/b" are copied, "/../" drops "/b" and leaves "/c"
        // to read, and the result is "/a/c".
        if (rest.startsWith(u"../")) {
            at += 3;
        } else if (rest.startsWith(u"./") || rest.startsWith(u"/./")) {
            at += 2;
        } else if (rest == u"/.") {
            output += QLatin1Char('/');
            at = size;
        } else if (rest.startsWith(u"/../")) {
            at += 3;
            dropLastSegment();
        } else if (rest == u"/..") {
            dropLastSegment();
            output += QLatin1Char('/');
            at = size;
        } else if (rest == u"." || rest == u"..") {
            at = size;
        } else {
            // A segment is copied with its leading "/" up to the next "/", so each pass of the
            // loop consumes at least one character.
            qsizetype next =
                rest.indexOf(QLatin1Char('/'), rest.startsWith(QLatin1Char('/')) ? 1 : 0);
            if (next < 0)
                next = rest.size();
            output += rest.left(next);
            at += next;
        }
    }
    return output;
}

// RFC 3986, 5.2.3.
QString merge(const Reference& base, const QString& path) {
    if (base.authority && base.path.isEmpty())
        return QLatin1Char('/') + path;
    const qsizetype slash = base.path.lastIndexOf(QLatin1Char('/'));
    // With no "/" in the base path, slash + 1 is 0 and the reference path is used alone.
    return base.path.left(slash + 1) + path;
}

// RFC 3986, 5.3.
QString recompose(const Reference& r) {
    QString out;
    if (r.scheme)
        out += *r.scheme + QLatin1Char(':');
    if (r.authority)
        out += QStringLiteral("//") + *r.authority;
    out += r.path;
    if (r.query)
        out += QLatin1Char('?') + *r.query;
    if (r.fragment)
        out += QLatin1Char('#') + *r.fragment;
    return out;
}

bool isUnusable(const QString& link) {
    for (const QChar c : link) {
        // Space, every control character below it, and DEL are rejected along with "<", ">" and
        // '"'.
        if (c.unicode() <= 0x20 || c.unicode() == 0x7F || c == QLatin1Char('<') ||
            c == QLatin1Char('>') || c == QLatin1Char('"'))
            return true;
    }
    return false;
}

} // namespace

QString resolveLink(const QString& reference, const QString& base) {
    if (reference.isEmpty() || isUnusable(reference))
        return reference;
    const Reference r = split(reference);
    // An absolute reference is returned unchanged, so its dot segments stay.
    if (r.scheme)
        return reference;
    const Reference b = split(base);
    if (!b.scheme)
        return reference;
    // RFC 3986, 5.2.2, for a reference without a scheme.
    Reference t;
    t.scheme = b.scheme;
    if (r.authority) {
        t.authority = r.authority;
        t.path = removeDotSegments(r.path);
        t.query = r.query;
    } else {
        t.authority = b.authority;
        // An empty path means the same document: "?q" keeps the base path, and "#f" keeps the base
        // query as well.
        if (r.path.isEmpty()) {
            t.path = b.path;
            t.query = r.query ? r.query : b.query;
        } else {
            t.path =
                removeDotSegments(r.path.startsWith(QLatin1Char('/')) ? r.path : merge(b, r.path));
            t.query = r.query;
        }
    }
    // The fragment always comes from the reference, so the base's own fragment is dropped.
    t.fragment = r.fragment;
    return recompose(t);
}

} // namespace zeft
