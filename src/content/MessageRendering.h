#pragma once

namespace zeft {

// How message text is made. Classic: the text as the BBS's callers have always read it, from
// the markup scanner. Readable: the fullest body an item carries, through an HTML5 parser, with
// lists, headings, quotes, tables and numbered links laid out for reading; items without a
// title get one from their body.
enum class MessageRendering { Classic, Readable };

} // namespace zeft
