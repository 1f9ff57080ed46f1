#pragma once

#include <QByteArray>
#include <QString>

namespace zeft {

// Turns the body of an HTTP answer into text by what the answer declares: a byte-order mark,
// else the charset of the Content-Type header, else the encoding of the XML declaration. Without
// any of these (or with a charset this program does not know) the bytes are read as UTF-8 when
// they are valid UTF-8, else in the BBS code page. A pure function, so it can be fuzzed.
QString decodeAnswerText(const QByteArray& body, const QByteArray& contentType);

// The charset parameter of a Content-Type header value, "" when there is none.
QByteArray contentTypeCharset(const QByteArray& contentType);

// The encoding named by the XML declaration at the start of `body`, "" when there is none.
// A body in UTF-16 without a byte-order mark is recognised by the pattern of its first "<?".
QByteArray xmlDeclaredEncoding(const QByteArray& body);

} // namespace zeft
