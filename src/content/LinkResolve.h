#pragma once

#include <QString>

namespace zeft {

// Resolves a link that a feed gives relative to its document ("/2025/08/26/release/",
// "//host/path", "post.html") against `base`, the way RFC 3986 (section 5.2, strict) resolves
// a reference: the result's characters are the reference's and the base's as written, with no
// percent-encoding added. Left exactly as it is: an absolute link (one with a scheme), an empty
// one, one holding a character from U+0000 to U+0020, U+007F, "<", ">" or '"' (no URL a caller
// could use), and any link when `base` has no scheme.
QString resolveLink(const QString& reference, const QString& base);

} // namespace zeft
