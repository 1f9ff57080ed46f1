#pragma once

#include <QString>
#include <QStringView>

namespace zeft {

// The readable body of one item: `raw` is the value exactly as it stands between the element's
// tags in the feed document (it may hold CDATA sections, inline markup, or entity-escaped HTML);
// `baseUrl` resolves relative link URLs (resolveLink). The result is the whole body, wrapped at
// 78 columns, lines joined by CR LF, without a CR LF at its end; "" for an empty body.
//
// CDATA sections give their content as it stands; outside them the XML character references
// are decoded once, and the result is parsed as an HTML5 fragment. Blocks are separated by one
// empty line; list items take "- " or "1. " with two spaces of indentation per nesting level,
// and their continuation lines line up under the item's text; quotes take "> " on every line;
// tables give one row per line, cells joined by " | "; preformatted lines are never broken.
// Links keep their text followed by a reference "[n]" (one number per distinct http(s) URL),
// listed under "Links:" at the end.
QString renderReadableBody(QStringView raw, const QString& baseUrl);
// The same for a value the caller hands over: it is let go of as soon as it is decoded.
QString renderReadableBody(QString&& raw, const QString& baseUrl);

// A title for an item that has none: the first line of its rendered body that holds anything
// once link references ("[1]") and image marks are left out, at most 60 characters, a longer
// one cut at its last space within the first 57 characters (else at 57) and ended by "...".
QString titleFromReadableBody(QStringView body);

} // namespace zeft
