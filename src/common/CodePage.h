#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace zeft {

// Every file of the BBS and of ZEFT holds single-byte characters of one code page: Windows-1252
// unless ZEFT_CODEPAGE names another single-byte one. Text is converted only at the file boundary.

// Selects the code page from ZEFT_CODEPAGE (or Windows-1252). Returns false with a message in
// `error` when the name is unknown or not a single-byte code page; the previous page stays.
bool initCodePage(QString* error);
// Selects a code page by name (tests). Same result rules as initCodePage.
bool selectCodePage(const QString& name, QString* error);
QString codePageName();

// One byte per character. Unicode space separators are written as a space, the hyphen and minus
// variants as "-", and zero-width characters not at all; the character U+001A (the DOS end of
// file) as "?". A character the page lacks is written as its base letter when Unicode
// decomposition gives one that the page has (o with double acute becomes o), otherwise as "?".
QByteArray encodeCodePage(const QString& text);
QByteArray encodeCodePage(QStringView text);
QString decodeCodePage(const QByteArray& bytes);
// The character that byte `code` (0..255) stands for in the code page.
QChar codePageChar(int code);

} // namespace zeft
