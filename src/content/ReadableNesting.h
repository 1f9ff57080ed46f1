#pragma once

#include <QString>
#include <QStringView>

namespace zeft {

// The most elements that markup may hold open before it reaches the HTML parser.
inline constexpr int kMaxOpenElements = 512;

// Drops, in place, every start tag that would open an element beyond `maxOpen` open elements,
// and the end tags that belong to the dropped ones; text, comments and every other tag stay.
// The HTML parser frees its tree recursively and searches its stack of open elements on every
// tag, so a document of a hundred thousand nested lists would exhaust the stack or take
// quadratic time. The count follows the parser's own rules closely enough to be an upper bound
// of its stack: where the rules are too involved to follow (misnested formatting, tables,
// foreign content), elements count as open for longer, never shorter. One pass, linear time.
void limitNesting(QString& html, int maxOpen = kMaxOpenElements);

// The depth of the deepest node of the tree the HTML parser builds from the fragment `html`
// (exactly as given, without limitNesting). For tests and the fuzz target, which show that the
// limit holds for the parser's real tree.
int parsedTreeDepth(QStringView html);

} // namespace zeft
