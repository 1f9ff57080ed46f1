#include "PadText.h"

#include <limits>

#include "common/TextUtils.h"

namespace zeft {

QString PadText(const QString& text, int width, const QString& fill, const QString& mode) {
    // The width is a 16-bit number in the BBS tools; anything outside that range is a failure,
    // and a failure gives the empty text.
    if (width < 0 || width > std::numeric_limits<qint16>::max())
        return QString();
    if (text.size() > width)
        return text.left(width);
    const QChar pad = fill.isEmpty() ? QLatin1Char(' ') : fill.at(0);
    const QString how = trimSpaces(mode).toUpper();
    const qsizetype gap = width - text.size();
    if (how == QLatin1String("PAD_LEFT"))
        return QString(gap, pad) + text;
    if (how == QLatin1String("PAD_CENTER"))
        return QString(gap / 2, pad) + text + QString(gap - gap / 2, pad);
    return text + QString(gap, pad);
}

} // namespace zeft
