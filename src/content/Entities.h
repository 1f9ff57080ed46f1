#pragma once

#include <QString>

namespace zeft {

// Decodes the named entities of the fixed table (in its order) and numeric character references.
// Never throws; on failure it reports and returns "".
QString ConvertHTMLChars(const QString& text);

} // namespace zeft
